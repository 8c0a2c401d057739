/*
 * Scales arriving particle chains by the block's gain curve and merges them into the one chain a
 * jack holds until it is taken. The first Put latches the curve, from the previous gain to volume
 * times gain, so a setter called later in the block acts on the next one. Take hands the chain out
 * and makes the curve's target the next start; a Put after it opens a new curve.
 */
#include "engine/AudioJack.h"

#include "app/AudioHelpers.h"
#include "app/EngineGlobals.h"
#include "engine/Particles.h"

#include <cmath>

namespace
{
bool nearlyEqual (double a, double b) noexcept
{
    return std::abs (a - b) < 1e-16;
}
}

AudioJack::~AudioJack()
{
    ReleaseParticle (waiting.exchange (nullptr));
}

void AudioJack::SetCrossfade (double position) noexcept
{
    crossfadePosition = position;
    crossfadeOn = true;
}

double AudioJack::GetPreviousGain() const
{
    const juce::ScopedLock sl (lock);
    return previousGain;
}

void AudioJack::ApplyCurve (AudioParticle& particle)
{
    const auto target = curveTarget;
    if (nearlyEqual (target, 1.0))
        return;

    auto& buffer = particle.GetBuffer();
    const auto length = buffer.getNumSamples();
    const auto start = (float) curveStart;
    const auto end = (float) target;

    if (nearlyEqual (target, curveStart))
    {
        buffer.applyGain (0, 0, length, end);
    }
    else
    {
        // Each sample's gain from its index, not summed step by step: an automated gain ramps
        // every block, and summing drifts by far more than a float's precision over a block.
        const int rampLength = curveRampEnd > 0 && curveRampEnd <= length ? curveRampEnd : length;
        // With a ramp end of 128 in a buffer of 512, samples 0 to 127 ramp and the other 384 get
        // the target gain. A ramp end of 0 or past the buffer ramps over all of it.
        ApplyStartGainRamp (juce::AudioSourceChannelInfo (&buffer, 0, length), start, end, rampLength);
        if (rampLength < length)
            buffer.applyGain (0, rampLength, length - rampLength, end);
    }

    // Later pieces of a chain come after the ramp.
    auto* pool = particle.GetPool();
    // The pool's size bounds the walk, so a chain linked into a loop cannot hold the thread.
    int steps = 0;
    for (auto* next = pool != nullptr ? AsAudioParticle (pool->GetNextParticle (&particle)) : nullptr;
         next != nullptr && steps++ < pool->GetSize();
         next = AsAudioParticle (pool->GetNextParticle (next)))
    {
        next->GetBuffer().applyGain (end);
    }
}

// Position 1 keeps the held particle alone, 0 the arriving one. Both ramp from the last position
// used: going from 1.0 to 0.25, the held one falls from 1 to 0.25 while the arriving one rises
// from 0 to 0.75.
void AudioJack::Crossfade (AudioParticle& held, AudioParticle& arriving)
{
    const auto position = crossfadePosition.load();
    const auto a = juce::jlimit (0.0, 1.0, position);
    const auto b = juce::jlimit (0.0, 1.0, 1.0 - position);

    auto& h = held.GetBuffer();
    auto& r = arriving.GetBuffer();
    h.applyGainRamp (0, 0, h.getNumSamples(), (float) previousCrossfade, (float) a);
    r.applyGainRamp (0, 0, r.getNumSamples(), (float) (1.0 - previousCrossfade), (float) b);
    previousCrossfade = a;
}

void AudioJack::Put (AudioParticle* particle)
{
    if (particle == nullptr)
        return;

    const juce::ScopedLock sl (lock);

    if (! curveLatched)
    {
        curveStart = previousGain;
        curveTarget = volume * gain;
        curveRampEnd = rampEnd;
        curveLatched = true;
    }

    // Scaled before mixing: the held chain already carries the curve, and scaling the sum would
    // apply it twice.
    ApplyCurve (*particle);

    if (auto* held = waiting.load())
    {
        if (crossfadeOn)
            Crossfade (*held, *particle);
        held->MixIn (particle, true);
    }
    else
    {
        waiting.store (particle, std::memory_order_release);
    }
}

AudioParticle* AudioJack::Take()
{
    const juce::ScopedLock sl (lock);
    auto* p = waiting.exchange (nullptr);
    if (p != nullptr)
        KeepLevel (p->GetLevel());

    if (curveLatched)
    {
        // The gain really reached, not the setters' current values, so a change made since the
        // latch still ramps. Without a Put nothing is committed, and the ramp waits for the next
        // particle.
        previousGain = curveTarget;
        rampEnd = 0;
        curveLatched = false;
    }
    return p;
}

double AudioJack::GetLevel() const
{
    auto* p = waiting.load (std::memory_order_acquire);
    return p != nullptr ? p->GetLevel() : GetKeptLevel();
}

void AudioJack::SetGainRampEnd (int end)
{
    const juce::ScopedLock sl (lock);
    const auto limit = rampEnd > 0 ? rampEnd : GetEngineBlockSize();
    rampEnd = juce::jlimit (0, juce::jmax (0, limit), end);
    if (rampEnd == 0)
    {
        // Start and target now agree, so the next latched curve is flat unless a setter runs
        // first.
        previousGain = gain * volume;
        rampEnd = 0;
    }
}

void AudioJack::CommitGain()
{
    const juce::ScopedLock sl (lock);
    previousGain = gain * volume;
    rampEnd = 0;
}

void AudioJack::CollectPeaks (int samplesPerPeak, std::vector<AudioParticle::Peak>& peaks,
                              AudioParticle::Peak& carried, int& carriedCount)
{
    const juce::ScopedLock sl (lock);
    if (auto* held = waiting.load())
    {
        held->AppendPeaks (samplesPerPeak, peaks, carried, carriedCount);
    }
    else
    {
        // A partly gathered peak is dropped, or it would merge with samples from after the gap.
        carried = { 0.0f, 0.0f };
        carriedCount = 0;
    }
}
