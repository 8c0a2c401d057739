#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The reverb's tank: per channel eight damped feedback combs in parallel, then four all-passes
    in series, tuned for the rate, with the parameters' glides of juce::Reverb. It computes what
    juce::Reverb computes, sample for sample and in the same float operations, for less: the
    lines advance together under one offset and slide back to their start when it reaches the
    end of their spare room (no index wraps per sample), four combs run side by side in SSE
    lanes, the all-passes run over stretches no longer than their delay (so a stretch never
    reads what it writes), and the glides are only stepped while they move.

    Threads: the owner's processing; SetSampleRate allocates, the rest does not. */
class ReverbCore
{
public:
    ReverbCore();

    void SetParameters (const juce::Reverb::Parameters& p) noexcept;
    void SetSampleRate (double sampleRate);
    void Reset() noexcept;

    void ProcessStereo (float* left, float* right, int n) noexcept;

    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;

private:
    /** A delay of `delay` samples in the shared memory: the sample read at offset o was written
        at o + delay. */
    struct Line
    {
        float* data = nullptr;
        int delay = 1;

        const float* Read (int offset) const noexcept  { return data + offset; }
        float* Write (int offset) const noexcept       { return data + offset + delay; }
    };

    void Slide() noexcept;
    void RunCombs (const float* input, float* outL, float* outR, int n, bool gliding) noexcept;
    void RunAllPasses (float* outL, float* outR, int n) noexcept;

    // The lines' spare room: every this many samples they slide back.
    static constexpr int room = 1024;
    // The longest stretch processed at once (the scratch below).
    static constexpr int stretch = 256;

    std::vector<float> memory;
    Line combs[2][numCombs], allPasses[2][numAllPasses];
    float last[2][numCombs] {};
    int offset = 0;
    int shortestAllPass = 1;

    float gain = 0.015f;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    // Per-sample glide values for a stretch while a glide moves.
    float dampingSteps[stretch], feedbackSteps[stretch];

    JUCE_DECLARE_NON_COPYABLE (ReverbCore)
};
