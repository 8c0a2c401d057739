#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Tells a processor whether its audio has been silent long enough that it may rest: silent
    until a sample exceeds the threshold (1e-4; equal counts as silence), then open until
    timeoutMs (1000 ms) worth of samples have passed after the last such sample. Time is
    counted in samples, so offline renders behave as live ones.

    Typical use: skip the block when HasSignal(input) is false, otherwise process it and call
    Process(output). Used by one audio thread at a time; no lock, no allocation. */
class SilenceDetector
{
public:
    /** Starts silent, at the engine's current sample rate. */
    SilenceDetector() noexcept;

    void SetSampleRate (double sampleRate) noexcept;

    /** Looks for signal in the buffer; a buffer flagged clear has none. Found signal opens the
        detector from the last loud sample of the block on. */
    void Scan (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Signal now, at the start of the block being handled. */
    void MarkSignal() noexcept;

    /** Scan, then whether the detector is open. */
    bool HasSignal (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Scan, count the block's samples, then CheckTimeout. Call once per block. */
    void Process (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Closes the detector once the time-out has passed since the last signal. */
    void CheckTimeout() noexcept;

    bool IsSilent() const noexcept                { return silent; }
    float GetThreshold() const noexcept           { return threshold; }
    juce::uint32 GetTimeoutMs() const noexcept    { return timeoutMs; }

private:
    juce::int64 TimeoutSamples() const noexcept;

    bool silent = true;
    float threshold = 0.0001f;
    juce::uint32 timeoutMs = 1000;
    double sampleRate;
    juce::int64 clock = 0;            // samples counted by Process, at the start of the current block
    juce::int64 lastSignalEnd = 0;    // the sample after the last loud one, on the same clock
};
