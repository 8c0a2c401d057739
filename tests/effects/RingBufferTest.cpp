// The ring copies: wrapping, gain ramps across the wrap, adding, and a delay line built of them.

#include "effects/RingBuffer.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> Ramp (int channels, int n, float offset = 0.0f)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, offset + (float) (i + 1) + 1000.0f * (float) c);
    return b;
}
} // namespace

TEST (RingBuffer, WriteWrapsAndRampsContinuously)
{
    const int length = 2048;
    juce::AudioBuffer<float> ring (2, length);
    ring.clear();
    const auto block = Ramp (2, 512);

    WriteToRingBuffer (ring, length - 100, block, 1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (ring.getSample (c, length - 100 + i), block.getSample (c, i));
        for (int i = 0; i < 412; ++i)
            ASSERT_EQ (ring.getSample (c, i), block.getSample (c, 100 + i));
        EXPECT_EQ (ring.getSample (c, 412), 0.0f);
    }

    // From 0 to 1: the sample at the wrap point has the gain 100 / 512.
    WriteToRingBuffer (ring, length - 100, block, 0.0f, 1.0f);
    for (int i = 0; i < 512; ++i)
    {
        const int at = (length - 100 + i) % length;
        ASSERT_NEAR (ring.getSample (0, at), block.getSample (0, i) * (float) i / 512.0f, 1.0e-3f) << i;
    }
    EXPECT_NEAR (ring.getSample (0, 0) / block.getSample (0, 100), 100.0f / 512.0f, 1.0e-6f);
}

TEST (RingBuffer, ReadWrapsAndAddAccumulates)
{
    const int length = 1000;
    auto ring = Ramp (2, length);

    juce::AudioBuffer<float> block (2, 300);
    ReadFromRingBuffer (block, ring, 0, 1.0f, 1.0f);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (block.getSample (1, i), ring.getSample (1, i));

    ReadFromRingBuffer (block, ring, 900, 2.0f, 2.0f);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (block.getSample (0, i), 2.0f * ring.getSample (0, (900 + i) % length));

    // Positions outside the ring are taken modulo its length.
    juce::AudioBuffer<float> again (2, 300);
    ReadFromRingBuffer (again, ring, 900 - 3 * length, 2.0f, 2.0f);
    EXPECT_EQ (again.getSample (0, 150), block.getSample (0, 150));

    const auto before = ring;
    const auto add = Ramp (2, 300, 0.5f);
    AddToRingBuffer (ring, 950, add, 0.0f, 0.0f);
    for (int i = 0; i < length; ++i)
        ASSERT_EQ (ring.getSample (0, i), before.getSample (0, i));

    AddToRingBuffer (ring, 950, add, 0.5f, 0.5f);
    for (int i = 0; i < 300; ++i)
    {
        const int at = (950 + i) % length;
        ASSERT_EQ (ring.getSample (1, at), before.getSample (1, at) + 0.5f * add.getSample (1, i));
    }

    // A silent copy into a ring known to be clear leaves it clear.
    juce::AudioBuffer<float> clearRing (2, 100);
    clearRing.clear();
    WriteToRingBuffer (clearRing, 10, add, 0.0f, 0.0f);
    EXPECT_TRUE (clearRing.hasBeenCleared());
    WriteToRingBuffer (clearRing, 10, add, 1.0f, 1.0f);
    EXPECT_FALSE (clearRing.hasBeenCleared());
}

TEST (RingBuffer, WriteThenReadBehindIsAnExactDelay)
{
    // The compressor's look-ahead: write each block, read D samples behind the write position.
    const int length = 1500, delay = 88;
    juce::AudioBuffer<float> ring (2, length);
    ring.clear();

    int write = 0;
    std::vector<float> in, out;
    juce::Random random (11);
    for (int block = 0; block < 40; ++block)
    {
        const int n = 1 + random.nextInt (512);
        juce::AudioBuffer<float> b (2, n);
        for (int i = 0; i < n; ++i)
        {
            const float x = random.nextFloat();
            b.setSample (0, i, x);
            b.setSample (1, i, -x);
            in.push_back (x);
        }

        WriteToRingBuffer (ring, write, b, 1.0f, 1.0f);
        ReadFromRingBuffer (b, ring, (10 * length + write - delay) % length, 1.0f, 1.0f);
        write = (write + n) % length;
        for (int i = 0; i < n; ++i)
        {
            out.push_back (b.getSample (0, i));
            ASSERT_EQ (b.getSample (1, i), -b.getSample (0, i));
        }
    }

    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], i < (size_t) delay ? 0.0f : in[i - delay]) << i;
}

TEST (RingBuffer, AddFromRingSplitsAtTheEndWithContinuousGain)
{
    const int length = 2048;
    const auto ring = Ramp (2, length);
    const auto before = Ramp (2, 512, 0.25f);

    // From L - 100: 100 samples from the ring's end, 412 from its start; a ramp from 0 to 1
    // gives the first sample of the second piece the gain 100 / 512.
    auto block = before;
    AddFromRingBuffer (block, ring, length - 100, 0.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
        {
            const float expected = before.getSample (c, i) + ring.getSample (c, (length - 100 + i) % length) * (float) i / 512.0f;
            ASSERT_NEAR (block.getSample (c, i), expected, 2.0e-3f) << c << " " << i;
        }
    EXPECT_NEAR ((block.getSample (0, 100) - before.getSample (0, 100)) / ring.getSample (0, 0), 100.0f / 512.0f, 1.0e-6f);

    // Gains 1 and 1 from a silent ring leave the block as it was; both 0 add nothing.
    juce::AudioBuffer<float> silent (2, length);
    silent.clear();
    block = before;
    AddFromRingBuffer (block, silent, 300, 1.0f, 1.0f);
    AddFromRingBuffer (block, ring, 300, 0.0f, 0.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (block.getSample (1, i), before.getSample (1, i));
}

TEST (RingBuffer, BlocksLongerThanTheRingGoRoundItAgain)
{
    // The flanger's ring can be shorter than a block at high tempos: every index stays in
    // the ring, and each block sample still gets its ring sample.
    const int length = 100;
    const auto ring = Ramp (2, length);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    AddFromRingBuffer (block, ring, 37, 1.0f, 1.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (block.getSample (0, i), ring.getSample (0, (37 + i) % length)) << i;

    juce::AudioBuffer<float> read (2, 512);
    read.clear();
    ReadFromRingBuffer (read, ring, -3, 0.5f, 0.5f);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (read.getSample (1, i), 0.5f * ring.getSample (1, (length - 3 + i) % length)) << i;

    // A write longer than the ring leaves the latest samples in it.
    juce::AudioBuffer<float> target (2, length);
    target.clear();
    const auto longBlock = Ramp (2, 512);
    WriteToRingBuffer (target, 10, longBlock, 1.0f, 1.0f);
    for (int i = 512 - length; i < 512; ++i)
        ASSERT_EQ (target.getSample (0, (10 + i) % length), longBlock.getSample (0, i)) << i;
}
