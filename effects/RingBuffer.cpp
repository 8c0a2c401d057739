#include "effects/RingBuffer.h"

#include <algorithm>

namespace
{
enum class Mode
{
    copy,
    add
};

/** The ring stretch of n samples from position: the first part up to the ring's end and the
    gain at the wrap. */
struct Stretch
{
    int position, first, n;
    float startGain, wrapGain, endGain;
};

Stretch MakeStretch (int ringLength, int position, int blockLength, float g0, float g1) noexcept
{
    const int n = std::min (blockLength, ringLength);
    position = ((position % ringLength) + ringLength) % ringLength;
    const int first = std::min (n, ringLength - position);
    const float wrapGain = n > 0 ? g0 + (g1 - g0) * (float) first / (float) n : g1;
    return { position, first, n, g0, wrapGain, g1 };
}

void Put (juce::AudioBuffer<float>& dest, int channel, int start, const float* source, int n,
          float g0, float g1, Mode mode) noexcept
{
    if (n <= 0)
        return;

    if (mode == Mode::copy)
        dest.copyFromWithRamp (channel, start, source, n, g0, g1);
    else
        dest.addFromWithRamp (channel, start, source, n, g0, g1);
}

void ToRing (juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& block,
             float g0, float g1, Mode mode) noexcept
{
    const int length = ring.getNumSamples();
    if (length <= 0 || block.getNumSamples() <= 0)
        return;

    const Stretch s = MakeStretch (length, position, block.getNumSamples(), g0, g1);
    const int channels = std::min ({ 2, ring.getNumChannels(), block.getNumChannels() });

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* source = block.getReadPointer (ch);
        Put (ring, ch, s.position, source, s.first, s.startGain, s.wrapGain, mode);
        Put (ring, ch, 0, source + s.first, s.n - s.first, s.wrapGain, s.endGain, mode);
    }
}
} // namespace

void WriteToRingBuffer (juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& block,
                        float startGain, float endGain) noexcept
{
    ToRing (ring, position, block, startGain, endGain, Mode::copy);
}

void AddToRingBuffer (juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& block,
                      float startGain, float endGain) noexcept
{
    ToRing (ring, position, block, startGain, endGain, Mode::add);
}

void ReadFromRingBuffer (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& ring, int position,
                         float startGain, float endGain) noexcept
{
    const int length = ring.getNumSamples();
    if (length <= 0 || block.getNumSamples() <= 0)
        return;

    const Stretch s = MakeStretch (length, position, block.getNumSamples(), startGain, endGain);
    const int channels = std::min ({ 2, ring.getNumChannels(), block.getNumChannels() });

    for (int ch = 0; ch < channels; ++ch)
    {
        Put (block, ch, 0, ring.getReadPointer (ch, s.position), s.first, s.startGain, s.wrapGain, Mode::copy);
        Put (block, ch, s.first, ring.getReadPointer (ch), s.n - s.first, s.wrapGain, s.endGain, Mode::copy);
    }
}
