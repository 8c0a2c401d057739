#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Effects
{

/** Reads a buffer at a per-sample speed with linear interpolation: the chorus and flanger read
    their modulated taps from a ring with Read, the sampler voices play a sample with
    ReadOneShot. Up to two channels. It keeps no audio between calls: each read starts from the
    positions its caller passes. (The engine's file resampler of the same name is another
    class.) Any thread, one caller at a time; no allocation. */
class ResamplingReader
{
public:
    static constexpr int channelCount = 2;

    ResamplingReader() noexcept;

    void Reset() noexcept;

    /** For each destination channel j: from startPositions[j], each output sample is the
        source interpolated at the read position, which then moves by speeds[j][k]; the
        position wraps around the source, which is a ring. A source channel j that does not
        exist reads channel 0. */
    void Read (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
               const float* const* speeds, const double* startPositions) noexcept;

    /** As Read with one speed array for all channels and no wrapping: outside the source the
        output is 0, and the neighbour past the last sample is 0. A start of 0 reads source[0]
        first. */
    void ReadOneShot (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                      const float* speed, double startPosition) noexcept;

    /** The fraction of the read position where the last read stopped. */
    double GetFraction() const noexcept    { return fraction; }

private:
    double fraction = 0.0;
};

} // namespace Effects
