/*
 * Runs one effect offline over an input buffer and records what it did, for the tests to check.
 * CreateEffect builds the effect from a number or a name; Render loads its state, configures,
 * seeds and prepares it, then processes the sound block by block in place while a simulated
 * transport moves along. Each block runs marked as audio-thread work with heap allocations
 * counted, and the tracked parameters are read after it. The result also holds the latency before
 * and after the blocks, the final state and any error. Signal generators and WAV reading and
 * writing complete the set.
 */
#include "tests/effects/fxrender/FxRender.h"

#include "app/EngineGlobals.h"
#include "effects/AutoFilterProcessor.h"
#include "effects/AutoWahProcessor.h"
#include "effects/BitCrusherProcessor.h"
#include "effects/ChorusProcessor.h"
#include "effects/CompressorAP.h"
#include "effects/DriveProcessor.h"
#include "effects/DynFilterProcessor.h"
#include "effects/EffectRegistration.h"
#include "effects/EnvFollowerProcessor.h"
#include "effects/FilteringAudioProcessor.h"
#include "effects/FlangerProcessor.h"
#include "effects/GaterProcessor.h"
#include "effects/GlitchProcessor.h"
#include "effects/LFOProcessor.h"
#include "effects/LimiterProcessor.h"
#include "effects/ParameterAutomator.h"
#include "platform/Threading.h"
#include "plugins/InternalPluginFactory.h"
#include "plugins/ParameterNotifier.h"
#include "plugins/PluginPlayHead.h"
#include "tests/common/AllocationCounter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace FxRender
{
namespace
{
// The simulated song position, in quarter notes. Render changes it only between blocks, so it
// stays constant while one is processed.
struct Transport
{
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    double ppq = 0.0;
    bool playing = false;

    // A bar lasts numerator x 4 / denominator quarter notes, so 6/8 gives 3 and a ppq of 7 lies in
    // the bar starting at 6. The small addition keeps a position that rounding left just under a
    // bar line in the new bar. A meter with a zero or negative part counts as 4 quarter notes.
    double BarStart() const noexcept
    {
        const double bar = numerator > 0 && denominator > 0 ? numerator * 4.0 / denominator : 4.0;
        return std::floor (ppq / bar + 1.0e-9) * bar;
    }
};

/** A play head of another host: it answers through getPosition and may leave fields out. */
class PartialPlayHead : public juce::AudioPlayHead
{
public:
    PartialPlayHead (const Transport& t, int omitted) : transport (t), omittedFields (omitted) {}

    // Each omitted bit leaves its field unset, so an effect must cope without it. The playing flag
    // is a plain bool in JUCE, so omitting it reads as stopped. With omitPosition there is no
    // position at all.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if ((omittedFields & omitPosition) != 0)
            return {};

        PositionInfo p;
        if ((omittedFields & omitBpm) == 0)
            p.setBpm (transport.bpm);
        if ((omittedFields & omitMeter) == 0)
            p.setTimeSignature (TimeSignature { transport.numerator, transport.denominator });
        if ((omittedFields & omitPpq) == 0)
            p.setPpqPosition (transport.ppq);
        if ((omittedFields & omitBarStart) == 0)
            p.setPpqPositionOfLastBarStart (transport.BarStart());
        if ((omittedFields & omitPlaying) == 0)
            p.setIsPlaying (transport.playing);
        return p;
    }

private:
    // A reference, so transport changes show up at the next query without publishing; the
    // transport must outlive this head.
    const Transport& transport;
    const int omittedFields;
};

// Pushes the transport into the program's own head, which has to be told again before each block,
// unlike PartialPlayHead, which reads the transport when asked.
void Publish (const Transport& t, PluginPlayHead& head) noexcept
{
    head.SetTempo (t.bpm);
    head.SetTimeSignature (t.numerator, t.denominator);
    head.SetPosition (t.ppq, t.BarStart());
    head.SetPlayingKeepPosition (t.playing);
}

// Tests whether a field is given, not its value, so a ppq of 0 or a playing flag of false is still
// applied. Fields not given keep their value.
void Apply (const TransportChange& change, Transport& t) noexcept
{
    if (change.bpm) t.bpm = *change.bpm;
    if (change.numerator) t.numerator = *change.numerator;
    if (change.denominator) t.denominator = *change.denominator;
    if (change.ppq) t.ppq = *change.ppq;
    if (change.playing) t.playing = *change.playing;
}

void SeedGenerator (WaveGenerator& generator, juce::int64 seed)
{
    generator.SetRandomSeed (seed);
}

void SetUpAutomator (InternalPlugin& effect, const AutomatorSetup& setup)
{
    // An index the effect doesn't have is skipped silently, without an error in the result.
    auto* target = effect.GetManagedParameter (setup.parameter);
    if (target == nullptr)
        return;

    auto* automator = target->GetOrCreateAutomator();
    automator->SetDepth ((float) setup.depthPercent);
    // The units change before the speed is set, so that the speed is given in the new units; the
    // rate is updated last, from the finished settings.
    if (setup.measures)
        automator->GetSpeedParameter()->ChangeUnits (3, "meas", 0.015625f, 1.0f);
    automator->SetSpeed ((float) setup.speed);
    automator->GetWaveGenerator().SetWaveType (setup.waveType);
    automator->GetWaveGenerator().SetCornerMode (setup.waveType == WaveGenerator::triangle);
    automator->SetEnabled (true);
    automator->UpdateRate();
}
} // namespace

// The values are copied into the callback, so the options can outlive the caller's list. They are
// applied in order, so the last pair for an index wins, and unknown indexes are skipped. Render
// calls this after loading the state, so these values override it.
Options WithValues (const juce::String& effect, std::vector<std::pair<int, double>> values, std::vector<int> blocks)
{
    Options options;
    options.effect = effect;
    options.blockPattern = std::move (blocks);
    options.configure = [values] (InternalPlugin& e) {
        for (const auto& [index, value] : values)
            if (auto* p = e.GetManagedParameter (index))
                p->SetValue (value, ParameterValueObject::notifyAll);
    };
    return options;
}

std::unique_ptr<InternalPlugin> CreateEffect (const juce::String& effect)
{
    // Registration must come before the lookup by number below.
    RegisterEffectPlugins();
    const auto name = effect.trim();
    // The check for an empty name is needed because containsOnly is true for an empty string,
    // which would then be looked up as number 0.
    if (name.containsOnly ("0123456789") && name.isNotEmpty())
        return CreateInternalPlugin (name.getIntValue(), nullptr, false);

    std::unique_ptr<InternalPlugin> made;
    if (name == "LFO" || name == "LFOProcessor")
        made = std::make_unique<LFOProcessor>();
    else if (name == "EnvelopeFollower" || name == "EnvFollowerProcessor")
        made = std::make_unique<EnvFollowerProcessor>();
    else if (name == "Compressor" || name == "CompressorAP")
        made = std::make_unique<CompressorAP>();
    else if (name == "Limiter" || name == "LimiterProcessor")
        made = std::make_unique<LimiterProcessor>();
    else if (name == "Drive" || name == "DriveProcessor")
        made = std::make_unique<DriveProcessor>();
    else if (name == "BitCrusher" || name == "BitCrusherProcessor")
        made = std::make_unique<BitCrusherProcessor>();
    else if (name == "Filter" || name == "FilteringAudioProcessor")
        made = std::make_unique<FilteringAudioProcessor>();
    else if (name == "AutoFilter" || name == "AutoFilterProcessor")
        made = std::make_unique<AutoFilterProcessor>();
    else if (name == "AutoWah" || name == "AutoWahProcessor")
        made = std::make_unique<AutoWahProcessor>();
    else if (name == "DynamicFilter" || name == "DynFilterProcessor")
        made = std::make_unique<DynFilterProcessor>();

    if (made != nullptr)
        made->NumberParameters();
    // A name that matches nothing returns null, which Render reports as an unknown effect.
    return made;
}

// Gives the random sources of an effect fixed seeds, so that a render can be repeated exactly. The
// casts are separate tests, not a chain, and an effect that matches none still gets its automators
// seeded.
void ApplySeed (InternalPlugin& effect, juce::int64 seed)
{
    if (auto* crusher = dynamic_cast<BitCrusherProcessor*> (&effect))
        crusher->SetRandomSeed (seed);
    if (auto* lfo = dynamic_cast<LFOProcessor*> (&effect))
        SeedGenerator (lfo->GetWaveGenerator(), seed);
    if (auto* filter = dynamic_cast<FilteringAudioProcessor*> (&effect))
        SeedGenerator (filter->GetLFO().GetWaveGenerator(), seed);
    if (auto* wah = dynamic_cast<AutoWahProcessor*> (&effect))
        SeedGenerator (wah->GetFilter().GetLFO().GetWaveGenerator(), seed);
    if (auto* chorus = dynamic_cast<ChorusProcessor*> (&effect))
        SeedGenerator (chorus->GetLFO().GetWaveGenerator(), seed);
    if (auto* flanger = dynamic_cast<FlangerProcessor*> (&effect))
        SeedGenerator (flanger->GetLFO().GetWaveGenerator(), seed);
    if (auto* gater = dynamic_cast<GaterProcessor*> (&effect))
    {
        gater->GetLeftPattern().SetSeed (seed);
        // The right pattern gets the next seed, so the two sides don't start from the same one.
        gater->GetRightPattern().SetSeed (seed + 1);
    }
    if (auto* glitch = dynamic_cast<GlitchProcessor*> (&effect))
    {
        glitch->SetSeed (seed);
        glitch->GetCrusher().SetRandomSeed (seed);
        SeedGenerator (glitch->GetFilter().GetLFO().GetWaveGenerator(), seed);
    }

    // Only automators that already exist are seeded, so this must run after they are set up. Each
    // gets its own seed: with 1234, the one on parameter 2 gets 1237.
    for (int i = 0; i < effect.GetNumManagedParameters(); ++i)
        if (auto* automator = effect.GetManagedParameter (i)->GetAutomator())
            SeedGenerator (automator->GetWaveGenerator(), seed + 1 + i);
}

Result Render (const Options& options, const juce::AudioBuffer<float>& input)
{
    // The engine's rate is set before the effect is built, so a constructor that reads it finds
    // the render's rate.
    SetEngineSampleRate (options.sampleRate);
    auto effect = CreateEffect (options.effect);
    if (effect == nullptr)
    {
        Result result;
        result.error = "unknown effect " + options.effect;
        return result;
    }
    return Render (*effect, options, input);
}

Result Render (InternalPlugin& effect, const Options& options, const juce::AudioBuffer<float>& input)
{
    Result result;
    result.created = true;

    int prepared = 1;
    for (int n : options.blockPattern)
        prepared = juce::jmax (prepared, n);
    SetEngineSampleRate (options.sampleRate);
    SetEngineBlockSize (prepared);

    Transport transport;
    transport.bpm = options.bpm;
    transport.numerator = options.numerator;
    transport.denominator = options.denominator;
    transport.ppq = options.ppq;
    transport.playing = options.playing;

    PluginPlayHead programHead;
    PartialPlayHead partialHead (transport, options.omittedFields);
    juce::AudioPlayHead* head = nullptr;
    if (options.playHead == PlayHeadKind::program)
        head = &programHead;
    else if (options.playHead == PlayHeadKind::partial)
        head = &partialHead;
    // Published before preparation, so the program's head already holds the starting transport
    // when the effect first asks.
    Publish (transport, programHead);
    effect.setPlayHead (head);

    if (options.stateXml.isNotEmpty())
    {
        // Text that doesn't parse is noted in the error, but the render still goes on with the
        // effect's current state.
        if (auto xml = juce::parseXML (options.stateXml))
            effect.LoadStateXml (*xml);
        else
            result.error = "the state is not XML";
    }

    // The order matters: values set here override the loaded state, and automators are attached
    // afterwards, in time to be seeded.
    if (options.configure)
        options.configure (effect);
    for (const auto& setup : options.automators)
        SetUpAutomator (effect, setup);
    ApplySeed (effect, options.seed);

    // Preparation comes last because an effect may derive from its parameters here, as the
    // envelope follower does with its coefficients.
    effect.prepareToPlay (options.sampleRate, prepared);
    result.latency = effect.getLatencySamples();

    const int channels = juce::jmax (2, input.getNumChannels());
    const int length = input.getNumSamples();
    result.output.setSize (channels, length);
    result.output.clear();
    // The output starts as a copy of the input and is processed in place. A mono input is copied
    // to both channels.
    for (int c = 0; c < channels; ++c)
        result.output.copyFrom (c, 0, input, juce::jmin (c, input.getNumChannels() - 1), 0, length);

    // Everything the blocks record is sized before the first one.
    int numBlocks = 0;
    // Steps through the lengths just as the loop below does, or the recorded arrays would have the
    // wrong size. 250 samples with the pattern {100, 37} make four blocks, starting at 0, 100, 137
    // and 237. An entry of 0 counts as 1, so the loop ends.
    for (int start = 0, k = 0; start < length; ++k, ++numBlocks)
        start += juce::jmax (1, options.blockPattern.empty() ? 512 : options.blockPattern[(size_t) k % options.blockPattern.size()]);
    // One row per tracked parameter and one column per block; the row of an unknown parameter
    // stays at 0.
    result.parameterValues.assign (options.trackedParameters.size(), std::vector<double> ((size_t) numBlocks, 0.0));
    result.blockStarts.assign ((size_t) numBlocks, 0);

    juce::MidiBuffer midi;
    int allocations = 0;

    for (int k = 0, start = 0; start < length; ++k)
    {
        const int pattern = options.blockPattern.empty() ? 512 : options.blockPattern[(size_t) k % options.blockPattern.size()];
        // The last block is cut to what is left, 13 samples in that example.
        const int n = juce::jmin (juce::jmax (1, pattern), length - start);

        // Changes apply before the block they name, so the effect already hears them in it.
        for (const auto& change : options.transport)
            if (change.block == k)
                Apply (change, transport);

        {
            // This scope covers what counts as audio-thread work: publishing, parameter moves, the
            // hook and the processing. Allocations made by the hook are counted too; the recording
            // after the scope is not.
            const ScopedAudioThreadMarker marker;
            const ScopedAllocationCounter counter;

            Publish (transport, programHead);
            for (const auto& move : options.moves)
            {
                if (move.block != k)
                    continue;
                if (auto* p = effect.GetManagedParameter (move.parameter))
                {
                    if (move.normalised)
                        p->SetNormalisedValueWithNotification (move.value, ParameterValueObject::notifyAll);
                    else
                        p->SetValue (move.value, ParameterValueObject::notifyAll);
                }
            }
            if (options.beforeBlock)
                options.beforeBlock (effect, k);

            // A view into the output at this block's offset, not a copy, so what processBlock
            // writes is the result.
            juce::AudioBuffer<float> block (result.output.getArrayOfWritePointers(), channels, start, n);
            effect.processBlock (block, midi);
            allocations += counter.GetTotal();
        }

        for (size_t t = 0; t < options.trackedParameters.size(); ++t)
            if (auto* p = effect.GetManagedParameter (options.trackedParameters[t]))
                result.parameterValues[t][(size_t) k] = p->GetValueAsDouble();
        result.blockStarts[(size_t) k] = start;

        // A stopped transport keeps its position. At 120 bpm and 44100 Hz, 512 samples advance it
        // by 512 x 2 / 44100, about 0.0232 quarter notes.
        if (transport.playing)
            transport.ppq += n * transport.bpm / 60.0 / options.sampleRate;
        start += n;
    }

    result.allocations = allocations;

    // What the blocks changed is told on the message thread; tell it now when this is it.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        ParameterNotifier::DeliverPending();
    result.latencyAfter = effect.getLatencySamples();

    if (auto xml = effect.CreateStateXml())
        result.stateXml = xml->toString();
    // Both heads are locals, and the effect may belong to the caller, so it must not keep a
    // pointer to either.
    effect.setPlayHead (nullptr);
    return result;
}

// A position outside the buffer gives plain silence.
juce::AudioBuffer<float> Impulse (int channels, int length, int position, float height)
{
    auto b = Silence (channels, length);
    for (int c = 0; c < channels; ++c)
        if (position >= 0 && position < length)
            b.setSample (c, position, height);
    return b;
}

juce::AudioBuffer<float> Sine (int channels, int length, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int i = 0; i < length; ++i)
    {
        const float v = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, v);
    }
    return b;
}

// The channels are filled one after the other from one generator, so they differ from each other,
// and the same seed and sizes repeat the same noise. Values lie from -amplitude up to amplitude.
juce::AudioBuffer<float> Noise (int channels, int length, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

juce::AudioBuffer<float> Silence (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    return b;
}

bool WriteWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // JUCE opens an existing file for appending, so the old one must go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    // At 32 bits JUCE's WAV writer stores floats, so samples beyond full scale survive.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();   // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool ReadWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    // The reader takes over the stream; the true has it deleted if no reader can be made. Up to
    // here a failure leaves the caller's buffer and rate unchanged.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return false;

    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    sampleRate = reader->sampleRate;
    return reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
}
} // namespace FxRender
