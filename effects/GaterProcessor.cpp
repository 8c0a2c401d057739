/*
 * Opens and closes a gain in rhythm by turning the song position into a step number, asking a
 * pattern whether that step fires, and starting an envelope's attack or release. The envelope
 * levels become gains, which are ramped over the block. Position, last gains and the decided flag
 * carry over from block to block, so a step is decided once and the gain continues where it ended.
 * Attack changes are picked up at the start of a block, before the envelopes advance.
 */
#include "effects/GaterProcessor.h"

#include "effects/EffectGain.h"
#include "effects/EffectParameter.h"
#include "effects/EffectXmlNames.h"

#include <cmath>

namespace
{
// The gain at level 0, as the level runs linearly in decibels: 1 gives 0 dB, 0.5 gives -40 dB (a
// factor of 0.01) and 0 gives -80 dB.
constexpr float closedGainDb = -80.0f;
constexpr int beatsPerCycle = 4;

// Each accepted count divides evenly by the four beats, giving 2, 4 or 8 steps per beat, and none
// exceeds the 32 slots of a pattern.
bool IsStepCount (int steps) noexcept
{
    return steps == 8 || steps == 16 || steps == 32;
}
} // namespace

GaterProcessor::GaterProcessor()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                       .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    for (auto& e : envelopes)
    {
        e.sustainEnabled = false;   // no decay: after the attack the level holds at 1
        e.holdAtPeak = true;
    }

    // The second envelope follows the first one's Release.
    auto& second = envelopes[1];
    // The listener is removed while the pointer still leads to the second envelope's own Release;
    // after the next line that parameter could no longer be reached from here.
    second.release->RemoveSynchronousListener (&second);
    second.release = envelopes[0].release;
    second.release->AddSynchronousListener (&second);
    // Exchanging the pointer notifies nobody, so the shared time is applied by hand.
    second.SetReleaseTime (second.release->GetValueAsDouble());

    GetMixParameter()->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);

    AddManagedParameter (MakeEffectParameter ("Attack", "ms", 0.0, 5000.0, 1.0, 0.3), false);
    AddManagedParameter (envelopes[0].release, false);
    AddManagedParameter (MakeEffectParameter ("Stereo", {}, 0.0, 1.0, 0.0), false);

    for (auto& p : patterns)
    {
        // The pattern gets its 32 slots first, because the default openings are written to fixed
        // slots up to 24.
        p.ResetTo32();
        SetDefaultPattern (p);
    }

    // Preparing reads Attack by index, so it has to follow the parameters. Until a host gives a
    // rate and block size, 44100 and 512 stand in.
    PrepareInternal (getSampleRate() > 0.0 ? getSampleRate() : 44100.0, getBlockSize() > 0 ? getBlockSize() : 512);
}

GaterProcessor::~GaterProcessor()
{
    StopListeningToParameters();
}

void GaterProcessor::SetDefaultPattern (ChanceSequence& pattern) noexcept
{
    for (float f : { 0.0f, 0.25f, 0.5f, 0.75f })
        pattern.SetStep ((int) (32.0f * f), 1.0f);
}

void GaterProcessor::SetNumOfSteps (int steps) noexcept
{
    if (IsStepCount (steps))
        numOfSteps = steps;
}

bool GaterProcessor::IsStereo() const noexcept
{
    return GetManagedParameter (stereoIndex)->GetValueAsDouble() != 0.0;
}

void GaterProcessor::PrepareInternal (double sampleRate, int blockSize)
{
    // Written as a negated comparison so that a NaN rate is replaced too.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 44100.0;

    setPlayConfigDetails (2, 2, sampleRate, juce::jmax (1, blockSize));
    rate = sampleRate;

    // The envelopes keep their times in milliseconds at the new rate.
    for (auto& e : envelopes)
    {
        e.sampleRate = (double) (int) sampleRate;
        e.SetReleaseTime (e.release->GetValueAsDouble());
    }

    // Attack cannot be negative, so -1 never matches it and FollowAttack works out the times again
    // at the new rate even if Attack has not changed.
    attackMs = -1.0;
    FollowAttack();
    decided = false;

    GetMixParameter()->SetNormalisedValueWithNotification (1.0, ParameterValueObject::notifyAll);
}

void GaterProcessor::FollowAttack() noexcept
{
    const double ms = GetManagedParameter (attackIndex)->GetValueAsDouble();
    if (ms == attackMs)
        return;

    attackMs = ms;
    for (auto& e : envelopes)
    {
        // Nobody is notified of the new value, so the envelope's time is set explicitly on the
        // next line.
        e.attack->SetValue (ms, ParameterValueObject::notifyNobody);
        e.SetAttackTime (ms);
    }
}

void GaterProcessor::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    const auto& info = transport.Read (getPlayHead());
    UpdatePlayHeadInfo (n);
    FollowAttack();

    // Read once, so that an edit from another thread cannot change the count halfway through a
    // block.
    const int steps = numOfSteps.load();
    const int stepsPerBeat = steps / beatsPerCycle;

    float p;
    if (info.isPlaying)
    {
        p = (float) info.ppqPosition;
    }
    else
    {
        // Free-running from the last position; the steps repeat every four beats, so the
        // position is kept within them and never loses its precision.
        p = position + (float) n * (float) ((info.bpm / 60.0) / rate);
        // One block of 512 samples at 120 bpm and 44100 Hz moves the position by about 0.023
        // beats.
        p = std::fmod (p, (float) beatsPerCycle);
    }

    // With 16 steps, a position of 5.3 beats gives 4 x 5.3 = 21.2, so 21, and modulo 16 that is
    // step 5.
    const int step = (int) ((float) stepsPerBeat * p) % steps;
    // The previous position is measured with the present step count, so a changed count does not
    // by itself look like a new step.
    const int previous = (int) ((float) stepsPerBeat * position) % steps;
    const bool stereo = IsStereo();

    // The first block decides its step too, or a pattern's first step would never sound.
    if (step != previous || ! decided)
    {
        decided = true;
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
        {
            auto& pattern = patterns[c];
            // The steps are spread over the pattern's slots: with 32 slots, step 5 of 16 reads
            // slot 10. Multiplying before dividing keeps the integer result exact.
            const int slot = pattern.GetNumSteps() * step / steps;
            if (pattern.Fires (slot))
                envelopes[c].StartAttack();
            else
                envelopes[c].StartRelease();
        }
    }

    position = p;

    const float levelLeft = envelopes[0].Advance (n);
    // With Stereo off, the second envelope stands still and the right channel takes the left
    // level.
    const float levelRight = stereo ? envelopes[1].Advance (n) : levelLeft;

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        const float level = c == 0 ? levelLeft : levelRight;
        const float gain = (float) EffectDecibelsToGain ((1.0f - level) * closedGainDb);
        // The ramp starts at the gain the last block ended with, so the level does not jump
        // between blocks.
        buffer.applyGainRamp (c, 0, n, lastGain[c], gain);
        lastGain[c] = gain;
    }
}

void GaterProcessor::SaveExtraState (juce::ValueTree& state)
{
    const char* names[2] = { EffectXmlNames::leftMatrix, EffectXmlNames::rightMatrix };
    for (int c = 0; c < 2; ++c)
    {
        auto child = state.getOrCreateChildWithName (names[c], nullptr);
        patterns[c].SaveToValueTree (child);
    }
    state.setProperty (EffectXmlNames::numOfSteps, numOfSteps.load(), nullptr);
}

void GaterProcessor::PostLoadState (juce::ValueTree& state)
{
    const char* names[2] = { EffectXmlNames::leftMatrix, EffectXmlNames::rightMatrix };
    for (int c = 0; c < 2; ++c)
        patterns[c].LoadFromValueTree (state.getOrCreateChildWithName (names[c], nullptr));

    // A state without a count keeps the present one, and SetNumOfSteps ignores a saved count other
    // than 8, 16 or 32.
    SetNumOfSteps ((int) state.getProperty (EffectXmlNames::numOfSteps, numOfSteps.load()));
}
