/*
 * Sweeps a target parameter around a centre with a low-frequency wave. Process follows the
 * transport, moves the wave, adds it to the centre and writes the result to the target. The centre
 * is held apart from the target's value, which Process keeps overwriting, and is stored as a
 * position after ApplySkew, so that the swing is even there. Speed changes arrive through
 * AsynchronousValueChanged, tempo changes are noticed in Process, and both end in UpdateRate.
 */
#include "effects/ParameterAutomator.h"

#include "app/EngineGlobals.h"
#include "app/NumericHelpers.h"
#include "effects/EffectXmlNames.h"
#include "effects/ModulationConstants.h"
#include "platform/Threading.h"
#include "plugins/ParameterXmlNames.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
const juce::Identifier automatorId (ParameterXmlNames::automator);
const juce::Identifier enabledId (EffectXmlNames::enabled);

// Position changes below this are rounding of the range's single-precision bounds.
constexpr double unchangedPosition = 1.0e-9;
} // namespace

ParameterAutomator::ParameterAutomator (ParameterValueObject& targetToUse)
    : target (targetToUse), depth (new ParameterValueObject ("Depth")), speed (new ParameterValueObject ("Speed"))
{
    depth->SetRange (0.0, 100.0);
    depth->SetUnits ("%");
    depth->SetValue (0, ParameterValueObject::notifyNobody);

    speed->SetRange ((double) 0.1f, 30.0);
    speed->SetUnits ("Hz");
    speed->SetValue (1, ParameterValueObject::notifyNobody);

    generator.SetWaveType (WaveGenerator::sine);
    generator.SetCornerMode (false);

    // Starts from where the target stands, so that the first sweep is centred on its present
    // setting.
    centre = PresentPosition();

    const juce::ScopedLock sl (lock);
    depth->AddAsynchronousListener (this);
    speed->AddAsynchronousListener (this);
}

ParameterAutomator::~ParameterAutomator()
{
    // AsynchronousValueChanged holds the same lock, so a callback running on another thread
    // finishes before the listener is detached.
    const juce::ScopedLock sl (lock);
    depth->RemoveAsynchronousListener (this);
    speed->RemoveAsynchronousListener (this);
    ClearAsynchronousListenerReferences();
}

float ParameterAutomator::PresentPosition() const noexcept
{
    return target.ApplySkew ((float) target.GetNormalisedValue());
}

void ParameterAutomator::SetEnabled (bool on)
{
    if (on == enabled.load())
        return;

    if (on)
    {
        // Stored before enabled turns true, so a thread that sees the automation on also finds the
        // centre that belongs to it.
        centre = PresentPosition();
        enabled = true;
        UpdateRate();
    }
    else
    {
        enabled = false;
        // Puts the target back on its centre, removing the offset the wave last left on it.
        target.SetNormalisedValueWithNotification (target.RemoveSkew (centre.load()), ParameterValueObject::notifyAll);
    }
}

void ParameterAutomator::SetCentre (double v) noexcept
{
    // Compared as positions: a value equal to the old position, not to its value, is a move.
    const float position = target.ApplySkew ((float) v);
    if (position != centre.load())
        centre = position;
}

void ParameterAutomator::SetDepth (float depthPercent)
{
    depth->SetValue (depthPercent, ParameterValueObject::notifyAll);
}

void ParameterAutomator::SetSpeed (float newSpeed)
{
    // The notification leads to AsynchronousValueChanged, which recomputes the generator's
    // increment.
    speed->SetValue (newSpeed, ParameterValueObject::notifyAll);
}

juce::String ParameterAutomator::GetDisplayName() const
{
    return target.GetDisplayName();
}

void ParameterAutomator::UpdateRate() noexcept
{
    // Units are text under the parameter's lock: read them where waiting is allowed.
    if (! IsAudioThread())
        speedInMeasures = speed->GetUnits() == "meas";

    const double s = speed->GetValueAsDouble();
    double rate = s;

    if (speedInMeasures.load())
    {
        int numerator = 0, denominator = 0;
        GetTimeSignature (numerator, denominator);
        // At 90 BPM with a numerator of 3 and a speed of 1 measure, 90 / 180 / 1 gives 0.5 Hz, one
        // cycle per two-second bar. A numerator or speed of 0 stops the wave.
        rate = numerator > 0 && s > 0.0 ? GetTempo() / (numerator * 60.0) / s : 0.0;
    }

    const double sampleRate = GetEngineSampleRate();
    const double increment = sampleRate > 0.0 ? (1.0 / sampleRate) * rate * 2.0 * ModulationConstants::pi * generator.GetPitchCenterOffset()
                                              : 0.0;
    // A value that is not finite would spoil the phase for good, so the wave is stopped instead.
    generator.SetPhaseIncrement (std::isfinite (increment) ? increment : 0.0);
}

void ParameterAutomator::Process (int numSamples, juce::AudioPlayHead* playHead) noexcept
{
    const auto& position = transport.Read (playHead);
    // UpdateRate runs before the increment is read below, so the jump is measured at the new
    // tempo.
    if (position.bpm != lastBpm)
    {
        UpdateRate();
        lastBpm = position.bpm;
    }

    int advance = numSamples;
    if (position.isPlaying)
    {
        // Every block starts where the song's position puts the wave, reached by a bounded
        // forward jump. Without an increment there is nowhere to jump to.
        const double increment = generator.GetPhaseIncrement();
        const double current = std::fmod (generator.GetPhase(), ModulationConstants::cycle);
        generator.SetPhaseAngle (generator.GetPhaseAngleTarget());
        // While playing, the jump to the song's position replaces the advance by the block's
        // length; with no increment the wave stays where it is.
        advance = 0;

        if (increment > 0.0)
        {
            // The song's position in samples: at 120 BPM and 48 kHz, 4 quarters are 96000 samples.
            const double songSamples = 60.0 * GetEngineSampleRate() / position.bpm * position.ppqPosition;
            const double songPhase = PositiveModulo (songSamples * increment + generator.GetPhaseAngleTarget(), ModulationConstants::cycle);
            double d = songPhase - current;
            // The move has to be forward: from a phase of 6.0 to a song phase of 0.5, -5.5 becomes
            // 0.78318, which is 783 samples at an increment of 0.001.
            if (d < 0.0)
                d += ModulationConstants::cycle;
            const double jump = juce::jmin ((double) maximumJump, d / increment);
            advance = std::isfinite (jump) && jump > 0.0 ? (int) jump : 0;
        }
    }

    generator.Advance (advance);

    // Halved so that full depth spans the whole range from a centre of 0.5: a normalised depth of
    // 0.5 there sweeps from 0.25 to 0.75.
    const double w = generator.WaveValue (generator.GetPhase()) * 0.5;
    // Near an edge the wave is cut flat: a centre of 0.9 at full depth would peak at 1.4 and is
    // held at 1.
    const double p = juce::jlimit (0.0, 1.0, (double) centre.load() + depth->GetNormalisedValue() * w);
    const double v = target.RemoveSkew ((float) p);

    // With no depth or a stopped wave the target is not written again at every block.
    if (std::abs (v - target.GetNormalisedValue()) > unchangedPosition)
        target.SetNormalisedValue (v);
}

void ParameterAutomator::AsynchronousValueChanged (ParameterValueObject* parameter)
{
    TB_ASSERT_MESSAGE_THREAD;
    const juce::ScopedLock sl (lock);
    // A change of Depth needs nothing here, because Process reads it on each call.
    if (parameter != nullptr && parameter->HasSameIdentifier (speed.get()))
        UpdateRate();
}

void ParameterAutomator::SaveState (juce::ValueTree& automatorTree) const
{
    auto inner = automatorTree.getChildWithName (automatorId);
    // An existing child is reused, so saving twice into one tree does not leave two.
    if (! inner.isValid())
    {
        inner = juce::ValueTree (automatorId);
        automatorTree.appendChild (inner, nullptr);
    }

    depth->SaveToValueTree (inner);
    speed->SaveToValueTree (inner);
    generator.SaveState (inner);
    inner.setProperty (enabledId, enabled.load(), nullptr);
}

void ParameterAutomator::LoadState (juce::ValueTree& automatorTree)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto inner = automatorTree.getChildWithName (automatorId);
    if (! inner.isValid())
    {
        inner = juce::ValueTree (automatorId);
        automatorTree.appendChild (inner, nullptr);
    }

    const bool on = inner.getProperty (enabledId, false);
    depth->LoadFromValueTree (inner);
    speed->LoadFromValueTree (inner);
    // The centre is not stored in the tree but taken from the target, so the target's own value
    // has to be restored before this runs.
    centre = PresentPosition();
    generator.LoadState (inner);

    SetEnabled (on);
    // SetEnabled returns early when the state is unchanged, so the loaded speed is applied here in
    // every case.
    UpdateRate();
    sendChangeMessage();
}
