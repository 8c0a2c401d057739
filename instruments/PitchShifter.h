#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace RubberBand
{
class RubberBandStretcher;
}

/** Shifts the pitch of audio in memory by a factor (0.25 .. 4) while keeping its length, for the
    drum pads' time-stretched layers: our own small layer over Rubber Band in real-time mode, fed
    block by block. The start pad and start delay of the stretcher are taken care of, so the
    first output frame lines up with the first source frame.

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

    /** The most input frames one block of output asks for, over the factors 0.25 .. 4. */
    int GetMaxInputFrames() const noexcept { return maxInputFrames; }

    /** Writes n frames into destination (channels 0 and 1): the source from sourceStart (silence
        past its end) shifted by pitchFactor. Between blocks it stops, returning false, when the
        thread is asked to exit. */
    bool Render (const juce::AudioBuffer<float>& source, int sourceStart, juce::AudioBuffer<float>& destination, int n,
                 double pitchFactor, juce::Thread* thread);

private:
    void Feed (const juce::AudioBuffer<float>& source, juce::int64 from, int frames, bool silent);

    const int numChannels;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    juce::AudioBuffer<float> inputScratch, outputScratch;
    int maxInputFrames = blockSize;

    JUCE_DECLARE_NON_COPYABLE (PitchShifter)
};
