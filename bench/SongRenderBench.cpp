// A 2-minute, 16-track song (8 audio tracks, half of them streamed from files over a minute
// long, and 8 MIDI tracks on the built-in synthesiser with a filter and a compressor) rendered
// block by block through the song's block step, with its racks on one core (argument 0) and on
// the "SignalChain Pool" (1). "x_realtime" is the speed as a multiple of real time. Run by hand:
// build with TINDERBOLT_BUILD_BENCHMARKS=ON and start bench/tb_song_render_bench.

#include "app/OptionsData.h"
#include "engine/AudioFileStreamThread.h"
#include "instruments/InstrumentRegistration.h"
#include "plugins/midi/MidiEffectPlugin.h"
#include "model/ModelRegistration.h"
#include "model/SignalChainPool.h"
#include "platform/Threading.h"
#include "tests/model/GeneratedSong.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

namespace
{
constexpr double kSeconds = 120.0;

void RenderSixteenTrackSong (benchmark::State& state)
{
    const bool multiCore = state.range (0) != 0;
    SetEngineSampleRate (44100.0);
    SetEngineBlockSize (512);
    GetAudioParticlePool().Rebuild();
    GetOptions().SetDefaults();
    GetOptions().maximize_thread_use = multiCore;
    CreateSignalChainPool();
    CreateAudioFileStreamThread();
    RegisterModelClasses();
    RegisterInstrumentPlugins();
    RegisterMidiEffectPlugins (nullptr);

    GeneratedSong::Layout layout;
    layout.memoryTracks = 4;
    layout.streamedTracks = 4;
    layout.midiTracks = 8;
    layout.beats = kSeconds * 2.0; // 120 bpm
    layout.instrument = [] (StreamProcessorData& slot, int) { GeneratedSong::AttachBuiltIn (slot, InternalPluginType::typeElectroSynth); };
    layout.effects = [&layout] (int i) {
        return i >= layout.memoryTracks + layout.streamedTracks
                   ? std::vector<int> { InternalPluginType::typeFilter, InternalPluginType::typeCompressor }
                   : std::vector<int> {};
    };
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tinderbolt-song-render-bench");
    auto song = GeneratedSong::Build (layout, folder);
    if (song == nullptr)
    {
        state.SkipWithError ("the song's files could not be made");
        return;
    }

    // The block thread at the device callback's scheduling, where the system allows it: else a
    // busy machine makes it wait for the processor after every pass.
    sched_param realtime { sched_get_priority_min (SCHED_RR) + 1 };
    sched_param previous {};
    int previousPolicy = 0;
    pthread_getschedparam (pthread_self(), &previousPolicy, &previous);
    const bool isRealtime = pthread_setschedparam (pthread_self(), SCHED_RR, &realtime) == 0;
    state.counters["realtime_block_thread"] = isRealtime ? 1.0 : 0.0;
    state.counters["realtime_pool"] = GetSignalChainPool()->IsRealtime() ? 1.0 : 0.0;

    const int blocks = (int) std::ceil (kSeconds * 44100.0 / 512.0);
    juce::AudioBuffer<float> mix (2, 512);
    const ScopedAudioThreadMarker audio;
    for (auto _ : state)
    {
        song->Stop();
        song->SetPlayPosition (0.0);
        song->Play (false);
        for (int b = 0; b < blocks; ++b)
        {
            mix.clear();
            song->ProcessBlock();
            GeneratedSong::TakeOutputs (*song, nullptr, &mix);
            benchmark::DoNotOptimize (mix.getReadPointer (0));
        }
    }
    state.counters["x_realtime"] = benchmark::Counter (kSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    if (isRealtime)
        pthread_setschedparam (pthread_self(), previousPolicy, &previous);

    song->Stop();
    song->ProcessBlock();
    GeneratedSong::TakeOutputs (*song, nullptr);
    song = nullptr;
    DeleteAudioFileStreamThread();
    DeleteSignalChainPool();
    GetOptions().SetDefaults();
}
BENCHMARK (RenderSixteenTrackSong)->ArgName ("multi_core")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
} // namespace

BENCHMARK_MAIN();
