#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace RubberBand
{
class RubberBandStretcher;
}

/** A pitch-preserving time stretcher (on Rubber Band, in real-time mode) in the shape the
    players use it: the caller asks how many input frames the next output step needs, reads that
    many, and has them processed into exactly that step's output frames. The stretch factor is
    output length / input length; the pitch factor multiplies every frequency.

    Its output lines up with its input: the stretcher's own start delay is fed and dropped when
    it is reset, and the first step asks for the input the stretcher holds back besides. Input
    given beyond a step's need waits inside for the next step, so asking generously never loses
    audio; a step that still falls short is silent where it has no output.

    One thread at a time (the owner's); nothing allocates after Create. */
class TimeStretcher
{
public:
    ~TimeStretcher();

    /** Null for channel counts outside 1..2, sizes or rates that are not positive, or when the
        stretcher cannot be made. Mode 0 is the only mode. */
    static std::unique_ptr<TimeStretcher> Create (int framesPerBlock, int numChannels, double sampleRate, int mode);

    /** The most input frames GetInputFramesNeeded can ask for one block, for stretch factors
        between the two given. */
    int GetMaxInputFramesNeeded (float minStretch, float maxStretch) const noexcept;

    /** Input frames to give the next ProcessData so that it can produce outputFrames. The first
        step after a reset also asks for what the stretcher holds back before its first output. */
    int GetInputFramesNeeded (int outputFrames);

    void SetStretchPitchFactor (float stretch, float pitch);

    /** Forgets everything it was given; the next output starts with the next input. */
    void Reset();

    /** Takes inputFrames (at most GetMaxInputFramesNeeded) and writes outputFrames (at most a
        block) to each output channel. */
    void ProcessData (const float* const* input, int inputFrames, float* const* output, int outputFrames);

    int GetNumChannels() const noexcept { return numChannels; }

private:
    TimeStretcher (int framesPerBlock, int numChannels, double sampleRate);
    void Prime();
    int WarmUpFor (float stretch) const noexcept;
    void Pull();
    void Feed (const float* const* input, int frames);

    const int blockSize;
    const int numChannels;
    const double rate;
    float stretchFactor = 1.0f, pitchFactor = 1.0f;
    int maxInput = 0;
    bool primed = false;
    bool started = false;   // a step ran since the reset
    int toDrop = 0;         // start delay still to drop from the output
    int warmUp = 0;         // input the stretcher holds back before its first output
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    juce::AudioBuffer<float> pending;   // input given but not yet passed on
    int pendingCount = 0;
    juce::AudioBuffer<float> ready;     // output waiting for its step
    int readyCount = 0;
    juce::AudioBuffer<float> scratch;
    const float* feedPointers[2] {};
    float* pullPointers[2] {};

    JUCE_DECLARE_NON_COPYABLE (TimeStretcher)
};
