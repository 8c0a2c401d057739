/*
 * Turns a note into sound block by block: startNote fixes the oscillators' base increments and the
 * gain and triggers the envelopes, then renderNextBlock bends that base pitch, shapes the mix with
 * the volume envelope and adds it to the output. A released voice is freed by rendering, once its
 * volume envelope has gone inactive, while a hard stop frees it at once. Wheel, bend and gain are
 * atomics that rendering reads once per call. LoadState and SaveState exchange the settings with a
 * tree.
 */
#include "instruments/OscillatorVoice.h"

#include "instruments/InstrumentGain.h"
#include "instruments/InstrumentParameters.h"
#include "instruments/InstrumentStateNames.h"

#include <cmath>

namespace
{

constexpr float defaultBendAmount = 1.0f;
constexpr float defaultPortSpeed = 1000.0f;
constexpr float noGlideSpeed = 500.0f;

void SetEnvelope (ADSR_Generator& e, double attackMax, double attack, double decayMax, double decay, double sustain,
                  double releaseMax, double release)
{
    e.attack->SetRange (0.0, attackMax);
    e.attack->SetValue (attack, ParameterValueObject::notifyAll);
    e.decay->SetRange (0.0, decayMax);
    e.decay->SetValue (decay, ParameterValueObject::notifyAll);
    e.sustain->SetRange (0.0, 1.0);
    e.sustain->SetValue (sustain, ParameterValueObject::notifyAll);
    e.release->SetRange (0.0, releaseMax);
    e.release->SetValue (release, ParameterValueObject::notifyAll);
}

juce::Identifier WaveTypeChild (int i)
{
    return juce::String (InstrumentStateNames::waveType) + juce::String (i);
}
} // namespace

// The count is held to 1 to 3, so oscillator 0 exists and loops up to numOscillators stay inside
// the array.
OscillatorVoice::OscillatorVoice (int count)
    : pitchEnvAmount (MakeInstrumentParameter ("Pitch Env Amount", "cents", -1200.0, 1200.0, 1.0, 0.0)),
      numOscillators (juce::jlimit (1, maxOscillators, count))
{
    // The pitch envelope jumps to 1 at note start and falls to 0 over its decay.
    SetEnvelope (pitchEnv, 100.0, 0.0, 5000.0, 5000.0, 0.0, 100.0, 0.0);
    renderBuffer.setSize (2, 512);
    envelopeBuffer.reserve (512);
}

OscillatorVoice::~OscillatorVoice() = default;

void OscillatorVoice::PrepareBuffers (int blockSize)
{
    blockSize = juce::jmax (1, blockSize);
    if (renderBuffer.getNumSamples() < blockSize)
        renderBuffer.setSize (2, blockSize, false, false, true);
    envelopeBuffer.reserve ((size_t) blockSize);
    for (auto& o : oscillators)
        o.Prepare (getSampleRate() > 0.0 ? getSampleRate() : 44100.0, blockSize);
}

void OscillatorVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);
    for (auto& o : oscillators)
        o.SetSampleRate (newRate);
    // The envelopes run at the rate cut to whole hertz, 44100.5 becoming 44100, just as
    // renderNextBlock sets it again; the oscillators get the uncut value.
    volEnv.sampleRate = (double) (juce::int64) newRate;
    pitchEnv.sampleRate = (double) (juce::int64) newRate;
}

void OscillatorVoice::startNote (int note, float velocity, juce::SynthesiserSound*, int wheelPosition)
{
    const float g = VelocityToGain (velocity);
    targetGain = g;
    // Starting at the target leaves nothing to ramp, so the new note does not fade over from the
    // gain of the note before.
    currentGain = g;

    const double rate = getSampleRate();
    const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    // The centre 8192 gives 0, position 0 gives -1, 12288 gives 0.5 and 16383 just under 1.
    pitchWheel = (float) (wheelPosition - 8192) * (1.0f / 8192.0f);

    // This is radians per sample: note 69 at 44100 Hz gives 440 / 44100 * 2 pi, about 0.0627. Each
    // oscillator then scales it by its own centre offset.
    const double w = rate > 0.0 ? f / rate * juce::MathConstants<double>::twoPi : 0.0;
    for (int i = 0; i < numOscillators; ++i)
        oscillators[(size_t) i].SetPhaseIncrement (w * oscillators[(size_t) i].GetPitchCenterOffset());

    // Levels are not reset: a retriggered envelope rises from where it is.
    volEnv.StartAttack();
    pitchEnv.StartAttack();
    if (filterEnvelope != nullptr)
        filterEnvelope->StartAttack();
}

void OscillatorVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // The voice keeps its note during the release; renderNextBlock clears it when the volume
        // envelope has run out.
        volEnv.StartRelease();
        return;
    }

    volEnv.Stop();
    clearCurrentNote();
    ResetOscillators();
}

void OscillatorVoice::ResetOscillators() noexcept
{
    for (auto& o : oscillators)
        o.ResetVoice();
}

void OscillatorVoice::pitchWheelMoved (int value)
{
    pitchWheel = (float) (value - 8192) * (1.0f / 8192.0f);
}

// Only the pitch envelope's parameters are set here; startNote is what retriggers that envelope.
// From note 60 to 64 at speed 10, d is 4, so the decay becomes 40 and the amount -400 cents: at
// envelope level 1 the new note sounds at 60, and it reaches 64 as the level falls to 0.
void OscillatorVoice::StartGlide (int targetNote)
{
    const float speed = juce::jmax (1.0f, portSpeed.load());   // a state without a speed must not divide by 0
    if (speed >= noGlideSpeed)
    {
        // A zero amount also cancels the depth left by an earlier glide.
        pitchEnvAmount->SetValue (0.0, ParameterValueObject::notifyAll);
        return;
    }

    auto& o = oscillators[0];
    // Turns the oscillator's increment back into a note number. The centre offset that startNote
    // multiplied in is taken out again, an offset of 2 being 12 semitones, because targetNote does
    // not contain it.
    const double frequency = (double) (float) o.GetLastIncrement() / juce::MathConstants<double>::twoPi * getSampleRate();
    double c = frequency > 0.0 ? 12.0 * std::log2 (frequency / 440.0) + 69.0 : 0.0;
    if (o.GetPitchCenterOffset() > 0.0)
        c -= 12.0 * std::log2 (o.GetPitchCenterOffset());
    c = juce::jlimit (0.0, 96.0, c);

    const float d = (float) targetNote - (float) c;
    pitchEnv.decay->SetValue (std::abs (d) * 10.0f / speed * 10.0f, ParameterValueObject::notifyAll);
    // The case for 0 avoids a negative zero, which 0 times -100 would give.
    pitchEnvAmount->SetValue (d == 0.0f ? 0.0 : (double) (d * -100.0f), ParameterValueObject::notifyAll);
}

void OscillatorVoice::renderNextBlock (juce::AudioBuffer<float>& output, int start, int n)
{
    if (n <= 0)
        return;

    volEnv.Advance (0);   // the activity check of the step rule
    if (! volEnv.active && getCurrentlyPlayingNote() < 0)
        return;

    if (renderBuffer.getNumSamples() < n)
        renderBuffer.setSize (2, n, false, false, true);
    renderBuffer.clear (0, n);

    const double rate = (double) (juce::int64) getSampleRate();
    volEnv.sampleRate = rate;
    pitchEnv.sampleRate = rate;
    const float e = pitchEnv.Advance (n);

    // The sum is in semitones. A bend amount of 2 at wheel 0.5, -400 cents at level 0.5 and a
    // transposition of 12 give 1 - 2 + 12 = 11, a ratio of about 1.888. The pitch envelope is
    // sampled once per call, so each oscillator gets one target ratio for the whole block.
    const float s = pitchBendAmount.load() * pitchWheel.load()
                    + (float) (pitchEnvAmount->GetValueAsDouble() / 100.0) * e + transpose.load();
    const int lfoTarget = lfoTargetOscillator.load();
    const float lfoOffset = lfoPitchOffset.load();

    for (int i = 0; i < numOscillators; ++i)
    {
        auto& o = oscillators[(size_t) i];
        // The default target of -1 matches no index, so the LFO offset is then left out.
        o.SetIncrementScaleTarget (std::pow (2.0, (s + (i == lfoTarget ? lfoOffset : 0.0f)) / 12.0));
        o.Render (renderBuffer, n);
    }

    volEnv.Advance (0);
    if (volEnv.active)
    {
        volEnv.RenderEnvelope (envelopeBuffer, n);
        const float from = currentGain, to = targetGain.load();
        // A mono output takes the first channel alone. The gain moves in a line from the last
        // block's value to the target, so a change between blocks makes no step.
        for (int c = juce::jmin (2, output.getNumChannels()); --c >= 0;)
        {
            float* samples = renderBuffer.getWritePointer (c);
            juce::FloatVectorOperations::multiply (samples, envelopeBuffer.data(), n);
            output.addFromWithRamp (c, start, samples, n, from, to);
        }
        currentGain = to;
    }
    else if (getCurrentlyPlayingNote() >= 0)
    {
        // The envelope died while the key is held (or after the release): the voice is free.
        ResetOscillators();
        clearCurrentNote();
        currentGain = targetGain.load();
        return;
    }

    ClearIfNotANumber (output, start + n);
}

void OscillatorVoice::LoadState (const juce::ValueTree& source)
{
    // A ValueTree copy refers to the same node, so children that are missing get created in the
    // caller's tree in spite of the const reference.
    auto tree = source;
    pitchEnv.LoadParameters (tree.getOrCreateChildWithName (InstrumentStateNames::pitchEnv, nullptr));
    volEnv.LoadParameters (tree.getOrCreateChildWithName (InstrumentStateNames::volEnv, nullptr));
    pitchBendAmount = (float) tree.getProperty (InstrumentStateNames::pitchBendAmount, defaultBendAmount);
    portSpeed = (float) tree.getProperty (InstrumentStateNames::portSpeed, defaultPortSpeed);

    for (int i = 0; i < 3; ++i)
    {
        const auto child = tree.getOrCreateChildWithName (WaveTypeChild (i), nullptr);
        // With one oscillator the index is 0 all three times, so the state loaded last, from the
        // third child, is the one that stays.
        oscillators[(size_t) juce::jmin (i, numOscillators - 1)].LoadState (child);
    }

    // The rates follow the loaded times at the voice's rate.
    volEnv.SetAttackTime (volEnv.attack->GetValueAsDouble());
    volEnv.SetDecayTime (volEnv.decay->GetValueAsDouble());
    volEnv.SetReleaseTime (volEnv.release->GetValueAsDouble());
}

void OscillatorVoice::SaveState (juce::ValueTree& tree) const
{
    auto pitchTree = tree.getOrCreateChildWithName (InstrumentStateNames::pitchEnv, nullptr);
    pitchEnv.SaveParameters (pitchTree);
    auto volTree = tree.getOrCreateChildWithName (InstrumentStateNames::volEnv, nullptr);
    volEnv.SaveParameters (volTree);
    tree.setProperty (InstrumentStateNames::pitchBendAmount, (double) pitchBendAmount.load(), nullptr);
    tree.setProperty (InstrumentStateNames::portSpeed, (double) portSpeed.load(), nullptr);

    for (int i = 0; i < 3; ++i)
    {
        auto child = tree.getOrCreateChildWithName (WaveTypeChild (i), nullptr);
        // A single oscillator is written under all three names, which is why LoadState gets the
        // same settings back whichever child it applies last.
        oscillators[(size_t) juce::jmin (i, numOscillators - 1)].SaveState (child);
    }
}
