// Variable-speed reading with linear interpolation, from a ring and one shot.

#include "effects/ResamplingReader.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The fixed seed makes failures repeatable. One random series runs on through the channels, so
// they differ and a mix-up of channels shows.
juce::AudioBuffer<float> Source (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    juce::Random random (5);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, random.nextFloat() - 0.5f);
    return b;
}

/** Linear interpolation at a position of a ring, written from the definition. */
double RingAt (const juce::AudioBuffer<float>& s, int channel, double position)
{
    const int n = s.getNumSamples();
    // fmod keeps the sign of its first argument, so n is added and the result folded again. In a
    // ring of 64, position -0.25 becomes 63.75: a quarter of sample 63 plus three quarters of
    // sample 0.
    const double p = std::fmod (std::fmod (position, n) + n, n);
    const int i = (int) std::floor (p);
    const double f = p - i;
    return (1.0 - f) * s.getSample (channel, i) + f * s.getSample (channel, (i + 1) % n);
}
} // namespace

TEST (ResamplingReader, UnitSpeedFromAWholePositionCopiesAroundTheRing)
{
    const auto source = Source (2, 100);
    juce::AudioBuffer<float> out (2, 150);
    std::vector<float> ones (150, 1.0f);
    const float* speeds[] = { ones.data(), ones.data() };
    // Starting at 80 in a ring of 100, the first channel wraps at output samples 20 and 120, the
    // second only at 100, so the channels must keep separate positions.
    const double starts[] = { 80.0, 0.0 };

    Effects::ResamplingReader reader;
    reader.Read (source, out, speeds, starts);
    for (int k = 0; k < 150; ++k)
    {
        ASSERT_EQ (out.getSample (0, k), source.getSample (0, (80 + k) % 100));
        ASSERT_EQ (out.getSample (1, k), source.getSample (1, k % 100));
    }
}

TEST (ResamplingReader, FractionalSpeedsInterpolateLinearly)
{
    const auto source = Source (2, 64);
    Effects::ResamplingReader reader;

    // Half speed from 10: source[10], their mean, source[11], ...
    {
        // The output has one channel and the source two. Speeds and starts hold one entry here, so
        // the reader has to go by the output's channel count.
        juce::AudioBuffer<float> out (1, 4);
        std::vector<float> half (4, 0.5f);
        const float* speeds[] = { half.data() };
        const double starts[] = { 10.0 };
        reader.Read (source, out, speeds, starts);
        EXPECT_EQ (out.getSample (0, 0), source.getSample (0, 10));
        EXPECT_FLOAT_EQ (out.getSample (0, 1), 0.5f * (source.getSample (0, 10) + source.getSample (0, 11)));
        EXPECT_EQ (out.getSample (0, 2), source.getSample (0, 11));
    }

    // Modulated speeds, forwards and backwards, across the wrap in both directions.
    juce::AudioBuffer<float> out (2, 500);
    std::vector<float> forward (500), backward (500);
    for (int k = 0; k < 500; ++k)
    {
        // The speeds stay within 0.7 to 1.3 forwards and -0.5 to -0.9 backwards. Over 500 samples
        // that is nearly eight times round the 64-sample ring one way and over five times the
        // other.
        forward[(size_t) k] = 1.0f + 0.3f * std::sin (k * 0.05f);
        backward[(size_t) k] = -0.7f - 0.2f * std::cos (k * 0.03f);
    }
    const float* speeds[] = { forward.data(), backward.data() };
    const double starts[] = { 50.25, 3.75 };
    reader.Read (source, out, speeds, starts);

    double a = starts[0], b = starts[1];
    for (int k = 0; k < 500; ++k)
    {
        ASSERT_NEAR (out.getSample (0, k), RingAt (source, 0, a), 1.0e-6) << k;
        ASSERT_NEAR (out.getSample (1, k), RingAt (source, 1, b), 1.0e-6) << k;
        // The speed is added after the sample is read: the first output lies exactly at the start,
        // and speed k leads from output k to k + 1.
        a += forward[(size_t) k];
        b += backward[(size_t) k];
    }
}

TEST (ResamplingReader, OneShotStartsAtTheFirstSampleAndEndsInSilence)
{
    const auto source = Source (1, 10);
    Effects::ResamplingReader reader;
    juce::AudioBuffer<float> out (2, 16);
    std::vector<float> ones (16, 1.0f);

    reader.ReadOneShot (source, out, ones.data(), 0.0);
    for (int k = 0; k < 16; ++k)
    {
        const float expected = k < 10 ? source.getSample (0, k) : 0.0f;
        ASSERT_EQ (out.getSample (0, k), expected) << k;
        ASSERT_EQ (out.getSample (1, k), expected) << "a mono source feeds both channels";
    }

    // Between the last sample and the end, the missing neighbour is silence.
    std::vector<float> quarter (16, 0.25f);
    // The positions run 8.5, 8.75, 9.0, 9.25, 9.5, 9.75, 10.0. From 9 on the last sample fades
    // towards silence, and output 6 is the first at the end.
    reader.ReadOneShot (source, out, quarter.data(), 8.5);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.5f * (source.getSample (0, 8) + source.getSample (0, 9)));
    EXPECT_EQ (out.getSample (0, 2), source.getSample (0, 9));
    EXPECT_FLOAT_EQ (out.getSample (0, 4), 0.5f * source.getSample (0, 9));
    EXPECT_FLOAT_EQ (out.getSample (0, 5), 0.25f * source.getSample (0, 9));
    EXPECT_EQ (out.getSample (0, 6), 0.0f);

    // A start past the end must still write the output: the buffer holds samples from the previous
    // call, which would remain if the reader simply returned.
    reader.ReadOneShot (source, out, ones.data(), 25.0);
    EXPECT_EQ (out.getMagnitude (0, 16), 0.0f);
}

TEST (ResamplingReader, ReadsWithoutTheHeap)
{
    const auto source = Source (2, 4096);
    juce::AudioBuffer<float> out (2, 512);
    std::vector<float> speed (512, 1.37f);
    const float* speeds[] = { speed.data(), speed.data() };
    const double starts[] = { 100.5, 4000.0 };
    Effects::ResamplingReader reader;

    // Counting starts only after the buffers and the reader exist, so their own allocations stay
    // out of the total.
    ScopedAllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        // The second channel starts at 4000 of 4096 and passes the end at output sample 71, so the
        // wrap is covered by the count too.
        reader.Read (source, out, speeds, starts);
        reader.ReadOneShot (source, out, speed.data(), 3000.25);
    }
    EXPECT_EQ (counter.GetTotal(), 0);
}
