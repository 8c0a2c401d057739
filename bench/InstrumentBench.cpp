// The built-in instruments on the audio thread's budget: CPU time per 512-frame block at 44.1 kHz
// with k voices sounding, reported with voices_per_core (k x block duration / CPU time per
// block), and the render of a ten-second drum layer (stretched and resampled). Run by hand.

#include "app/EngineGlobals.h"
#include "instruments/DrumSample.h"
#include "instruments/DrumSampler.h"
#include "instruments/ElectroSamplerAP.h"
#include "instruments/InstrumentRegistration.h"
#include "plugins/midi/MidiEffectPlugin.h"
#include "model/ModelRegistration.h"
#include "plugins/InternalPluginFactory.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
// One block is 512 / 44100 s, about 11.6 ms of audio; RunVoices multiplies it by k to get
// voices_per_core.
constexpr double blockSeconds = block / rate;

// The member is constructed before the constructor's body runs, so JUCE is up when the engine's
// rate and block size are set and the plug-in types are registered.
struct Juce
{
    juce::ScopedJuceInitialiser_GUI initialiser;
    Juce()
    {
        SetEngineSampleRate (rate);
        SetEngineBlockSize (block);
        RegisterModelClasses();
        RegisterInstrumentPlugins();
        RegisterMidiEffectPlugins (nullptr);
    }
};

// Built on the first call and kept until the program exits, so the registrations run once; a
// benchmark calls it before it creates a plug-in.
Juce& GetJuce()
{
    static Juce juce;
    return juce;
}

juce::File WriteWav (const juce::String& name, int frames, int channels)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tinderbolt-bench-" + name);
    // JUCE's FileOutputStream appends to a file that exists, so a WAV left by an earlier run has
    // to go first.
    file.deleteFile();
    juce::AudioBuffer<float> b (channels, frames);
    // A sine of 0.02 radian per sample (about 140 Hz) at 0.3, each channel one radian further on,
    // plus 0.5 on every 5000th frame: the sum stays within 0.8 and does not clip.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, 0.3f * std::sin (0.02f * i + c) + (i % 5000 == 0 ? 0.5f : 0.0f));
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned) channels, 16, {}, 0));
    // The writer owns the stream from its creation on, so the unique_ptr must let go or the stream
    // would be deleted twice. The writer's destructor completes the file on return.
    stream.release();
    writer->writeFromAudioSampleBuffer (b, 0, frames);
    return file;
}

/** Blocks of an instrument with k notes held (re-struck when they end). */
void RunVoices (benchmark::State& state, InternalPlugin& plugin, int firstNote, int noteStep)
{
    const juce::ScopedNoDenormals noDenormals;
    const int k = (int) state.range (0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi, none;
    // Note i starts at sample i of the block, and no note-off is ever sent.
    for (int i = 0; i < k; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + i * noteStep, (juce::uint8) 100), i);

    // The notes are struck in an untimed block, so the loop starts with the voices sounding.
    buffer.clear();
    plugin.processBlock (buffer, midi);
    int n = 0;
    for (auto _ : state)
    {
        buffer.clear();
        // The strike is repeated every 256 blocks: 131072 frames, or 2.97 s.
        plugin.processBlock (buffer, ++n % 256 == 0 ? midi : none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // The library multiplies this by the iterations and divides by CPU time: 10 voices at 0.1 ms a
    // block give 10 x 11.6 / 0.1, about 1160.
    state.counters["voices_per_core"] = benchmark::Counter (k * blockSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void Synth (benchmark::State& state, int type)
{
    GetJuce();
    auto plugin = CreateInternalPlugin (type, nullptr, false);
    RunVoices (state, *plugin, 40, 3);
}

void BM_SubtractiveSynth (benchmark::State& state) { Synth (state, 10); }
void BM_PulseSynth (benchmark::State& state) { Synth (state, 23); }

void BM_Sampler (benchmark::State& state)
{
    GetJuce();
    static const auto wav = WriteWav ("tone.wav", 44100 * 4, 2);
    auto sfz = wav.getSiblingFile ("tinderbolt-bench.sfz");
    // The sample is named without a folder, so the text file sits beside the WAV. The loop ends at
    // frame 150000 of 176400, inside the file.
    sfz.replaceWithText ("<region> sample=" + wav.getFileName() + " lokey=0 hikey=127 pitch_keycenter=60"
                         " loop_mode=loop_continuous loop_start=1000 loop_end=150000\n");
    auto plugin = CreateInternalPlugin (11, nullptr, false);
    dynamic_cast<ElectroSamplerAP&> (*plugin).LoadSampleBank (sfz);
    RunVoices (state, *plugin, 40, 1);
}

void BM_DrumPads (benchmark::State& state)
{
    GetJuce();
    static const auto wav = WriteWav ("hit.wav", 44100 * 3, 1);
    auto plugin = CreateInternalPlugin (0, nullptr, false);
    auto& drums = dynamic_cast<DrumSampler&> (*plugin);
    // One pad per voice. The load names no pad, so it directly follows its AddSound. The hit's
    // 132300 frames outlast the 131072 between strikes.
    for (int i = 0; i < (int) state.range (0); ++i)
    {
        drums.AddSound();
        drums.LoadSoundFile (wav.getFullPathName());
    }
    RunVoices (state, *plugin, 36, 1);
}

void BM_DrumLayerRenderTenSeconds (benchmark::State& state)
{
    GetJuce();
    const juce::ScopedNoDenormals noDenormals;
    static const auto wav = WriteWav ("ten.wav", 441000 - 1000, 2);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    DrumSample::Ptr layer (new DrumSample (*reader, wav, 36));
    layer->SetTimeStretch (state.range (0) != 0);

    int n = 0;
    for (auto _ : state)
    {
        // The pitch alternates, 0.7 first, so no render repeats the pitch of the one before.
        layer->SetPitch (++n % 2 == 0 ? 0.8 : 0.7);
        layer->Render (true, nullptr);
    }
    state.SetLabel (state.range (0) != 0 ? "stretched" : "resampled");
}
} // namespace

BENCHMARK (BM_SubtractiveSynth)->Arg (1)->Arg (4)->Arg (10);
BENCHMARK (BM_PulseSynth)->Arg (1)->Arg (4)->Arg (10);
BENCHMARK (BM_Sampler)->Arg (1)->Arg (8)->Arg (32);
BENCHMARK (BM_DrumPads)->Arg (1)->Arg (8)->Arg (32);
BENCHMARK (BM_DrumLayerRenderTenSeconds)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);

BENCHMARK_MAIN();
