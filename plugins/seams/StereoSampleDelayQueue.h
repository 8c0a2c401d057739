#pragma once

// STAND-IN, replaced when the built-in effects land: the two-channel delay line as the sample
// delay processor and the rack's delay compensation use it.

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class StereoSampleDelayQueue
{
public:
    /** Sizes each channel for blocks of up to blockSize and fills it with delaySamples zeros.
        Allocates: not on the audio thread. */
    void Prepare (int blockSize, int delaySamples)
    {
        juce::ignoreUnused (blockSize);
        delay = juce::jmax (0, delaySamples);
        for (auto& ring : rings)
            ring.assign ((size_t) delay, 0.0f);
        position = 0;
    }

    /** Each of the first two channels: the block goes in, as many older samples come out. */
    void Process (juce::AudioBuffer<float>& buffer) noexcept
    {
        if (delay == 0)
            return;

        const int channels = juce::jmin (2, buffer.getNumChannels());
        const int n = buffer.getNumSamples();
        int pos = position;
        for (int c = 0; c < channels; ++c)
        {
            auto* data = buffer.getWritePointer (c);
            auto* ring = rings[(size_t) c].data();
            pos = position;
            for (int i = 0; i < n; ++i)
            {
                const float older = ring[pos];
                ring[pos] = data[i];
                data[i] = older;
                if (++pos == delay)
                    pos = 0;
            }
        }
        if (channels > 0)
            position = pos;
    }

    int GetDelay() const noexcept { return delay; }

private:
    std::vector<float> rings[2];
    int delay = 0, position = 0;
};
