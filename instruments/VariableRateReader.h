#pragma once

#include "effects/ResamplingReader.h"

/** Reads a source buffer into a destination at a per-sample rate with linear interpolation: a
    sampler voice plays its region through it. It is the effects' variable-speed reader used
    one-shot: the first output is source[start] (a start of 0 reads frame 0), outside the
    source the output is 0 and the position stays, and every channel uses the same rates.
    Audio thread; no allocation. */
class VariableRateReader
{
public:
    explicit VariableRateReader (int numChannels = 2) noexcept;

    /** For each destination sample j: the source at position p (from startPosition), then p
        moves by rates[j]. rates holds one value per destination sample. */
    void ReadLinear (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, const float* rates,
                     double startPosition) noexcept;

    int GetNumChannels() const noexcept { return numChannels; }

private:
    const int numChannels;
    Effects::ResamplingReader reader;
};
