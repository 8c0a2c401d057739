// The instruments' readers of outside files: the drum kit and the SFZ bank, loaded into the
// instruments as the program loads them.

#include "tests/fuzz/FuzzTarget.h"

#include "app/EngineGlobals.h"
#include "instruments/DrumSampler.h"
#include "instruments/ElectroSamplerAP.h"
#include "instruments/InstrumentRegistration.h"
#include "plugins/midi/MidiEffectPlugin.h"
#include "model/ModelRegistration.h"
#include "plugins/InternalPluginFactory.h"

namespace
{
std::unique_ptr<InternalPlugin> create (int type)
{
    // The initialiser of a local static runs once per process, at the first input, so the classes
    // are registered and the rate and block size set before the first plug-in is made, and not
    // again for later inputs.
    static const bool registered = [] {
        RegisterModelClasses();
        RegisterInstrumentPlugins();
        RegisterMidiEffectPlugins (nullptr);
        SetEngineSampleRate (44100.0);
        SetEngineBlockSize (256);
        return true;
    }();
    (void) registered;
    return CreateInternalPlugin (type, nullptr, false);
}
} // namespace

TINDERBOLT_FUZZ_TARGET (drum_kit, "tests/fixtures/instruments/*.drumkit")
{
    const auto file = WriteFuzzInput (data, size, "Kit/kit.drumkit");
    auto plugin = create (0);
    // The cast gives null for a null plug-in as well as for another class; the input then goes
    // unread.
    if (auto* drums = dynamic_cast<DrumSampler*> (plugin.get()))
        drums->LoadKitFile (file.getFullPathName());
}

TINDERBOLT_FUZZ_TARGET (sfz, "tests/fixtures/instruments/*.sfz")
{
    const auto file = WriteFuzzInput (data, size, "Bank/bank.sfz");
    // Made anew for each input and destroyed on return, so no sampler object carries over to the
    // next input.
    auto plugin = create (13);
    if (auto* sampler = dynamic_cast<ElectroSamplerAP*> (plugin.get()))
        sampler->LoadSampleBank (file);
}
