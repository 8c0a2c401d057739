/*
 * Turns four listened-to parameters into per-sample rates and steps a level through attack, decay,
 * sustain and release with them. A parameter change arrives in SynchronousValueChanged, which
 * stores a new rate through one of the Set methods; Step reads the rates while the owner runs
 * RenderEnvelope or Advance. The three stage flags are tested in the order attacking, releasing,
 * decaying, so an earlier one wins when two are set. Both stepping calls go through BeginCall
 * first, which is where a finished envelope becomes inactive.
 */
#include "instruments/ADSR_Generator.h"

#include <algorithm>
#include <cmath>

namespace
{
ParameterValueObject::Ptr MakeParameter (const char* name, const char* units, float maximum, double skew, double value)
{
    ParameterValueObject::Ptr p (new ParameterValueObject (name));
    p->SetUnits (units);
    p->SetRange (0.0, maximum);
    p->SetSkew (skew);
    p->SetValue (value, ParameterValueObject::notifyAll);
    return p;
}

// Keeps RateFor from dividing by zero when a time is set to 0 ms.
constexpr double shortestTimeMs = 0.1;
} // namespace

ADSR_Generator::ADSR_Generator()
    : attack (MakeParameter ("Attack", "ms", 5000.0f, 0.3, 1.0)),
      decay (MakeParameter ("Decay", "ms", 5000.0f, 0.3, 1.0)),
      sustain (MakeParameter ("Sustain", "%", 1.0f, 1.0, 0.5)),
      release (MakeParameter ("Release", "ms", 5000.0f, 0.3, 100.0))
{
    // The listeners are attached further down, so the first rates have to be computed by hand
    // here.
    SetAttackTime (attack->GetValueAsDouble());
    SetDecayTime (decay->GetValueAsDouble());
    sustain->SetValue (sustain->GetValue(), 1);
    SetReleaseTime (release->GetValueAsDouble());

    for (auto* p : { attack.get(), decay.get(), sustain.get(), release.get() })
        p->AddSynchronousListener (this);
}

ADSR_Generator::~ADSR_Generator()
{
    // Taking the lock waits for a callback that is already inside it. One that gets the lock
    // afterwards finds attack null and returns without touching the released parameters.
    ClearSynchronousListenerReferences();
    const juce::ScopedLock sl (lock);
    for (auto* p : { attack.get(), decay.get(), sustain.get(), release.get() })
        p->RemoveSynchronousListener (this);

    attack = decay = sustain = release = nullptr;
}

double ADSR_Generator::RateFor (double ms) const noexcept
{
    // The step per sample that covers the full scale 0..1 in the given time: 100 ms at 44100 Hz is
    // 4410 samples, so about 0.000227.
    return (1000.0 / sampleRate.load()) / std::max (shortestTimeMs, ms);
}

void ADSR_Generator::SetAttackTime (double ms) noexcept
{
    attackIncrement.store (RateFor (ms));
}

void ADSR_Generator::SetDecayTime (double ms) noexcept
{
    // The decay falls from 1 to S in the decay time.
    decayDecrement.store (RateFor (ms) * (1.0 - sustain->GetValueAsDouble()));
}

void ADSR_Generator::SetReleaseTime (double ms) noexcept
{
    // A full-scale fall over the release time: from level L the release lasts L x the time.
    releaseDecrement.store (RateFor (ms));
}

// The level is left alone, so a note struck again during its release climbs from where it is
// instead of dropping to silence.
void ADSR_Generator::StartAttack() noexcept
{
    attacking = true;
    releasing = false;
    decaying = false;
    active = true;
}

void ADSR_Generator::StartRelease() noexcept
{
    attacking = false;
    releasing = true;
    decaying = false;
}

void ADSR_Generator::Stop() noexcept
{
    level = 0.0;
    attacking = releasing = decaying = active = false;
}

// Called once per block and not per step, so the block in which the release reaches 0 still counts
// as active. Testing attacking keeps a note that has just started from level 0 from being ended
// before its first step.
void ADSR_Generator::BeginCall() noexcept
{
    // The release that reached 0 in the previous call ends the envelope now.
    if (level == 0.0 && ! attacking)
        active = false;
}

void ADSR_Generator::Step (Caller caller, double sustainLevel) noexcept
{
    if (attacking)
    {
        // An attack from silence begins at 0.005. Once the level has reached 0.99, the next step
        // sets it to exactly 1 and hands over to the decay.
        if (level < 0.005)
            level = 0.005;
        else if (level >= 0.99)
        {
            level = 1.0;
            attacking = false;
            decaying = true;
        }
        else
            level += attackIncrement.load (std::memory_order_relaxed);
    }
    else if (releasing)
    {
        if (level >= 0.0005)
            level -= releaseDecrement.load (std::memory_order_relaxed);
        else
        {
            // Exactly 0 is needed, because BeginCall compares the level with 0.0 to end the
            // envelope.
            level = 0.0;
            releasing = false;
            decaying = false;
        }
    }
    else if (decaying)
    {
        if (sustainEnabled)
        {
            level -= decayDecrement.load (std::memory_order_relaxed);
            // Snaps to the sustain level when within 0.001 of it or already below. With sustain at
            // 1 the first decay step ends the stage, even if the decrement is 0.
            if (level - sustainLevel <= 0.001)
            {
                decaying = false;
                level = sustainLevel;
            }
        }
        else if (caller == Caller::render || ! holdAtPeak)
        {
            // Without a sustain stage the peak leads straight into the release. An Advance caller
            // with holdAtPeak set skips this and stays in the decay stage at level 1.
            releasing = true;
        }
    }
}

void ADSR_Generator::RenderEnvelope (std::vector<float>& out, int n)
{
    n = std::max (0, n);
    out.resize ((size_t) n);
    BeginCall();

    // The sustain parameter takes its own lock: it is read once per call, not per sample.
    const double s = sustain->GetValueAsDouble();
    for (int i = 0; i < n; ++i)
    {
        Step (Caller::render, s);
        out[(size_t) i] = (float) level;
    }
}

float ADSR_Generator::Advance (int n) noexcept
{
    // Runs before the test of n, so an empty block can still end a finished envelope.
    BeginCall();
    if (n <= 0)
        return 0.0f;

    const double s = sustain->GetValueAsDouble();
    for (int i = 0; i < n; ++i)
        Step (Caller::advance, s);

    return (float) level;
}

void ADSR_Generator::LoadParameters (const juce::ValueTree& source)
{
    auto tree = source;   // a handle on the same tree: the parameters may add their children
    for (auto* p : { attack.get(), decay.get(), sustain.get(), release.get() })
        p->LoadFromValueTree (tree);
}

void ADSR_Generator::SaveParameters (juce::ValueTree& tree) const
{
    for (auto* p : { attack.get(), decay.get(), sustain.get(), release.get() })
        p->SaveToValueTree (tree);
}

void ADSR_Generator::SynchronousValueChanged (ParameterValueObject* parameter)
{
    const juce::ScopedLock sl (lock);
    // A sample rate of 0 would make RateFor divide by zero; a null attack means the destructor has
    // already let the parameters go.
    if (sampleRate.load() == 0.0 || attack == nullptr)
        return;

    if (parameter->HasSameIdentifier (attack.get()))
        SetAttackTime (attack->GetValueAsDouble());
    else if (parameter->HasSameIdentifier (decay.get()))
        SetDecayTime (decay->GetValueAsDouble());
    else if (parameter->HasSameIdentifier (release.get()))
        SetReleaseTime (release->GetValueAsDouble());
}

// The ends map exactly: x = 0 is 20 Hz, log10(10) = 1, giving 0; x = 1 is 20 kHz, log10(10000) =
// 4, giving 1. The linear middle, x = 0.5 or 10010 Hz, lands at about 0.9.
double NormalisedToLogPosition (double x) noexcept
{
    return (std::log10 ((x * 19980.0 + 20.0) * 0.5) - 1.0) / 3.0;
}
