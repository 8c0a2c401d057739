#pragma once

// STAND-IN for the audio engine's TrackAnalyzer until the engine lands: a plain energy onset
// detector over a buffer (a block whose energy jumps well above the one before counts as a
// beat), giving the beat records that beat detection copies.

#include <juce_audio_basics/juce_audio_basics.h>

class TrackAnalyzer
{
public:
    struct Beat
    {
        juce::int32 offset = 0;
        float strength = 0.0f;
        juce::uint8 bands[3] {};
    };

    explicit TrackAnalyzer (const juce::AudioBuffer<float>& audio);

    /** Runs to completion on the calling thread. */
    void Run();

    juce::CriticalSection& GetLock() const noexcept { return lock; }
    /** Read under GetLock(). */
    const juce::Array<Beat>& GetBeats() const noexcept { return beats; }

private:
    const juce::AudioBuffer<float>& audio;
    juce::Array<Beat> beats;
    mutable juce::CriticalSection lock;
};
