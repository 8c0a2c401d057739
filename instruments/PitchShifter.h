#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace RubberBand
{
class RubberBandStretcher;
}

/** Shifts the pitch of audio in memory by a factor (0.25 .. 4) while keeping its length, for the
    drum pads' time-stretched layers: our own small layer over Rubber Band in offline mode (the
    whole region is studied, then processed), fed in blocks of 1024 frames. Offline processing
    keeps the output aligned with the source: its first frame is the source's first, and a
    transient stays within a couple of milliseconds of its place.

    One thread at a time (the drum render thread, or a layer's constructor). */
class PitchShifter
{
public:
    static constexpr int blockSize = 1024;

    PitchShifter (int numChannels, double sampleRate);
    ~PitchShifter();

    /** Null when the stretcher cannot be made (the layer then resamples instead). */
    static std::unique_ptr<PitchShifter> Create (int numChannels, double sampleRate);

    void Reset();

    /** Writes n frames into destination (channels 0 and 1): the n source frames from sourceStart
        (silence past its end) shifted by pitchFactor. Between blocks it stops, returning false,
        when the thread is asked to exit or stop is set. */
    bool Render (const juce::AudioBuffer<float>& source, int sourceStart, juce::AudioBuffer<float>& destination, int n,
                 double pitchFactor, juce::Thread* thread, const std::atomic<bool>* stop = nullptr);

private:
    void FillInput (const juce::AudioBuffer<float>& source, juce::int64 from, int frames);
    int Drain (juce::AudioBuffer<float>& destination, int written, int n);

    const int numChannels;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    juce::AudioBuffer<float> inputScratch, outputScratch;

    JUCE_DECLARE_NON_COPYABLE (PitchShifter)
};
