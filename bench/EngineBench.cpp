// The cost of one engine block through the whole device callback: a stepped offline device at
// 48 kHz with blocks of 512 frames, the identity set, 2 and 64 channels. Reported per block:
// the callback's time, its share of the 10.67 ms period and the allocations inside it (0).
// ParticleTakeAndGiveBack: stereo pairs of audio particles taken, chained and given back on 1 to
// 8 threads at once, as the chain pool's threads do for every chain of a block; items_per_second
// is pairs per second over all threads, so it grows with the threads when they do not queue.

#include "app/OptionsData.h"
#include "engine/AudioInterfaceProcessor.h"
#include "tests/engine/support/TestEngineHost.h"
#include "engine/OfflineAudioIODeviceType.h"
#include "app/EngineGlobals.h"
#include "engine/Particles.h"
#include "tests/engine/support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::File benchFolder()
{
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("tinderbolt-bench-" + juce::Uuid().toString());
    return folder;
}

void EngineBlock (benchmark::State& state)
{
    const auto channels = (int) state.range (0);

    GetOptions().SetDefaults();
    GetOptions().CreateLibraryFolders (benchFolder().getChildFile ("Library").getFullPathName());

    TestEngineHost host;
    SetEngineHost (&host);
    IdentitySet set (channels);
    host.SetCurrentSet (&set);

    AudioInterfaceProcessor engine;
    engine.SetSuspended (false);

    OfflineDeviceSettings s;
    s.numInputChannels = s.numOutputChannels = channels;
    s.sampleRate = rate;
    s.bufferSize = blockSize;
    s.pacing = OfflineDeviceSettings::Pacing::stepped;
    s.input = OfflineDeviceSettings::Input::noise;
    engine.GetOfflineDeviceType()->SetSettings (s);
    engine.SetDevice (s.name, 0, channels - 1, 0, channels - 1, blockSize);

    if (! engine.OpenDevice())
    {
        state.SkipWithError ("the offline device did not open");
        SetEngineHost (nullptr);
        return;
    }

    auto* device = dynamic_cast<OfflineAudioIODevice*> (engine.GetCurrentDevice());
    device->RunBlocks (100);   // warm up

    AllocationCounter::Reset();
    const auto microsBefore = device->GetTotalCallbackMicroseconds();
    const auto blocksBefore = device->GetBlocksRun();

    for (auto _ : state)
        device->RunBlocks (1);

    const auto blocks = (double) (device->GetBlocksRun() - blocksBefore);
    const auto perBlock = (device->GetTotalCallbackMicroseconds() - microsBefore) / juce::jmax (1.0, blocks);
    state.counters["callback_us"] = perBlock;
    state.counters["period_share_%"] = perBlock / (blockSize / rate * 1.0e6) * 100.0;
    state.counters["allocs_per_block"] = AllocationCounter::IsActive() ? (double) AllocationCounter::GetCount() / juce::jmax (1.0, blocks) : -1.0;

    engine.Stop();
    host.SetCurrentSet (nullptr);
    SetEngineHost (nullptr);
}
}

BENCHMARK (EngineBlock)->Arg (2)->Arg (64)->Unit (benchmark::kMicrosecond);

// Opening the stepped offline device (2 channels) once it is due and closing it again: the
// engine's OpenDevice as its opening timer runs it, without the timer's wait.
void OfflineDeviceOpen (benchmark::State& state)
{
    GetOptions().SetDefaults();
    GetOptions().CreateLibraryFolders (benchFolder().getChildFile ("Library").getFullPathName());

    TestEngineHost host;
    SetEngineHost (&host);
    IdentitySet set (2);
    host.SetCurrentSet (&set);

    AudioInterfaceProcessor engine;
    OfflineDeviceSettings s;
    s.sampleRate = rate;
    s.bufferSize = blockSize;
    s.pacing = OfflineDeviceSettings::Pacing::stepped;
    s.input = OfflineDeviceSettings::Input::noise;
    engine.GetOfflineDeviceType()->SetSettings (s);
    engine.SetDevice (s.name, 0, 1, 0, 1, blockSize);

    for (auto _ : state)
    {
        if (! engine.OpenDevice())
        {
            state.SkipWithError ("the offline device did not open");
            break;
        }
        state.PauseTiming();
        engine.Stop();
        engine.SetDevice ({}, 0, 1, 0, 1, blockSize);
        engine.SetDevice (s.name, 0, 1, 0, 1, blockSize);
        state.ResumeTiming();
    }

    engine.Stop();
    host.SetCurrentSet (nullptr);
    SetEngineHost (nullptr);
}
BENCHMARK (OfflineDeviceOpen)->Unit (benchmark::kMillisecond);

void ParticleTakeAndGiveBack (benchmark::State& state)
{
    static const bool built = [] {
        SetEngineBlockSize (blockSize);
        GetAudioParticlePool().Rebuild();
        return true;
    }();
    benchmark::DoNotOptimize (built);

    auto& pool = GetAudioParticlePool();
    for (auto _ : state)
    {
        auto* left = pool.Acquire();
        auto* right = pool.Acquire();
        if (left == nullptr || right == nullptr)
        {
            state.SkipWithError ("the pool ran out");
            break;
        }
        left->Append (right);
        benchmark::DoNotOptimize (pool.GetNextParticle (left));
        pool.Release (left);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (ParticleTakeAndGiveBack)->ThreadRange (1, 8)->UseRealTime();

int main (int argc, char** argv)
{
    // Keep the settings store and the options file away from the user's own.
    const auto folder = benchFolder();
    folder.createDirectory();
    ::setenv ("TINDERBOLT_USER_SETTINGS", folder.getChildFile ("user/settings.xml").getFullPathName().toRawUTF8(), 1);
    ::setenv ("TINDERBOLT_MACHINE_SETTINGS", folder.getChildFile ("etc/settings.xml").getFullPathName().toRawUTF8(), 1);
    ::setenv (AudioInterfaceProcessor::deviceTypesVariable, OfflineAudioIODeviceType::defaultTypeName, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    folder.deleteRecursively();
    return result;
}
