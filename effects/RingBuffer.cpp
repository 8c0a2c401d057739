/*
 * Moves audio between a linear block and a circular buffer under a linear gain ramp, either
 * replacing or adding to the destination. The four public functions differ only in direction and
 * mode: each goes through Transfer, where ForEachPiece cuts the block at the ring's end and Put
 * does the ramped copy or add for each shared channel. No position is kept here, so the caller
 * holds it and advances it between blocks.
 */
#include "effects/RingBuffer.h"

#include <algorithm>

namespace
{
enum class Mode
{
    copy,
    add
};

/** Calls piece (ringStart, blockStart, count, gainAtStart, gainAfterEnd) for each stretch of
    the n block samples that runs from position around the ring without crossing its end. The
    gain runs linearly from g0 at block sample 0 towards g1 at sample n, continuously across
    the pieces; a block longer than the ring goes round it again. */
template <typename Piece>
void ForEachPiece (int ringLength, int position, int n, float g0, float g1, Piece&& piece) noexcept
{
    if (ringLength <= 0 || n <= 0)
        return;

    // The % operator keeps the sign of its left side, so the length is added and the remainder
    // taken again: in a ring of 10, position -3 becomes 7 and position 23 becomes 3.
    int ringPos = ((position % ringLength) + ringLength) % ringLength;
    // g1 belongs to sample n, one past the block, so a next block starting at g1 carries on
    // without repeating a value: from 0 to 1 over 4 samples the gains are 0, 0.25, 0.5 and 0.75.
    const float slope = (g1 - g0) / (float) n;

    for (int done = 0; done < n;)
    {
        // With a ring of 8, position 6, 4 samples and gains 0 to 1, the first piece is ring 6,
        // count 2, gains 0 to 0.5, and the second is ring 0, count 2, gains 0.5 to 1.
        const int count = std::min (n - done, ringLength - ringPos);
        const float from = done == 0 ? g0 : g0 + slope * (float) done;
        // The block's outer ends take g0 and g1 themselves, so rounding in the slope cannot shift
        // the final gain.
        const float to = done + count == n ? g1 : g0 + slope * (float) (done + count);
        piece (ringPos, done, count, from, to);
        done += count;
        // A piece that did not finish the block has reached the ring's end, so what follows starts
        // at 0.
        ringPos = 0;
    }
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

int SharedChannels (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) noexcept
{
    return std::min ({ 2, a.getNumChannels(), b.getNumChannels() });
}

enum class Direction
{
    intoRing,
    outOfRing
};

void Transfer (juce::AudioBuffer<float>& ring, int position, juce::AudioBuffer<float>& block,
               float g0, float g1, Mode mode, Direction direction) noexcept
{
    const int channels = SharedChannels (ring, block);

    ForEachPiece (ring.getNumSamples(), position, block.getNumSamples(), g0, g1,
                  [&] (int ringStart, int blockStart, int count, float from, float to)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            if (direction == Direction::intoRing)
                Put (ring, ch, ringStart, block.getReadPointer (ch, blockStart), count, from, to, mode);
            else
                Put (block, ch, blockStart, ring.getReadPointer (ch, ringStart), count, from, to, mode);
        }
    });
}

void ToRing (juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& block,
             float g0, float g1, Mode mode) noexcept
{
    // The block is only read in this direction.
    Transfer (ring, position, const_cast<juce::AudioBuffer<float>&> (block), g0, g1, mode, Direction::intoRing);
}

void FromRing (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& ring, int position,
               float g0, float g1, Mode mode) noexcept
{
    // The ring is only read in this direction.
    Transfer (const_cast<juce::AudioBuffer<float>&> (ring), position, block, g0, g1, mode, Direction::outOfRing);
}
} // namespace

void WriteToRingBuffer (juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& block,
                        float startGain, float endGain) noexcept
{
    ToRing (ring, position, block, startGain, endGain, Mode::copy);
}

// Here a block longer than the ring sums samples that lie a ring length apart into the same slot,
// where the copying write would keep the later one.
void AddToRingBuffer (juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& block,
                      float startGain, float endGain) noexcept
{
    ToRing (ring, position, block, startGain, endGain, Mode::add);
}

void ReadFromRingBuffer (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& ring, int position,
                         float startGain, float endGain) noexcept
{
    FromRing (block, ring, position, startGain, endGain, Mode::copy);
}

void AddFromRingBuffer (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& ring, int position,
                        float startGain, float endGain) noexcept
{
    FromRing (block, ring, position, startGain, endGain, Mode::add);
}
