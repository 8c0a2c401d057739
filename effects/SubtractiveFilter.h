#pragma once

#include "dsp/Filter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** A one-channel fourth-order Butterworth low cut (kind 0, high-pass) or high cut (kind 1,
    low-pass), set as a position 0..1 on the exponential scale 2^(9x + 5) Hz (32 Hz to
    16384 Hz) or directly in Hz, gliding over 64 samples. The cutoff in use is held within
    50 Hz .. half the engine's sample rate. At the open end of the scale (a high-pass at 0, a
    low-pass at 1) it is inactive and passes audio untouched; moving into the active range
    starts from a clear state.

    Any thread: every operation takes the filter's lock, which processing holds for one
    channel's block; parameter changes under it only recompute coefficients. No allocation
    after construction. (The engine's particles are handed in through their sample buffers.) */
class SubtractiveFilter
{
public:
    enum Kind
    {
        highPass = 0,
        lowPass = 1
    };

    static constexpr int transitionSamples = 64;
    static constexpr double minimumFrequency = 50.0;

    /** For a kind other than 0 or 1 no design is made and every operation does nothing. */
    explicit SubtractiveFilter (int kind);
    virtual ~SubtractiveFilter();

    static double PositionToFrequency (double position) noexcept;

    bool IsActive() const noexcept;
    int GetKind() const noexcept          { return kind; }

    void SetPosition (double position) noexcept;
    double GetPosition() const noexcept;

    /** Sets the cutoff in Hz; the stored position becomes (log2 f - 1) / log2 (engine rate). */
    void SetFrequency (double hz) noexcept;
    double GetFrequency() const noexcept;

    void SetSampleRate (double sampleRate) noexcept;
    void Reset() noexcept;

    /** Filters n samples in place when active, at the engine's current sample rate. */
    void ProcessSamples (float* samples, int n) noexcept;

    /** Marks the buffer not clear and filters its first channel. */
    void ProcessBuffer (juce::AudioBuffer<float>& buffer) noexcept;

    /** The design in use, for responses; null for an unknown kind. Read it under no other
        thread's changes. */
    const Dsp::Filter* GetDesign() const noexcept    { return design.get(); }

private:
    bool IsActiveLocked() const noexcept;
    void ApplyFrequency (double hz) noexcept;

    juce::CriticalSection lock;
    std::unique_ptr<Dsp::Filter> design;
    const int kind;
    int sampleRateIndex = -1, frequencyIndex = -1;
    double frequency = minimumFrequency;
    double position = 0.0;
    double order = 4.0;

    JUCE_DECLARE_NON_COPYABLE (SubtractiveFilter)
};
