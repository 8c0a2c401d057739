// The block round trip to a container process (command 4) for our VST 2 gain in the 64-bit and
// the 32-bit container, at 64 and 512 samples; the counter "bound_us" is the block's time-out
// the audio thread allows, which the round trip must stay well under.

#include "app/EngineGlobals.h"
#include "platform/Threading.h"
#include "plugins/PluginFormats.h"
#include "plugins/PluginList.h"
#include "plugins/PluginProcessInstance.h"

#include <benchmark/benchmark.h>

namespace
{
struct MessageManagerScope
{
    MessageManagerScope() { juce::MessageManager::getInstance(); }
    ~MessageManagerScope() { juce::DeletedAtShutdown::deleteAll(); juce::MessageManager::deleteInstance(); }
};

void BM_ContainerBlockRoundTrip (benchmark::State& state)
{
    const MessageManagerScope messages;
    const bool bits32 = state.range (0) == 32;
    const int samples = (int) state.range (1);
    const juce::String folder (TINDERBOLT_FIXTURE_VST2_DIR);
    const auto path = folder + (bits32 ? "/Vst2-gain32.so" : "/Vst2-gain64.so");

    auto list = std::make_shared<PluginList>();
    PluginInfo e;
    e.name = e.filename = juce::File (path).getFileName();
    e.full_filename = path;
    e.format = PluginInfo::formatVst;
    e.description.pluginFormatName = "VST";
    list->AddPluginInfo (e);
    PublishPluginList (list);

    auto found = FindPluginDescriptions (folder + "/Vst2-gain64.so", "VST");
    if (found.isEmpty())
    {
        state.SkipWithError ("the gain fixture is missing");
        return;
    }
    auto d = *found[0];
    d.fileOrIdentifier = path;
    SetEngineSampleRate (44100.0);
    SetEngineBlockSize (samples);
    PluginProcessInstance::SetContainerDirectory (TINDERBOLT_CONTAINER_DIR);
    auto instance = PluginProcessInstance::Create (d);
    if (instance == nullptr)
    {
        state.SkipWithError ("the container did not start");
        return;
    }

    juce::AudioBuffer<float> buffer (2, samples);
    juce::MidiBuffer midi;
    buffer.clear();
    const ScopedAudioThreadMarker audioThread;
    for (auto _ : state)
    {
        instance->processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    state.counters["bound_us"] = samples * 0.98 / 44100.0 * 1e6;
    instance.reset();
    PublishPluginList (nullptr);
}
BENCHMARK (BM_ContainerBlockRoundTrip)->ArgsProduct ({ { 64, 32 }, { 64, 512 } })->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
