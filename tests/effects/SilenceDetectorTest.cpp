// Signal detection against the threshold and the time-out counted in samples.

#include "effects/SilenceDetector.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> Block (int channels, int n, float value = 0.0f)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, n);
    return b;
}
} // namespace

TEST (SilenceDetector, ThresholdItselfIsSilence)
{
    SilenceDetector d;
    EXPECT_TRUE (d.IsSilent());

    EXPECT_FALSE (d.HasSignal (Block (2, 64, 0.0001f)));
    EXPECT_FALSE (d.HasSignal (Block (2, 64, -0.0001f)));

    auto quiet = Block (2, 64);
    quiet.setSample (1, 63, 0.0002f);
    EXPECT_TRUE (d.HasSignal (quiet));
    EXPECT_FALSE (d.IsSilent());

    // Any sample counts, not only the last one; a buffer flagged clear has none.
    SilenceDetector e;
    auto early = Block (1, 64);
    early.setSample (0, 5, -0.5f);
    EXPECT_TRUE (e.HasSignal (early));

    SilenceDetector f;
    auto cleared = Block (2, 64);
    cleared.clear();
    EXPECT_FALSE (f.HasSignal (cleared));
    EXPECT_FALSE (f.HasSignal (juce::AudioBuffer<float> (2, 0)));
}

TEST (SilenceDetector, StaysOpenForExactlyTheTimeoutAfterTheLastLoudSample)
{
    struct Case
    {
        double rate;
        int block;
        int loudAt;   // position of the last loud sample in the first block
    };

    const Case cases[] = { { 44100.0, 1, 0 }, { 44100.0, 512, 100 }, { 48000.0, 64, 63 }, { 8000.0, 100, 0 } };

    for (const auto& c : cases)
    {
        SilenceDetector d;
        d.SetSampleRate (c.rate);
        const long long timeout = (long long) c.rate;   // 1000 ms

        auto loud = Block (2, c.block);
        loud.setSample (1, c.loudAt, 0.5f);
        d.Process (loud);
        long long after = c.block - 1 - c.loudAt;   // samples counted after the loud one

        const auto silence = Block (2, c.block);
        while (! d.IsSilent())
        {
            ASSERT_LT (after, timeout) << c.rate << " " << c.block;
            d.Process (silence);
            after += c.block;
        }

        // It closes with the first block that completes the time-out, never earlier.
        EXPECT_GE (after, timeout) << c.rate << " " << c.block;
        EXPECT_LT (after - c.block, timeout) << c.rate << " " << c.block;

        // Closed, it opens again with the next loud block.
        EXPECT_TRUE (d.HasSignal (loud));
    }
}

TEST (SilenceDetector, CountsSamplesNotTime)
{
    // Blocks handed over as fast as they render close the detector after one second of
    // audio however little wall-clock time passes.
    SilenceDetector d;
    d.SetSampleRate (44100.0);
    d.Process (Block (2, 512, 1.0f));

    const auto silence = Block (2, 512);
    int blocks = 0;
    {
        ScopedAllocationCounter counter;
        while (! d.IsSilent() && blocks < 1000)
        {
            d.Process (silence);
            ++blocks;
        }
        EXPECT_EQ (counter.GetTotal(), 0);
    }

    EXPECT_EQ (blocks, 87);   // 86 x 512 = 44032 < 44100 <= 44544
}
