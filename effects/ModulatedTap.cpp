/*
 * Turns a gliding delay and a modulation wave into a start position and per-sample read increments
 * for each channel, then leaves the interpolated reading to the resampling reader. The last delay
 * and modulation carry over between blocks, so blocks must come in order.
 */
#include "effects/ModulatedTap.h"

void ModulatedTap::Reset() noexcept
{
    lastDelay = 0.0;
    lastModulation[0] = lastModulation[1] = 0.0;
}

void ModulatedTap::Read (const juce::AudioBuffer<float>& ring, int writePos, double delay, const juce::AudioBuffer<float>& wave,
                         double span, juce::AudioBuffer<float>& speeds, juce::AudioBuffer<float>& echo) noexcept
{
    const int n = echo.getNumSamples();
    const int length = ring.getNumSamples();
    if (n <= 0 || length <= 0)
        return;

    // The read moves from the previous block's delay to this one's, less the modulation: per
    // sample 1 + (previous - delay) / n, plus the modulation's change.
    double starts[2];
    // From a delay of 100 to 110 over 100 samples this is 0.9: the read covers 90 samples while
    // the write covers 100, so the gap grows by 10.
    const double glide = 1.0 + (lastDelay - delay) / n;
    for (int c = 0; c < 2; ++c)
    {
        // One wrap is enough while the offset stays within a ring length: position 50 less 100 in
        // a ring of 2048 becomes 1998.
        double start = writePos - lastDelay + lastModulation[c];
        if (start < 0.0)
            start += length;
        else if (start >= length)
            start -= length;
        starts[c] = start;

        const float* w = wave.getReadPointer (juce::jmin (c, wave.getNumChannels() - 1));
        float* inc = speeds.getWritePointer (c);
        double previous = lastModulation[c];
        for (int i = 0; i < n; ++i)
        {
            const double m = (double) w[i] * span;
            inc[i] = (float) (glide + (m - previous));
            previous = m;
        }
        lastModulation[c] = previous;
    }

    const float* increments[2] = { speeds.getReadPointer (0), speeds.getReadPointer (1) };
    reader.Read (ring, echo, increments, starts);
    lastDelay = delay;
}

void ModulatedTap::Mix (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& echo, float level) noexcept
{
    const int n = juce::jmin (block.getNumSamples(), echo.getNumSamples());
    for (int c = 0; c < 2; ++c)
    {
        // The block is scaled before the echo is added, or the echo would be scaled twice.
        block.applyGain (c, 0, n, level);
        block.addFrom (c, 0, echo, c, 0, n, level);
    }
}
