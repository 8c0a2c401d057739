/*
 * Turns a low-frequency wave into blocks of modulation, or into a single value per block for
 * owners that need no more. A block first reads the transport, refreshes the generator's phase
 * increment if the tempo or Speed moved, and on a start of playback jumps the phase to fit the
 * bar. Then the generator moves on and the depth is ramped from the previous block's value. The
 * last seen tempo and numerator are kept in atomics, so that UpdateRate can also run from a
 * parameter change or a mode switch between blocks.
 */
#include "effects/LFOProcessor.h"

#include "app/NumericHelpers.h"
#include "effects/EffectXmlNames.h"
#include "effects/ModulationConstants.h"
#include "platform/Threading.h"
#include "plugins/InternalPluginType.h"

#include <cmath>

LFOProcessor::LFOProcessor()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo())), outputBuffer (2, 1024)
{
    // Speed has to be added before Depth, because the getters look them up as parameters 0 and 1.
    auto* s = AddManagedParameter (new ParameterValueObject ("Speed"), true);
    s->SetUnits ("Hz");
    s->SetRange (0.1, 10.0);
    s->SetSkew (0.5);
    s->SetValue (1, ParameterValueObject::notifyNobody);

    auto* d = AddManagedParameter (new ParameterValueObject ("Depth"), false);
    d->SetUnits ("%");
    d->SetRange (0.0, 100.0);
    d->SetValue (0, ParameterValueObject::notifyNobody);

    generator.SetWaveType (WaveGenerator::sine);
    generator.SetCornerMode (false);
    outputBuffer.clear();
}

LFOProcessor::~LFOProcessor()
{
    // ParameterChanged reaches into the generator, so listening ends here, while the members still
    // exist.
    StopListeningToParameters();
}

void LFOProcessor::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = d.descriptiveName = d.fileOrIdentifier = "LFO";
    d.pluginFormatName = kInternalPluginFormatName;
    d.category = "Native";
    d.manufacturerName = "Quorvale";
    d.version = "1";
    d.uniqueId = d.deprecatedUid = 1007;
    d.isInstrument = false;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
}

void LFOProcessor::PrepareInternal (double rate, int blockSize)
{
    setPlayConfigDetails (2, 2, rate, blockSize);

    // Room for twice the block, so that a host's slightly longer block still needs no heap.
    outputCapacity = 2 * juce::jmax (1, blockSize);
    outputBuffer.setSize (2, outputCapacity);
    outputBuffer.clear();

    // The rate is stored before UpdateRate, which divides by it. Until the first preparation it is
    // 0 and the wave stands still.
    sampleRate = rate;
    generator.Prepare (rate, blockSize);
    UpdateRate();
}

void LFOProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());

    // A block longer than the buffer is rendered in pieces: with a capacity of 2048, 5000 samples
    // go as 2048, 2048 and 904. The capacity is at least 2 after preparation, so the loop moves on
    // even for a block size of 0.
    for (int start = 0; start < n; start += outputCapacity)
    {
        const int length = juce::jmin (outputCapacity, n - start);
        Run (length);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, start, outputBuffer, c, 0, length);
    }
}

void LFOProcessor::ParameterChanged (ParameterValueObject* parameter)
{
    // Depth needs no reaction, since every run reads it afresh.
    if (parameter == GetSpeedParameter())
        UpdateRate();
}

void LFOProcessor::UpdateRate() noexcept
{
    auto* speed = GetSpeedParameter();

    // Units are text under the parameter's lock: read them where waiting is allowed.
    if (! IsAudioThread())
        speedInMeasures = speed->GetUnits() == "meas";

    const double s = speed->GetValueAsDouble();
    // Remembers the value this increment is built from, so that FollowTransport can tell when
    // Speed has moved since.
    rateSpeed = s;

    double rate = s;
    if (speedInMeasures.load())
    {
        const int numerator = knownNumerator.load();
        // Measures per cycle become Hz: at 120 BPM with a numerator of 4 and a speed of 0.5, 120 /
        // 240 / 0.5 gives 1 Hz, half of a two-second bar. A numerator or speed of 0 stops the wave
        // instead of dividing by zero.
        rate = numerator > 0 && s > 0.0 ? knownBpm.load() / (numerator * 60.0) / s : 0.0;
    }

    const double rateNow = sampleRate.load();
    const double increment = rateNow > 0.0 ? (double) (float) ((1.0 / rateNow) * rate * 2.0 * ModulationConstants::pi) * generator.GetPitchCenterOffset()
                                           : 0.0;
    generator.SetPhaseIncrement (std::isfinite (increment) ? increment : 0.0);
}

void LFOProcessor::FollowTransport (const TransportReader::State& position) noexcept
{
    // Stored before the comparison below, because UpdateRate works from these two and not from the
    // position.
    knownBpm = position.bpm;
    knownNumerator = position.numerator;

    // A Speed change whose notification could not reach this processor still counts.
    if (position.bpm != lastBpm || GetSpeedParameter()->GetValueAsDouble() != rateSpeed.load())
    {
        UpdateRate();
        lastBpm = position.bpm;
    }
}

void LFOProcessor::Run (int numSamples) noexcept
{
    // Comes before rendering, so that a new tempo or a jump at the start of playback already holds
    // for the first sample.
    FollowBlockStart();

    const int n = juce::jmax (0, numSamples);
    // The last argument keeps the memory already allocated, so the buffer takes exactly n samples
    // without touching the heap while n fits.
    outputBuffer.setSize (2, n, false, false, true);
    outputBuffer.clear();
    generator.Render (outputBuffer, n);

    const float depth = (float) GetDepthParameter()->GetNormalisedValue();
    // Ramping from the previous block's depth avoids a step in level, and with it a click, when
    // Depth changes.
    if (n > 0)
        outputBuffer.applyGainRamp (0, n, lastDepth, depth);
    lastDepth = depth;
}

float LFOProcessor::RunLastValue (int numSamples) noexcept
{
    FollowBlockStart();

    const int n = juce::jmax (0, numSamples);
    const float v = generator.RenderLastValue (n);

    // The depth as Run's gain ramp (or constant gain) leaves it on the last sample.
    const float depth = (float) GetDepthParameter()->GetNormalisedValue();
    const float from = lastDepth;
    // Updated ahead of the early returns, so the next block ramps from the right depth even if
    // this one was empty or ended on zero.
    lastDepth = depth;
    if (n <= 0 || v == 0.0f)
        return 0.0f;
    if (from == depth)
        return depth == 1.0f ? v : (depth == 0.0f ? 0.0f : v * depth);

    // A ramp over n samples stops one step short of its target: from 0 to 1 over 4 samples the
    // gains are 0, 0.25, 0.5 and 0.75, so the last is 0.75. The step is added repeatedly, not
    // multiplied, to collect the same rounding as the ramp.
    const float step = (depth - from) / (float) n;
    float g = from;
    for (int i = 1; i < n; ++i)
        g += step;
    return v * g;
}

void LFOProcessor::FollowBlockStart() noexcept
{
    const auto& position = transport.Read (getPlayHead());
    // The increment has to be current before SyncToTransport, which uses it to turn a phase
    // distance into samples.
    FollowTransport (position);

    // Reacts to the change of state, not to the state, so a wave that is already playing is not
    // moved again at every block.
    if (position.isPlaying != wasPlaying)
    {
        SyncToTransport (position);
        wasPlaying = position.isPlaying;
    }
}

void LFOProcessor::SyncToTransport (const TransportReader::State& position) noexcept
{
    if (! position.isPlaying || ! speedInMeasures.load())
        return;

    generator.SetPhaseAngle (generator.GetPhaseAngleTarget());

    // A stopped wave (no tempo or a speed of 0) has nowhere to jump to.
    const double increment = generator.GetPhaseIncrement();
    if (! (increment > 0.0))
        return;

    // Samples since the bar began: at 120 BPM and 48 kHz a quarter note lasts 24000 samples, so
    // two quarters into the bar this is 48000.
    const double sinceBar = 60.0 * sampleRate.load() / position.bpm * (position.ppqPosition - position.ppqPositionOfLastBarStart);
    const double target = PositiveModulo (sinceBar * increment + generator.GetPhaseAngleTarget(), ModulationConstants::cycle);
    double d = target - std::fmod (generator.GetPhase(), ModulationConstants::cycle);
    // The generator is only moved forward, so a target behind the present phase is reached by way
    // of the next cycle.
    if (d < 0.0)
        d += ModulationConstants::cycle;

    const double jump = juce::jmin ((double) maximumSyncJump, d / increment);
    if (std::isfinite (jump) && jump > 0.0)
        generator.Advance ((int) jump);
}

double LFOProcessor::AdvanceWithoutRendering (int numSamples) noexcept
{
    // The depth and its ramp state are left alone here; the value returned is the bare wave.
    FollowTransport (transport.Read (getPlayHead()));
    generator.Advance (numSamples);
    return generator.WaveValue (generator.GetPhase());
}

void LFOProcessor::SetTempoSync (bool on)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* speed = GetSpeedParameter();
    if (on)
        speed->ChangeUnits (3, "meas", 0.015625, 1.0);
    else
        speed->ChangeUnits (0, "Hz", 0.1, 30.0);

    quantize = on;
    // Runs after the units have changed, because it reads them back to choose between Hz and
    // measures.
    UpdateRate();
}

void LFOProcessor::SaveExtraState (juce::ValueTree& state)
{
    auto child = state.getOrCreateChildWithName (EffectXmlNames::lfoProcessor, nullptr);
    child.setProperty (EffectXmlNames::quantize, quantize.load(), nullptr);
    generator.SaveState (child);
}

void LFOProcessor::PostLoadState (juce::ValueTree& state)
{
    const auto child = state.getChildWithName (EffectXmlNames::lfoProcessor);
    // A state without this property keeps the present mode.
    const bool sync = child.getProperty (EffectXmlNames::quantize, quantize.load());

    // Speed has just loaded its own units and range; they are only made to agree with the
    // mode where they do not, so that a state loads back exactly as it was saved.
    if (sync != quantize.load() || (GetSpeedParameter()->GetUnits() == "meas") != sync)
        SetTempoSync (sync);
    else
        UpdateRate();

    generator.LoadState (child);
    sendChangeMessage();
}
