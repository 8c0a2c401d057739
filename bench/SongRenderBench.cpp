// Generated songs rendered block by block through the song's block step, with their racks on
// one core (pool_threads 0) and on the "SignalChain Pool" of 2, 4, 8 or one thread per core
// (-1). "x_realtime" is the speed as a multiple of real time, "speed_up" the pool's against the
// one-core row of the same song, "threads" the threads used. Run by hand: build with
// TINDERBOLT_BUILD_BENCHMARKS=ON and start bench/tb_song_render_bench.
//
// tb_song_render_bench --midi FILE renders a Standard MIDI File instead: each of its tracks with
// notes on its own built-in subtractive synthesiser, at the file's first tempo, from the start to
// a second after the last note ends ("audio_seconds"), so the wall time can be set beside another
// program's render of the same file. tests/model/midi/make_midi_files.py song writes a 16-track,
// two-minute file of 4,113 notes for it.

#include "app/OptionsData.h"
#include "engine/AudioFileStreamThread.h"
#include "instruments/InstrumentRegistration.h"
#include "plugins/midi/MidiEffectPlugin.h"
#include "model/ModelRegistration.h"
#include "model/SignalChainPool.h"
#include "platform/Threading.h"
#include "tests/model/GeneratedSong.h"
#include "tests/model/MidiFileSong.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include <pthread.h>
#include <sched.h>

namespace
{
constexpr double kSeconds = 120.0;

// The one-core time of each song, for the pool's rows that follow it.
std::map<std::string, double>& OneCoreSeconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

std::string& MidiFilePath()
{
    static std::string path;
    return path;
}

/** Renders the song block by block; range 0 is the pool's thread count (0: one core, no pool;
    -1: one thread per core). The song is built after the pool is made; seconds is the length
    rendered. */
void RenderBuiltSong (benchmark::State& state, const std::string& name,
                      const std::function<SongData::Ptr (benchmark::State&, double& seconds)>& build)
{
    const int threads = (int) state.range (0);
    const bool multiCore = threads != 0;
    SetEngineSampleRate (44100.0);
    SetEngineBlockSize (512);
    GetAudioParticlePool().Rebuild();
    GetOptions().SetDefaults();
    GetOptions().maximize_thread_use = multiCore;
    DeleteSignalChainPool();
    if (multiCore)
        CreateSignalChainPool (juce::jmax (0, threads));
    CreateAudioFileStreamThread();
    RegisterModelClasses();
    RegisterInstrumentPlugins();
    RegisterMidiEffectPlugins (nullptr);

    double seconds = 0.0;
    auto song = build (state, seconds);
    if (song == nullptr)
    {
        DeleteAudioFileStreamThread();
        DeleteSignalChainPool();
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
    state.counters["realtime_pool"] = GetSignalChainPool() != nullptr && GetSignalChainPool()->IsRealtime() ? 1.0 : 0.0;
    state.counters["threads"] = GetSignalChainPool() != nullptr ? GetSignalChainPool()->GetNumThreads() : 1;

    const int blocks = (int) std::ceil (seconds * 44100.0 / 512.0);
    juce::AudioBuffer<float> mix (2, 512);
    const ScopedAudioThreadMarker audio;
    double total = 0.0;
    for (auto _ : state)
    {
        song->Stop();
        song->SetPlayPosition (0.0);
        song->Play (false);
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            mix.clear();
            song->ProcessBlock();
            GeneratedSong::TakeOutputs (*song, nullptr, &mix);
            benchmark::DoNotOptimize (mix.getReadPointer (0));
        }
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["x_realtime"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    const double perRender = total / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
    if (! multiCore)
        OneCoreSeconds()[name] = perRender;
    else if (auto found = OneCoreSeconds().find (name); found != OneCoreSeconds().end() && perRender > 0.0)
        state.counters["speed_up"] = found->second / perRender;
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

void RenderSong (benchmark::State& state, const std::string& name, GeneratedSong::Layout layout, double seconds)
{
    RenderBuiltSong (state, name, [&] (benchmark::State& s, double& length) -> SongData::Ptr {
        layout.beats = seconds * 2.0; // 120 bpm
        layout.instrument = [] (StreamProcessorData& slot, int) { GeneratedSong::AttachBuiltIn (slot, InternalPluginType::typeElectroSynth); };
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tinderbolt-song-render-bench");
        auto song = GeneratedSong::Build (layout, folder);
        if (song == nullptr)
            s.SkipWithError ("the song's files could not be made");
        length = seconds;
        return song;
    });
}

// The song of the file given with --midi.
void RenderMidiFile (benchmark::State& state)
{
    RenderBuiltSong (state, "midi", [] (benchmark::State& s, double& length) -> SongData::Ptr {
        auto made = MidiFileSong::Build (juce::File::getCurrentWorkingDirectory().getChildFile (MidiFilePath()));
        if (made.song == nullptr)
        {
            s.SkipWithError (made.error.toRawUTF8());
            return nullptr;
        }
        length = made.RenderSeconds();
        s.counters["tracks"] = made.tracks;
        s.counters["notes"] = made.notes;
        s.counters["bpm"] = made.bpm;
        s.counters["audio_seconds"] = length;
        if (made.tempoChanges > 0)
            s.counters["tempo_changes_not_followed"] = made.tempoChanges;
        return made.song;
    });
}

// 8 audio tracks (half of them streamed from files over a minute long) and 8 MIDI tracks on the
// built-in synthesiser with a filter and a compressor.
void RenderSixteenTrackSong (benchmark::State& state)
{
    GeneratedSong::Layout layout;
    layout.memoryTracks = 4;
    layout.streamedTracks = 4;
    layout.midiTracks = 8;
    layout.effects = [] (int i) {
        return i >= 8 ? std::vector<int> { InternalPluginType::typeFilter, InternalPluginType::typeCompressor } : std::vector<int> {};
    };
    RenderSong (state, "sixteen", layout, kSeconds);
}

// 32 synthesiser tracks, each with a filter and a compressor after it.
void RenderThirtyTwoSynthSong (benchmark::State& state)
{
    GeneratedSong::Layout layout;
    layout.memoryTracks = 0;
    layout.streamedTracks = 0;
    layout.midiTracks = 32;
    layout.effects = [] (int) { return std::vector<int> { InternalPluginType::typeFilter, InternalPluginType::typeCompressor }; };
    RenderSong (state, "thirty_two", layout, kSeconds);
}

// The same synthesiser track 1, 8, 32 and 128 times over 20 seconds: the time should grow with
// the track count, and the pool's speed-up hold.
void RenderTrackCount (benchmark::State& state)
{
    GeneratedSong::Layout layout;
    layout.memoryTracks = 0;
    layout.streamedTracks = 0;
    layout.midiTracks = (int) state.range (1);
    layout.effects = [] (int) { return std::vector<int> { InternalPluginType::typeFilter, InternalPluginType::typeCompressor }; };
    RenderSong (state, "tracks_" + std::to_string (layout.midiTracks), layout, 20.0);
}

void PoolSizes (benchmark::internal::Benchmark* b)
{
    b->ArgName ("pool_threads");
    for (int threads : { 0, 2, 4, 8, -1 })
        b->Arg (threads);
}

BENCHMARK (RenderSixteenTrackSong)->Apply (PoolSizes)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
BENCHMARK (RenderThirtyTwoSynthSong)->Apply (PoolSizes)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
BENCHMARK (RenderTrackCount)->ArgNames ({ "pool_threads", "tracks" })->ArgsProduct ({ { 0, -1 }, { 1, 8, 32, 128 } })
    ->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
} // namespace

int main (int argc, char** argv)
{
    // --midi FILE: only the file's rows, unless a filter asks for others too.
    std::vector<char*> args;
    bool filtered = false;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--midi") == 0)
        {
            if (i + 1 >= argc)
            {
                std::cerr << "--midi needs a Standard MIDI File\n";
                return 1;
            }
            MidiFilePath() = argv[++i];
            continue;
        }
        filtered = filtered || std::strncmp (argv[i], "--benchmark_filter", 18) == 0;
        args.push_back (argv[i]);
    }

    static char onlyMidi[] = "--benchmark_filter=RenderMidiFile";
    if (! MidiFilePath().empty())
    {
        benchmark::RegisterBenchmark ("RenderMidiFile", RenderMidiFile)->Apply (PoolSizes)->Unit (benchmark::kMillisecond)
            ->UseRealTime()->Iterations (1);
        if (! filtered)
            args.push_back (onlyMidi);
    }

    int count = (int) args.size();
    args.push_back (nullptr);
    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
