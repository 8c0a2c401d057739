// The cost of the built-in effects per second of stereo audio at 44.1 kHz: 10 s of seeded
// noise in blocks of 512 samples, each effect beside a counterpart run on the same buffer.
// Counters: "ours" and "theirs" are seconds of processing per second of audio, "ratio" is
// ours / theirs (the goal is at most 1). The crusher, the auto-wah and the glitch machine report
// their own cost only. sox runs in this process through libsox's effects chain, fed from memory and drained
// into memory (its int32 conversion counts as part of its cost).

#include "app/EngineGlobals.h"
#include "effects/AutoWahProcessor.h"
#include "effects/BitCrusherProcessor.h"
#include "effects/CompressorAP.h"
#include "effects/DynFilterProcessor.h"
#include "effects/DriveProcessor.h"
#include "effects/EffectRegistration.h"
#include "effects/EnvFollowerProcessor.h"
#include "effects/FFTProcessor.h"
#include "effects/FilteringAudioProcessor.h"
#include "effects/GlitchProcessor.h"
#include "effects/LFOProcessor.h"
#include "effects/LimiterProcessor.h"
#include "effects/StereoSampleDelayQueue.h"
#include "effects/StereoSubtractiveFilter.h"
#include "effects/WaveGenerator.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/PluginPlayHead.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <sox.h>

#include <chrono>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int seconds = 10;
// 441000 samples per channel. In blocks of 512 that is 861 full blocks and a last one of 168.
constexpr int length = (int) rate * seconds;

using Clock = std::chrono::steady_clock;

const juce::AudioBuffer<float>& Noise()
{
    // Made once, on first use, and then shared. The fixed seed makes runs comparable, and since
    // the channels are filled one after the other from the same generator, left and right differ.
    static const juce::AudioBuffer<float> noise = [] {
        juce::Random random (20240611);
        juce::AudioBuffer<float> b (2, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, random.nextFloat() - 0.5f);
        return b;
    }();
    return noise;
}

/** Seconds spent on the whole buffer, block by block. */
double TimeBlocks (juce::AudioBuffer<float>& work, const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    // Both sides of a comparison work in place on the same buffer, so it is refilled here before
    // each pass. The copy comes before the clock starts and is not timed.
    work.makeCopyOf (Noise());
    const auto start = Clock::now();
    for (int s = 0; s < length; s += blockSize)
    {
        // This buffer refers to the memory of work and copies nothing, so what the effect writes
        // lands in work. The jmin keeps the last block, 168 samples long, inside the buffer.
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, s, juce::jmin (blockSize, length - s));
        process (block);
    }
    return std::chrono::duration<double> (Clock::now() - start).count();
}

void Report (benchmark::State& state, double ours, double theirs, int iterations)
{
    // Brings the total down to one pass and then to one second of audio: 0.05 s over 5 iterations
    // is 0.05 / 5 / 10 = 0.001.
    state.counters["ours"] = ours / iterations / seconds;
    // Zero stands for no counterpart, or for a sox chain that could not run. Both the second cost
    // and the ratio are then left out, which also avoids a division by zero.
    if (theirs > 0.0)
    {
        state.counters["theirs"] = theirs / iterations / seconds;
        state.counters["ratio"] = ours / theirs;
    }
}

/** Runs ours and the counterpart on the same noise each iteration; the iteration time is ours. */
void Pair (benchmark::State& state, const std::function<void (juce::AudioBuffer<float>&)>& ours,
           const std::function<double (juce::AudioBuffer<float>&)>& theirs)
{
    // One buffer serves both sides. Neither side is reset between iterations, so delay lines and
    // envelopes carry on from the pass before; a sox chain is the exception, as it is built anew
    // for each call.
    juce::AudioBuffer<float> work (2, length);
    double oursTotal = 0.0, theirsTotal = 0.0;
    int n = 0;
    for (auto _ : state)
    {
        const double a = TimeBlocks (work, ours);
        // Makes the result count as used, so that the compiler cannot drop the processing before
        // it.
        benchmark::DoNotOptimize (work.getReadPointer (0)[length - 1]);
        // An empty function means that the effect is measured alone, and its counterpart's time
        // stays 0.
        const double b = theirs != nullptr ? theirs (work) : 0.0;
        benchmark::DoNotOptimize (work.getReadPointer (0)[length - 1]);
        // The time handed to the benchmark library is ours alone, so a slow counterpart does not
        // change the reported time, though it does lengthen the run.
        state.SetIterationTime (a);
        oursTotal += a;
        theirsTotal += b;
        ++n;
    }
    // The jmax guards the division in Report when the loop body never ran.
    Report (state, oursTotal, theirsTotal, juce::jmax (1, n));
}

std::function<void (juce::AudioBuffer<float>&)> Blocks (InternalPlugin& effect)
{
    // The effect is captured by reference and must outlive the returned function. Each block comes
    // with an empty MIDI buffer, so no notes or events from an earlier block reach the effect.
    return [&effect] (juce::AudioBuffer<float>& block) {
        juce::MidiBuffer midi;
        effect.processBlock (block, midi);
    };
}

template <class Processor>
std::function<double (juce::AudioBuffer<float>&)> JuceBlocks (Processor& processor)
{
    // Works for a class with a process method that takes a replacing context, which is why the
    // hand-written counterparts below are small structs with just that method. The processor is
    // held by reference and keeps its state from block to block.
    return [&processor] (juce::AudioBuffer<float>& work) {
        return TimeBlocks (work, [&processor] (juce::AudioBuffer<float>& block) {
            juce::dsp::AudioBlock<float> audio (block);
            processor.process (juce::dsp::ProcessContextReplacing<float> (audio));
        });
    };
}

juce::dsp::ProcessSpec BenchProcessSpec()
{
    // The block size is the largest a processor will be given; the shorter last block stays within
    // it.
    return { rate, (juce::uint32) blockSize, 2 };
}

std::unique_ptr<InternalPlugin> Prepared (int type, PluginPlayHead& head)
{
    // The engine's rate and block size are global and are set before the effect is created, so
    // that it can't start from values left by another benchmark. The effect is handed the address
    // of head; callers declare head before the effect, so it is destroyed after it.
    SetEngineSampleRate (rate);
    SetEngineBlockSize (blockSize);
    RegisterEffectPlugins();
    auto effect = CreateInternalPlugin (type, &head, false);
    effect->prepareToPlay (rate, blockSize);
    return effect;
}

//==============================================================================
// sox through its effects chain, from memory to memory.
struct SoxMemory
{
    // Samples are interleaved, left then right, and both counters below count single samples, not
    // stereo frames.
    std::vector<sox_sample_t> input, output;
    size_t read = 0, written = 0;
};
// The two callbacks below reach the buffers through this pointer, as their handlers carry no
// private data. SoxChain sets it for the length of one run, so two chains must not run at the same
// time.
SoxMemory* soxMemory = nullptr;

// The source end of the chain. On entry osamp holds the room in obuf, and on return the number of
// samples delivered. The last partial chunk still reports success; the call after it finds nothing
// left and reports the end, which lets sox drain the effects and finish.
int SoxDrain (sox_effect_t*, sox_sample_t* obuf, size_t* osamp)
{
    auto& m = *soxMemory;
    const size_t n = std::min (*osamp, m.input.size() - m.read);
    std::copy_n (m.input.data() + m.read, n, obuf);
    m.read += n;
    *osamp = n;
    return n > 0 ? SOX_SUCCESS : SOX_EOF;
}

// The sink end of the chain. It passes nothing on, hence the zero in osamp. isamp stays as it
// came, so sox takes the whole input as consumed, and samples beyond the room in output are
// dropped.
int SoxFlow (sox_effect_t*, sox_sample_t const* ibuf, sox_sample_t*, size_t* isamp, size_t* osamp)
{
    auto& m = *soxMemory;
    const size_t n = std::min (*isamp, m.output.size() - m.written);
    std::copy_n (ibuf, n, m.output.data() + m.written);
    m.written += n;
    *osamp = 0;
    return SOX_SUCCESS;
}

// The multi-channel flag makes sox run one instance on the interleaved stream; without it sox
// would start one per channel, and the two would share the same read position. Callbacks left null
// get sox's defaults.
const sox_effect_handler_t soxInput { "memory-in", nullptr, SOX_EFF_MCHAN, nullptr, nullptr, nullptr, SoxDrain, nullptr, nullptr, 0 };
const sox_effect_handler_t soxOutput { "memory-out", nullptr, SOX_EFF_MCHAN, nullptr, nullptr, SoxFlow, nullptr, nullptr, nullptr, 0 };

bool SoxReady()
{
    // Initialises sox once for the process and remembers the outcome, so a failure is not tried
    // again and each later sox comparison gives 0.
    static const bool ready = [] {
        if (sox_init() != SOX_SUCCESS)
            return false;
        sox_get_globals()->bufsiz = 2 * blockSize;   // blocks of 512 stereo frames
        sox_get_globals()->verbosity = 0;
        return true;
    }();
    return ready;
}

/** The time sox takes for the whole buffer with one effect and its arguments; the result is
    written back into work. 0 when sox cannot run it. */
struct SoxStep
{
    // A bare pointer that must stay valid as long as the step does; the benchmarks pass string
    // literals.
    const char* name;
    std::vector<std::string> arguments;
};

double SoxChain (juce::AudioBuffer<float>& work, std::vector<SoxStep> steps)
{
    // Leaves work untouched when sox is not available.
    if (! SoxReady())
        return 0.0;

    SoxMemory memory;
    memory.input.resize ((size_t) length * 2);
    const auto& noise = Noise();
    // Interleaves the channels: left sample i goes to 2i and right to 2i + 1. The noise stays
    // within half of full scale, -0.5 becoming -1073741824, so the cast cannot overflow. This runs
    // before the clock starts.
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            memory.input[(size_t) i * 2 + (size_t) c] = (sox_sample_t) (noise.getSample (c, i) * 2147483647.0f);
    // Sized and written before the clock starts: the first touch of fresh pages would otherwise
    // count as sox's cost.
    memory.output.assign (memory.input.size() + 65536, 0);
    // Must be set before the chain flows, since the source and sink read it on their first call.
    soxMemory = &memory;

    const auto start = Clock::now();
    // Describes stereo audio of 32-bit precision at the bench rate, with the length left
    // unspecified; the source's end-of-data result ends the run instead.
    sox_signalinfo_t signal { rate, 2, 32, SOX_UNSPEC, nullptr };
    sox_encodinginfo_t encoding {};
    encoding.encoding = SOX_ENCODING_SIGN2;
    encoding.bits_per_sample = 32;
    auto* chain = sox_create_effects_chain (&encoding, &encoding);

    // Creates an effect, gives it its options and appends it to the chain. The options call wants
    // writable character pointers, so argv points into args, which is taken by value and lives
    // until the lambda returns.
    auto add = [&] (const sox_effect_handler_t* handler, std::vector<std::string> args) {
        auto* e = sox_create_effect (handler);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        const bool ok = e != nullptr && sox_effect_options (e, (int) argv.size(), argv.data()) == SOX_SUCCESS
                        && sox_add_effect (chain, e, &signal, &signal) == SOX_SUCCESS;
        // sox_add_effect copies the effect into the chain, so this outer structure is ours to free
        // whether or not the call succeeded.
        free (e);
        return ok;
    };

    // The order of the calls is the order of the signal: source, steps, sink. After a failure the
    // remaining calls are skipped and the chain does not flow.
    bool ok = add (&soxInput, {});
    for (auto& step : steps)
        ok = ok && add (sox_find_effect (step.name), std::move (step.arguments));
    ok = ok && add (&soxOutput, {});
    ok = ok && sox_flow_effects (chain, nullptr, nullptr) == SOX_SUCCESS;
    // Deleted before the clock is read, so sox's time covers building and removing the chain as
    // well as the audio.
    sox_delete_effects_chain (chain);
    const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();
    // The buffers are local to this call, so the pointer must not outlive it.
    soxMemory = nullptr;

    // Stops at the end of work or at the last complete frame sox delivered, whichever comes first,
    // so an effect's tail is ignored and a short result leaves the rest of work as it was.
    // Dividing by 2^31 turns -1073741824 back into -0.5.
    for (int i = 0; i < length && (size_t) i * 2 + 1 < memory.written; ++i)
        for (int c = 0; c < 2; ++c)
            work.setSample (c, i, (float) memory.output[(size_t) i * 2 + (size_t) c] / 2147483648.0f);
    // A failed chain gives 0, which Report takes as no counterpart.
    return ok ? elapsed : 0.0;
}

/** The time sox takes for the whole buffer with one effect and its arguments (see SoxChain). */
double SoxEffect (juce::AudioBuffer<float>& work, const char* name, std::vector<std::string> arguments)
{
    return SoxChain (work, { { name, std::move (arguments) } });
}

std::function<double (juce::AudioBuffer<float>&)> Sox (const char* name, std::vector<std::string> arguments)
{
    // Name and arguments are captured by value, and each call passes on a copy. SoxChain moves the
    // strings out of its own steps, so later iterations still find them here.
    return [name, arguments] (juce::AudioBuffer<float>& work) { return SoxEffect (work, name, arguments); };
}

std::function<double (juce::AudioBuffer<float>&)> Sox (std::vector<SoxStep> steps)
{
    return [steps] (juce::AudioBuffer<float>& work) { return SoxChain (work, steps); };
}

//==============================================================================
void BM_Compressor_vs_JuceCompressor (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = Prepared (1, head);
    juce::dsp::Compressor<float> theirs;
    theirs.prepare (BenchProcessSpec());
    // Threshold in dB, and attack and release in milliseconds. Our compressor runs on its
    // defaults.
    theirs.setThreshold (-3.0f);
    theirs.setRatio (2.0f);
    theirs.setAttack (0.1f);
    theirs.setRelease (10.0f);
    Pair (state, Blocks (*ours), JuceBlocks (theirs));
}
// Manual time is what makes the benchmark use the value set in Pair; otherwise the counterpart and
// the noise copies would be timed too.
BENCHMARK (BM_Compressor_vs_JuceCompressor)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Compressor_vs_SoxCompand (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = Prepared (1, head);
    // The same settings in sox's terms: attack and decay in seconds, then points of the transfer
    // curve in dB. From -3 to 0 dB in, the output rises from -3 to -1.5 dB, which is a ratio of 2.
    Pair (state, Blocks (*ours), Sox ("compand", { "0.0001,0.01", "-70,-70,-3,-3,0,-1.5" }));
}
BENCHMARK (BM_Compressor_vs_SoxCompand)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Limiter_vs_JuceLimiter (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = Prepared (9, head);
    juce::dsp::Limiter<float> theirs;
    theirs.prepare (BenchProcessSpec());
    // The limit is in dB and the release in milliseconds.
    theirs.setThreshold (-3.0f);
    theirs.setRelease (100.0f);
    Pair (state, Blocks (*ours), JuceBlocks (theirs));
}
BENCHMARK (BM_Limiter_vs_JuceLimiter)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Drive_vs_SoxOverdrive (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = Prepared (24, head);
    Pair (state, Blocks (*ours), Sox ("overdrive", { "10", "20" }));
}
BENCHMARK (BM_Drive_vs_SoxOverdrive)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Follower_vs_JuceBallistics (benchmark::State& state)
{
    // The follower is built directly and not through Prepared, so the engine's rate has to be set
    // here first.
    SetEngineSampleRate (rate);
    EnvFollowerProcessor ours;
    ours.prepareToPlay (rate, blockSize);
    juce::dsp::BallisticsFilter<float> theirs;
    theirs.prepare (BenchProcessSpec());
    theirs.setAttackTime (1.0f);
    theirs.setReleaseTime (100.0f);
    Pair (state, Blocks (ours), JuceBlocks (theirs));
}
BENCHMARK (BM_Follower_vs_JuceBallistics)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_SubtractiveFilter_vs_JuceButterworth (benchmark::State& state)
{
    SetEngineSampleRate (rate);
    StereoSubtractiveFilter ours (SubtractiveFilter::lowPass);
    ours.SetPosition (0.5);   // 2^9.5 Hz

    // An order of 4 gives two second-order sections, hence the two by two filters below. Both
    // sides take the cutoff from the same position, about 724 Hz.
    const auto coefficients = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (
        (float) SubtractiveFilter::PositionToFrequency (0.5), rate, 4);
    struct Butterworth
    {
        // Indexed by channel and then section. A JUCE IIR filter holds the state of one channel,
        // so left and right cannot share one.
        juce::dsp::IIR::Filter<float> sections[2][2];
        void process (const juce::dsp::ProcessContextReplacing<float>& context)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                auto channel = context.getOutputBlock().getSingleChannelBlock (c);
                for (auto& section : sections[c])
                    section.process (juce::dsp::ProcessContextReplacing<float> (channel));
            }
        }
    } theirs;
    for (auto& channel : theirs.sections)
        for (int s = 0; s < 2; ++s)
        {
            // Both channels point to the same coefficients, while the filter memory stays
            // separate. Each filter is prepared for one channel.
            channel[s].coefficients = coefficients[s];
            channel[s].prepare ({ rate, (juce::uint32) blockSize, 1 });
        }

    // This filter is not an InternalPlugin, so it is called on the raw channel pointers and not
    // through Blocks.
    Pair (state, [&ours] (juce::AudioBuffer<float>& block) {
              ours.ProcessChannels (block.getArrayOfWritePointers(), block.getNumSamples(), 2);
          },
          JuceBlocks (theirs));
}
BENCHMARK (BM_SubtractiveFilter_vs_JuceButterworth)->UseManualTime()->Unit (benchmark::kMillisecond);

/** The filter effect of a type with its Freq and Res at given values. */
std::unique_ptr<InternalPlugin> FilterOfType (int type, PluginPlayHead& head)
{
    // The 3 selects the filter effect in the factory, while type selects the response inside that
    // effect. The cast to a reference throws if the factory returns another class.
    auto filter = Prepared (3, head);
    dynamic_cast<FilteringAudioProcessor&> (*filter).SetFilterType (type);
    // 1000 Hz is also the frequency of each counterpart these filters are measured against.
    filter->GetManagedParameter (0)->SetValue (1000.0, ParameterValueObject::notifyAll);
    return filter;
}

void BM_FilterLowPass_vs_JuceIIR (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = FilterOfType (1, head);
    // The duplicator runs one mono filter per channel from a shared set of coefficients. These are
    // filled in before prepare, which creates the filters.
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> theirs;
    *theirs.state = *juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 1000.0f, 1.0f);
    theirs.prepare (BenchProcessSpec());
    Pair (state, Blocks (*ours), JuceBlocks (theirs));
}
BENCHMARK (BM_FilterLowPass_vs_JuceIIR)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_FilterLowPass_vs_SoxLowpass (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = FilterOfType (1, head);
    // The suffix q gives the width as a Q of 1, the value the JUCE comparison uses.
    Pair (state, Blocks (*ours), Sox ("lowpass", { "1000", "1q" }));
}
BENCHMARK (BM_FilterLowPass_vs_SoxLowpass)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_FilterBandPass_vs_SoxBandpass (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = FilterOfType (3, head);
    // The suffix o gives the width in octaves, so the band is one octave wide around 1000 Hz.
    Pair (state, Blocks (*ours), Sox ("bandpass", { "1000", "1o" }));
}
BENCHMARK (BM_FilterBandPass_vs_SoxBandpass)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_FilterBandShelf_vs_SoxEqualizer (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = FilterOfType (8, head);
    // A peak at 1000 Hz, one octave wide, with 6 dB of gain.
    Pair (state, Blocks (*ours), Sox ("equalizer", { "1000", "1o", "6" }));
}
BENCHMARK (BM_FilterBandShelf_vs_SoxEqualizer)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Lfo_vs_JuceOscillator (benchmark::State& state)
{
    PluginPlayHead head;
    SetEngineSampleRate (rate);
    LFOProcessor ours;
    ours.setPlayHead (&head);
    ours.prepareToPlay (rate, blockSize);
    ours.GetDepthParameter()->SetValue (100.0, ParameterValueObject::notifyAll);

    // Without a table size the oscillator calls std::sin for each sample, so this is the cost of a
    // directly computed sine.
    juce::dsp::Oscillator<float> theirs ([] (float x) { return std::sin (x); });
    theirs.prepare (BenchProcessSpec());
    theirs.setFrequency (1.0f);
    Pair (state, Blocks (ours), JuceBlocks (theirs));
}
BENCHMARK (BM_Lfo_vs_JuceOscillator)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_LfoLastValue_vs_LfoRun (benchmark::State& state)
{
    // An owner that reads one value a block (the synthesiser's voice LFO) beside a full render.
    PluginPlayHead head;
    SetEngineSampleRate (rate);
    LFOProcessor ours, theirs;
    for (auto* lfo : { &ours, &theirs })
    {
        lfo->setPlayHead (&head);
        lfo->prepareToPlay (rate, blockSize);
        lfo->GetDepthParameter()->SetValue (100.0, ParameterValueObject::notifyAll);
    }

    float last = 0.0f;
    // Adding up the results uses each one, so no call can be optimised away. Both sides go through
    // TimeBlocks and so carry the same loop overhead.
    Pair (state, [&ours, &last] (juce::AudioBuffer<float>& block) { last += ours.RunLastValue (block.getNumSamples()); },
          [&theirs] (juce::AudioBuffer<float>& work) {
              return TimeBlocks (work, [&theirs] (juce::AudioBuffer<float>& block) { theirs.Run (block.getNumSamples()); });
          });
    benchmark::DoNotOptimize (last);
}
BENCHMARK (BM_LfoLastValue_vs_LfoRun)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Oscillator_vs_JuceOscillator (benchmark::State& state)
{
    // A band-limited 440 Hz saw against JUCE's table oscillator with 128 points.
    WaveGenerator ours;
    ours.Prepare (rate, blockSize);
    ours.SetWaveType (WaveGenerator::risingSaw);
    ours.SetAAMode (0);
    // The increment is in radians per sample: 2 pi times 440 / 44100, about 0.0627.
    ours.SetPhaseIncrement (juce::MathConstants<double>::twoPi * 440.0 / rate);

    // JUCE feeds the function phases from -pi to pi, so dividing by pi gives a plain ramp from -1
    // to 1, without band limiting.
    juce::dsp::Oscillator<float> theirs ([] (float x) { return x / juce::MathConstants<float>::pi; }, 128);
    theirs.prepare (BenchProcessSpec());
    theirs.setFrequency (440.0f);
    // Clearing the block happens inside the timed part and counts as our cost.
    Pair (state, [&ours] (juce::AudioBuffer<float>& block) {
              block.clear();
              ours.Render (block, block.getNumSamples());
          },
          JuceBlocks (theirs));
}
BENCHMARK (BM_Oscillator_vs_JuceOscillator)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_SampleDelay_vs_JuceDelayLine (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = Prepared (27, head);
    // 1024 is the line's capacity in samples, and the delay of 300 set below must stay within it.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> theirs (1024);
    theirs.prepare (BenchProcessSpec());
    theirs.setDelay (300.0f);
    Pair (state, Blocks (*ours), JuceBlocks (theirs));
}
BENCHMARK (BM_SampleDelay_vs_JuceDelayLine)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_BitCrusher (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = Prepared (8, head);
    // With no counterpart, only the "ours" counter is reported.
    Pair (state, Blocks (*ours), nullptr);
}
BENCHMARK (BM_BitCrusher)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_AutoWah (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = Prepared (20, head);
    Pair (state, Blocks (*ours), nullptr);
}
BENCHMARK (BM_AutoWah)->UseManualTime()->Unit (benchmark::kMillisecond);

//==============================================================================
// The time-based and step effects, the analyser, the filter band and the equalizer.

void BM_Delay_vs_SoxEcho (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = Prepared (2, head);
    // Input and output gain of 1, then one echo after 1000 ms at 0.316, about -10 dB.
    Pair (state, Blocks (*ours), Sox ("echo", { "1", "1", "1000", "0.316" }));
}
BENCHMARK (BM_Delay_vs_SoxEcho)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Delay_vs_JuceDelayLine (benchmark::State& state)
{
    // JUCE's line for one tap of a second, fed back by hand at 20 %, in two lines as ours.
    PluginPlayHead head;
    auto ours = Prepared (2, head);
    struct Echo
    {
        // Each line has room for 96000 samples, more than the 44100 that one second needs.
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> lines[2] { juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> (96000),
                                                                                            juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> (96000) };
        void process (const juce::dsp::ProcessContextReplacing<float>& context)
        {
            auto& block = context.getOutputBlock();
            for (size_t c = 0; c < 2; ++c)
            {
                float* x = block.getChannelPointer (c);
                for (size_t i = 0; i < block.getNumSamples(); ++i)
                {
                    float echo = 0.0f;
                    for (auto& line : lines)
                    {
                        // The old sample must be read before the new one is written, because the
                        // new one contains a fifth of it. An impulse of 1 returns from a line as
                        // 1, then 0.2, then 0.04, about a second apart; on the first return the
                        // two lines together add 2 * 0.316 = 0.632 to the output.
                        const float e = line.popSample ((int) c);
                        line.pushSample ((int) c, x[i] + 0.2f * e);
                        echo += e;
                    }
                    x[i] += 0.316f * echo;
                }
            }
        }
    } theirs;
    for (auto& line : theirs.lines)
    {
        // prepare allocates the channels and clears the line. The delay is given in samples, so
        // the rate itself means one second.
        line.prepare (BenchProcessSpec());
        line.setDelay ((float) rate);
    }
    Pair (state, Blocks (*ours), JuceBlocks (theirs));
}
BENCHMARK (BM_Delay_vs_JuceDelayLine)->UseManualTime()->Unit (benchmark::kMillisecond);

// Both chorus comparisons share these settings, so their "ours" figures describe the same work.
std::unique_ptr<InternalPlugin> SweptChorus (PluginPlayHead& head)
{
    auto chorus = Prepared (7, head);
    chorus->GetManagedParameter (1)->SetValue (1.0, ParameterValueObject::notifyAll);    // Speed
    chorus->GetManagedParameter (2)->SetValue (50.0, ParameterValueObject::notifyAll);   // Depth
    return chorus;
}

void BM_Chorus_vs_SoxChorus (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = SweptChorus (head);
    // After the two gains come a delay of 60 ms, a decay of 0.7, a speed of 1 Hz and a depth of 2
    // ms, swept by a sine.
    Pair (state, Blocks (*ours), Sox ("chorus", { "0.7", "0.7", "60", "0.7", "1", "2", "-s" }));
}
BENCHMARK (BM_Chorus_vs_SoxChorus)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Chorus_vs_JuceChorus (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = SweptChorus (head);
    juce::dsp::Chorus<float> theirs;
    theirs.prepare (BenchProcessSpec());
    // The same 1 Hz sweep around 60 ms as in the sox comparison, mixed half and half with the dry
    // signal.
    theirs.setRate (1.0f);
    theirs.setDepth (0.5f);
    theirs.setCentreDelay (60.0f);
    theirs.setMix (0.5f);
    Pair (state, Blocks (*ours), JuceBlocks (theirs));
}
BENCHMARK (BM_Chorus_vs_JuceChorus)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Flanger_vs_SoxFlanger (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = Prepared (6, head);
    ours->GetManagedParameter (0)->SetValue (2.0, ParameterValueObject::notifyAll);    // Depth
    ours->GetManagedParameter (1)->SetValue (50.0, ParameterValueObject::notifyAll);   // Feedback
    // No base delay, 2 ms of depth and 50 % regeneration, which match the two parameters set
    // above, then a width of 71 % and a speed of 1 Hz.
    Pair (state, Blocks (*ours), Sox ("flanger", { "0", "2", "50", "71", "1" }));
}
BENCHMARK (BM_Flanger_vs_SoxFlanger)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Reverb_vs_JuceReverb (benchmark::State& state)
{
    // The wrapper's overhead: pre-delay, cuts and analyser around the same core.
    PluginPlayHead head;
    auto ours = Prepared (5, head);
    struct Bare
    {
        // This class takes raw channel pointers and not a processing context, so the struct adapts
        // it to JuceBlocks.
        juce::Reverb reverb;
        void process (const juce::dsp::ProcessContextReplacing<float>& context)
        {
            auto& block = context.getOutputBlock();
            reverb.processStereo (block.getChannelPointer (0), block.getChannelPointer (1), (int) block.getNumSamples());
        }
    } theirs;
    theirs.reverb.setSampleRate (rate);
    juce::Reverb::Parameters p;
    // Wet signal alone, so the counterpart gives pure reverberation.
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    theirs.reverb.setParameters (p);
    Pair (state, Blocks (*ours), JuceBlocks (theirs));
}
BENCHMARK (BM_Reverb_vs_JuceReverb)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Reverb_vs_SoxReverb (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = Prepared (5, head);
    // The -w flag asks for the wet signal alone. Reverberance and damping are at 50 % and the room
    // scale at 100 %.
    Pair (state, Blocks (*ours), Sox ("reverb", { "-w", "50", "50", "100" }));
}
BENCHMARK (BM_Reverb_vs_SoxReverb)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Gater_vs_SoxTremolo (benchmark::State& state)
{
    PluginPlayHead head;
    // The transport is set to not playing before the gater is prepared, and nothing in this
    // benchmark moves it afterwards.
    head.SetPlayingKeepPosition (false);
    auto ours = Prepared (22, head);
    // A tremolo of 2 Hz at full depth, so the level falls to silence in each cycle.
    Pair (state, Blocks (*ours), Sox ("tremolo", { "2", "100" }));
}
BENCHMARK (BM_Gater_vs_SoxTremolo)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Analyser_vs_JuceFFT (benchmark::State& state)
{
    // Feeding both channels' mean: one transform of 512 points per 512 samples, against JUCE's
    // real-only transform of the same frames.
    FFTProcessor ours;
    // The size is chosen before prepareToPlay, and it equals the block size so that a full block
    // fills one frame.
    ours.SetFFTSize (512);
    ours.prepareToPlay (rate, blockSize);

    struct Transform
    {
        // The argument is a power of two: 2^9 = 512 points.
        juce::dsp::FFT fft { 9 };
        // Twice the transform size, because JUCE uses the array as working space for complex
        // values and writes the magnitudes back into it.
        std::vector<float> frame = std::vector<float> (1024, 0.0f);
        void process (const juce::dsp::ProcessContextReplacing<float>& context)
        {
            auto& block = context.getOutputBlock();
            const float* l = block.getChannelPointer (0);
            const float* r = block.getChannelPointer (1);
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                frame[i % 512] = 0.5f * l[i] + 0.5f * r[i];
            fft.performFrequencyOnlyForwardTransform (frame.data());
        }
    } theirs;
    // The analyser just reads the two channels, so this side leaves the noise in the buffer as it
    // was.
    Pair (state, [&ours] (juce::AudioBuffer<float>& block) {
              ours.FeedBuffer (block.getReadPointer (0), block.getReadPointer (1), block.getNumSamples());
          },
          JuceBlocks (theirs));
}
BENCHMARK (BM_Analyser_vs_JuceFFT)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_FilterBand_vs_SoxBandpass (benchmark::State& state)
{
    SetEngineSampleRate (rate);
    DynFilterProcessor ours;
    // Set before prepareToPlay, so the band is already at the frequency of its counterpart when
    // processing starts.
    ours.GetManagedParameter (0)->SetValue (1000.0, ParameterValueObject::notifyAll);
    ours.prepareToPlay (rate, blockSize);
    Pair (state, Blocks (ours), Sox ("bandpass", { "1000", "1o" }));
}
BENCHMARK (BM_FilterBand_vs_SoxBandpass)->UseManualTime()->Unit (benchmark::kMillisecond);

/** The equalizer with every band at +6 dB. */
std::unique_ptr<InternalPlugin> BoostedEqualizer (PluginPlayHead& head)
{
    auto eq = Prepared (4, head);
    // These are the parameter numbers of the four gains. They are unevenly spaced because other
    // parameters lie between them.
    for (int gain : { 1, 3, 6, 9 })
        eq->GetManagedParameter (gain)->SetValue (6.0, ParameterValueObject::notifyAll);
    return eq;
}

void BM_Equalizer_vs_SoxShelvesAndPeaks (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = BoostedEqualizer (head);
    // Four effects in one chain: a low shelf at 100 Hz, peaks at 1000 and 6000 Hz that are each
    // 500 Hz wide, and a high shelf at 12000 Hz, each with 6 dB.
    Pair (state, Blocks (*ours), Sox ({ { "bass", { "6", "100" } }, { "equalizer", { "1000", "500h", "6" } },
                                        { "equalizer", { "6000", "500h", "6" } }, { "treble", { "6", "12000" } } }));
}
BENCHMARK (BM_Equalizer_vs_SoxShelvesAndPeaks)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_Equalizer_vs_JuceProcessorChain (benchmark::State& state)
{
    PluginPlayHead head;
    auto ours = BoostedEqualizer (head);
    using Band = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    // Frequencies follow the sox chain. Its width of 500 Hz becomes a Q of frequency over width:
    // 1000 / 500 = 2 and 6000 / 500 = 12.
    juce::dsp::ProcessorChain<Band, Band, Band, Band> theirs;
    // JUCE's coefficient functions take a linear gain, and 6 dB is a factor of about 1.995.
    const float g = juce::Decibels::decibelsToGain (6.0f);
    *theirs.get<0>().state = *juce::dsp::IIR::Coefficients<float>::makeLowShelf (rate, 100.0f, 0.7071f, g);
    *theirs.get<1>().state = *juce::dsp::IIR::Coefficients<float>::makePeakFilter (rate, 1000.0f, 2.0f, g);
    *theirs.get<2>().state = *juce::dsp::IIR::Coefficients<float>::makePeakFilter (rate, 6000.0f, 12.0f, g);
    *theirs.get<3>().state = *juce::dsp::IIR::Coefficients<float>::makeHighShelf (rate, 12000.0f, 0.7071f, g);
    // Comes after the coefficients are in place, as prepare creates the filters of each channel
    // from them.
    theirs.prepare (BenchProcessSpec());
    Pair (state, Blocks (*ours), JuceBlocks (theirs));
}
BENCHMARK (BM_Equalizer_vs_JuceProcessorChain)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_GlitchMachine (benchmark::State& state)
{
    // Every row half full, so that slices, pitch, reverse, gate and both inserts all run.
    PluginPlayHead head;
    head.SetPlayingKeepPosition (true);
    auto ours = Prepared (19, head);
    auto& glitch = dynamic_cast<GlitchProcessor&> (*ours);
    // A fixed seed keeps the effect's random choices from varying the work between runs.
    glitch.SetSeed (5);
    // Sets steps 0, 2, 4 up to 14 in each sequence, 8 of 16. The pitch row gets 1 and the other
    // rows 0.5.
    for (int s = 0; s < GlitchProcessor::numSequences; ++s)
        for (int i = 0; i < 16; i += 2)
            glitch.GetSequence ((GlitchProcessor::Sequence) s).SetStep (i, s == GlitchProcessor::pitchSequence ? 1.0f : 0.5f);

    // The transport moves with the blocks, so that the steps come.
    double ppq = 0.0;
    Pair (state, [&] (juce::AudioBuffer<float>& block) {
              // The position is set before the block is processed. The second value is the start
              // of the current bar of four quarter notes: at 9.5 it is 8.
              head.SetPosition (ppq, std::floor (ppq / 4.0) * 4.0);
              juce::MidiBuffer midi;
              ours->processBlock (block, midi);
              // At 120 beats a minute, 512 samples are about 0.0232 quarter notes, so a bar lasts
              // about 172 blocks. The position is not reset between iterations, so each pass goes
              // on 20 quarter notes further.
              ppq += block.getNumSamples() * 120.0 / 60.0 / rate;
          },
          nullptr);
}
BENCHMARK (BM_GlitchMachine)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE's message system alive until main returns, so it outlasts the effects the
    // benchmarks create.
    juce::ScopedJuceInitialiser_GUI messages;
    // Takes the benchmark library's own options out of the command line before the run, such as a
    // filter on names.
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Pairs sox_quit with a successful sox_init. If no selected benchmark used sox, this call
    // initialises it just before it is closed.
    if (SoxReady())
        sox_quit();
    return 0;
}
