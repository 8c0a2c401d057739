// A generated 16-track song through the song's block step with its racks on one core and on the
// "SignalChain Pool": the same bytes every time, and no allocation on the block thread.

#include "app/OptionsData.h"
#include "instruments/InstrumentRegistration.h"
#include "plugins/midi/MidiEffectPlugin.h"
#include "model/ModelRegistration.h"
#include "model/SignalChainPool.h"
#include "platform/Threading.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/TestSupport.h"
#include "tests/model/GeneratedSong.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace MixerTest;

namespace
{
constexpr int kTestType = 26; // a type no built-in processor has

/** A one-pole smoother written as a plug-in might be, with no floating-point guard of its own:
    after each note its output decays through the denormal range, which the block thread and the
    pool threads must treat alike. */
class Smoother : public StereoTestEffect
{
public:
    using StereoTestEffect::StereoTestEffect;

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                x[i] = state[c] = 0.5f * state[c] + 0.5f * x[i];
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                heard += std::abs (x[i]);
        }
    }

    /** What this rack put out so far; read once the blocks have ended. */
    double heard = 0.0;

private:
    float state[2] {};
};

/** 6 audio tracks, 8 MIDI tracks (half on the note-level instrument, half on the built-in
    synthesiser), 2 send tracks fed by every other rack, before or after the fader. */
GeneratedSong::Layout SixteenTracks (double beats)
{
    GeneratedSong::Layout layout;
    layout.memoryTracks = 6;
    layout.midiTracks = 8;
    layout.sendTracks = 2;
    layout.beats = beats;
    layout.instrument = [] (StreamProcessorData& slot, int i) {
        if (i % 2 == 0)
            AttachNew<GeneratedSong::NoteLevelInstrument> (slot, kTestType);
        else
            GeneratedSong::AttachBuiltIn (slot, InternalPluginType::typeElectroSynth);
    };
    layout.effects = [] (int i) {
        switch (i % 3)
        {
            case 0:  return std::vector<int> { InternalPluginType::typeCompressor, InternalPluginType::typeDrive };
            case 1:  return std::vector<int> { InternalPluginType::typeFilter };
            default: return std::vector<int> {};
        }
    };
    return layout;
}

struct Rig
{
    Rig()
    {
        SetEngineSampleRate (44100.0);
        SetEngineBlockSize (512);
        PreparePools();
        GetOptions().SetDefaults();
        CreateSignalChainPool();
        RegisterModelClasses();
        RegisterInstrumentPlugins();
        RegisterMidiEffectPlugins (nullptr);
    }
    ~Rig()
    {
        DeleteSignalChainPool();
        GetOptions().SetDefaults();
    }

    TempFolder files;
};

juce::uint64 hashOf (const std::vector<float>& samples)
{
    juce::uint64 h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*> (samples.data());
    for (size_t i = 0; i < samples.size() * sizeof (float); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

struct Render
{
    std::vector<juce::uint64> blockHashes;
    double energy = 0.0;
    int silentRacks = 0;
    int denormals = 0;
};

/** The song from the start, block by block on a thread marked as the audio thread. */
Render RenderSong (const juce::File& folder, bool multiCore, int blocks)
{
    GetOptions().maximize_thread_use = multiCore;
    Render result;
    auto song = GeneratedSong::Build (SixteenTracks (16.0), folder);
    if (song == nullptr)
        return result;
    auto* bank = song->GetRackBank();
    std::vector<Smoother*> smoothers;
    for (int r = 0; r < bank->GetCount(); ++r)
        if (auto* rack = bank->GetRack (r); rack != nullptr && ! rack->IsMasterRack())
        {
            StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::audioEffect);
            rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
            smoothers.push_back (AttachNew<Smoother> (*slot, kTestType));
        }
    song->Play (false);

    const int racks = song->GetRackBank()->GetCount();
    std::thread ([&] {
        const ScopedAudioThreadMarker audio;
        std::vector<float> samples;
        samples.reserve ((size_t) (racks + 1) * 2 * 512 + 64);
        for (int b = 0; b < blocks; ++b)
        {
            samples.clear();
            song->ProcessBlock();
            GeneratedSong::TakeOutputs (*song, &samples);
            result.blockHashes.push_back (hashOf (samples));
            for (size_t i = 0; i < samples.size(); ++i)
                if (std::fpclassify (samples[i]) == FP_SUBNORMAL)
                    ++result.denormals;
            for (auto x : samples)
                if (x != GeneratedSong::kMissing)
                    result.energy += std::abs (x);
        }
        song->Stop();
        song->ProcessBlock();
        GeneratedSong::TakeOutputs (*song, nullptr);
    }).join();

    for (auto* smoother : smoothers)
        result.silentRacks += smoother->heard == 0.0 ? 1 : 0;
    return result;
}
} // namespace

TEST (SongMultiCore, OneCoreAndThePoolGiveTheSameBytesEveryTime)
{
    Rig rig;
    const int blocks = 8 * 44100 / 512; // the 16 beats at 120 bpm
    const auto reference = RenderSong (rig.files.Get(), false, blocks);
    ASSERT_EQ ((int) reference.blockHashes.size(), blocks);
    EXPECT_EQ (reference.silentRacks, 0) << "every track's rack is heard";
    EXPECT_GT (reference.energy, 0.0);
    EXPECT_EQ (reference.denormals, 0) << "the block thread flushes denormals";

    for (bool multiCore : { true, false, true, true })
    {
        SCOPED_TRACE (multiCore ? "pool" : "one core");
        const auto again = RenderSong (rig.files.Get(), multiCore, blocks);
        ASSERT_EQ (again.blockHashes.size(), reference.blockHashes.size());
        for (size_t b = 0; b < again.blockHashes.size(); ++b)
            ASSERT_EQ (again.blockHashes[b], reference.blockHashes[b]) << "block " << b << " differs";
        EXPECT_EQ (again.denormals, 0);
    }
    EXPECT_EQ (GetAudioParticlePool().GetNumInUse(), 0);
}

TEST (SongMultiCore, WarmPooledBlocksDoNotAllocateOnTheBlockThread)
{
    Rig rig;
    GetOptions().maximize_thread_use = true;
    auto song = GeneratedSong::Build (SixteenTracks (32.0), rig.files.Get());
    ASSERT_NE (song, nullptr);
    song->SetLoop (true, 4.0, 12.0);
    song->Play (false);

    int heapUse = -1;
    std::thread ([&] {
        const ScopedAudioThreadMarker audio;
        auto block = [&] {
            song->ProcessBlock();
            GeneratedSong::TakeOutputs (*song, nullptr);
        };
        for (int b = 0; b < 600; ++b) // past a loop wrap: every list has its room
            block();
        const ScopedAllocationCounter counter;
        for (int b = 0; b < 2000; ++b)
            block();
        heapUse = counter.GetTotal();
        song->Stop();
        block();
    }).join();
    EXPECT_EQ (heapUse, 0);
}
