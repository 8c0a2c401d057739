#pragma once

#include "engine/AudioParticle.h"
#include "engine/VUJack.h"

#include <atomic>
#include <utility>
#include <vector>

/** Holds at most one audio particle chain between the object that puts it and the one that
    takes it in a block, mixing what several objects put, and applies its gain, volume and
    balance with a ramp when they change.

    Every particle handed over in a block is scaled once by that block's gain curve (from the
    gain reached at the end of the previous block to the current target, over the ramp end), so
    the taken particle is the curve times the sum of what arrived; the curve is committed when
    the particle is taken.

    Threads: Put and Take run on the audio thread (or a render job) under the jack lock; the
    gain, volume and crossfade setters may be called from any thread without the lock. */
class AudioJack : public VUJack
{
public:
    AudioJack() = default;
    ~AudioJack() override;

    /** Hand-over: the particle becomes the held one, or is mixed into it (and released). */
    void Put (AudioParticle* particle);

    /** The held particle, forgotten by the jack; null when none. Commits the block's gain. */
    AudioParticle* Take();

    /** The held particle without the lock and without taking it. */
    AudioParticle* Peek() const noexcept { return waiting.load (std::memory_order_acquire); }

    /** The level of the waiting particle; when nothing waits, the largest level this jack
        handed on in the engine's last block (0 when none), so that a meter read between blocks
        sees the last block and not an empty jack. */
    double GetLevel() const override;

    void SetGain (double g) noexcept           { gain = g; }
    double GetGain() const noexcept            { return gain; }
    void SetVolume (double v) noexcept         { volume = v; }
    double GetVolume() const noexcept          { return volume; }
    void SetCrossfade (double position) noexcept;
    double GetPreviousGain() const;

    /** The ramp of the next hand-over ends at this sample (clamped to 0 .. the current ramp end
        when above 0, else the engine block size); 0 commits the gain at once. */
    void SetGainRampEnd (int end);

    /** The previous gain becomes gain x volume; the ramp end returns to 0. */
    void CommitGain();

    void CollectPeaks (int samplesPerPeak, std::vector<AudioParticle::Peak>& peaks, AudioParticle::Peak& carried,
                       int& carriedCount);

private:
    void ApplyCurve (AudioParticle& particle);
    void Crossfade (AudioParticle& held, AudioParticle& arriving);

    mutable juce::CriticalSection lock;     // guards the hand-over and everything not atomic
    std::atomic<AudioParticle*> waiting { nullptr };   // written under the lock; Peek reads it without
    std::atomic<double> gain { 1.0 };
    double previousGain = 1.0;
    std::atomic<double> volume { 1.0 };
    std::atomic<bool> crossfadeOn { false };
    std::atomic<double> crossfadePosition { 1.0 };
    double previousCrossfade = 1.0;
    int rampEnd = 0;

    // The curve of the block in progress, latched at its first hand-over.
    bool curveLatched = false;
    double curveStart = 1.0, curveTarget = 1.0;
    int curveRampEnd = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioJack)
};
