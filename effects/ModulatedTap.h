#pragma once

#include "effects/ResamplingReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The swept tap of the chorus and the flanger: a block read out of a two-channel ring behind
    its write position, at a delay that glides from the previous block's to this block's across
    the block, minus a modulation (a wave times a span in samples, per channel) that carries on
    from the previous block's last sample. Linear interpolation; the ring is a circle.

    The owner's processing thread, one block at a time; no allocation. */
class ModulatedTap
{
public:
    /** Reads echo's length of samples. writePos is where this block was written into the ring;
        wave holds at least that many samples per channel (channel 1 falls back to channel 0);
        speeds is scratch of the same size. */
    void Read (const juce::AudioBuffer<float>& ring, int writePos, double delay, const juce::AudioBuffer<float>& wave,
               double span, juce::AudioBuffer<float>& speeds, juce::AudioBuffer<float>& echo) noexcept;

    void Reset() noexcept;

    /** block = level x block + level x echo, channels 0 and 1: how both mix their tap in. */
    static void Mix (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& echo, float level) noexcept;

private:
    Effects::ResamplingReader reader;
    double lastDelay = 0.0;
    double lastModulation[2] {};
};
