#include "app/AudioHelpers.h"
#include "app/EngineGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
juce::AudioBuffer<float> ones (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, samples);
    return b;
}

struct EngineRate
{
    explicit EngineRate (double r) : previous (GetEngineSampleRate()) { SetEngineSampleRate (r); }
    ~EngineRate() { SetEngineSampleRate (previous); }
    double previous;
};
} // namespace

TEST (AudioHelpers, StartGainRamp)
{
    auto b = ones (2, 8);
    ApplyStartGainRamp ({ &b, 2, 6 }, 0.0f, 1.0f, 4);
    const float expected[] = { 1, 1, 0, 0.25f, 0.5f, 0.75f, 1, 1 };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ (b.getSample (c, i), expected[i]) << c << ":" << i;

    auto unity = ones (1, 4);
    ApplyStartGainRamp ({ &unity, 0, 4 }, 1.0f, 1.0f, 4);
    EXPECT_EQ (unity.getSample (0, 3), 1.0f);

    auto cleared = ones (1, 4);
    ApplyStartGainRamp ({ &cleared, 0, 4 }, 0.0f, 0.0f, 99); // count limited to the region
    EXPECT_EQ (cleared.getSample (0, 3), 0.0f);

    auto half = ones (1, 4);
    ApplyStartGainRamp ({ &half, 0, 4 }, 0.5f, 0.5f, 2);
    EXPECT_EQ (half.getSample (0, 1), 0.5f);
    EXPECT_EQ (half.getSample (0, 2), 1.0f);

    ApplyStartGainRamp ({ nullptr, 0, 4 }, 0.0f, 1.0f, 4); // no buffer: nothing
}

TEST (AudioHelpers, CopySamplesClipsAndZeroes)
{
    juce::AudioBuffer<float> mono (1, 100);
    for (int i = 0; i < 100; ++i)
        mono.setSample (0, i, (float) i);

    auto stereo = ones (2, 40);
    CopySamples (&mono, 90, &stereo, 5, 20);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (stereo.getSample (c, 4), 1.0f) << "before the destination start";
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (stereo.getSample (c, 5 + i), (float) (90 + i)) << "a mono source feeds every channel";
        for (int i = 10; i < 20; ++i)
            EXPECT_EQ (stereo.getSample (c, 5 + i), 0.0f);
        EXPECT_EQ (stereo.getSample (c, 25), 1.0f) << "after the count";
    }

    auto target = ones (1, 10);
    CopySamples (&mono, 200, &target, 0, 5); // source too short: all zeros
    EXPECT_EQ (target.getSample (0, 4), 0.0f);
    CopySamples (nullptr, 0, &target, 0, 5);
    CopySamples (&mono, 0, &target, 8, 100); // clipped to the destination
    EXPECT_EQ (target.getSample (0, 9), 1.0f);
}

TEST (AudioHelpers, FadesFollowTheirLawWhereverTheyStartInsideABlock)
{
    // 120 BPM at 1000 Hz: 500 samples a beat. Fades of 0.5 beats last 250 samples, and the
    // blocks of 64 samples are cut so that each fade starts or ends at the offset inside one.
    EngineRate rate (1000.0);
    constexpr int block = 64, fadeSamples = 250, blocks = 12;
    constexpr double beatsPerSample = 1.0 / 500.0;

    struct Case { const char* name; bool fadeIn; int edge; };
    const Case cases[] = {
        { "fade-in on a block start", true, 3 * block },
        { "fade-in one sample in", true, 3 * block + 1 },
        { "fade-in inside", true, 3 * block + 37 },
        { "fade-in on a block's last sample", true, 3 * block + 63 },
        { "fade-out ending on a block start", false, 9 * block },
        { "fade-out ending one sample in", false, 9 * block + 1 },
        { "fade-out ending inside", false, 9 * block + 37 },
        { "fade-out ending on a block's last sample", false, 9 * block + 63 },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> played (2, blocks * block);
        for (int k = 0; k < blocks; ++k)
        {
            auto b = ones (2, block);
            const double at = k * block * beatsPerSample, length = block * beatsPerSample;
            if (c.fadeIn)
                FadeInFrom (b, 120.0, at, length, c.edge * beatsPerSample, 0.5);
            else
                FadeOutTo (b, 120.0, at, length, c.edge * beatsPerSample, 0.5);
            for (int ch = 0; ch < 2; ++ch)
                played.copyFrom (ch, k * block, b, ch, 0, block);
        }

        // The law: from 0 at the fade-in's first sample up by 1/250 a sample; down to 1/250 at
        // the fade-out's last sample. Nothing outside the fade changes.
        for (int n = 0; n < (c.fadeIn ? blocks * block : c.edge); ++n)
        {
            const double gain = c.fadeIn ? (n < c.edge ? 1.0 : std::min (1.0, (n - c.edge) / (double) fadeSamples))
                                         : std::min (1.0, (c.edge - n) / (double) fadeSamples);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR (played.getSample (ch, n), gain, 1e-6) << c.name << ", sample " << n << " channel " << ch;
        }
    }
}

TEST (AudioHelpers, FadeOutThenFadeInAroundAJump)
{
    EngineRate rate (1000.0);
    auto b = ones (1, 1000);   // beats 0 .. 2 at 120 BPM
    bool pending = false;
    // Fade out over 0.5 beats ending at beat 1, then fade in over 0.5 beats from beat 1.
    ApplyFade (b, 120.0, 0.0, 2.0, 1.0, 0.5, 1.0, 0.5, pending);
    EXPECT_FALSE (pending);

    for (int i = 0; i < 1000; i += 25)
    {
        const double beat = i / 500.0;
        double expected = 1.0;
        if (beat >= 0.5 && beat < 1.0)
            expected = 1.0 - (beat - 0.5) / 0.5;
        else if (beat >= 1.0 && beat < 1.5)
            expected = (beat - 1.0) / 0.5;
        EXPECT_NEAR (b.getSample (0, i), expected, 1e-3) << i;
    }

    // A fade-in that does not finish in this block stays pending, and the next block completes it.
    auto first = ones (1, 500), second = ones (1, 500);
    bool carry = false;
    ApplyFade (first, 120.0, 0.0, 1.0, 0.75, 0.25, 0.75, 1.0, carry);
    EXPECT_TRUE (carry);
    EXPECT_NEAR (first.getSample (0, 499), 0.25, 0.01);
    ApplyFade (second, 120.0, 1.0, 1.0, 0.75, 0.25, 0.75, 1.0, carry);
    EXPECT_FALSE (carry);
    EXPECT_NEAR (second.getSample (0, 0), 0.25, 0.01);
    EXPECT_NEAR (second.getSample (0, 499), 1.0, 0.01);

    // Blocks after the fade are left alone.
    auto later = ones (1, 500);
    bool none = false;
    ApplyFade (later, 120.0, 5.0, 1.0, 1.0, 0.5, 1.0, 0.5, none);
    EXPECT_EQ (later.getSample (0, 0), 1.0f);
}

TEST (AudioHelpers, FadeHelpersAndTempoScaling)
{
    EngineRate rate (1000.0);
    // At 60 BPM a fade length of 1 beat (at 120) is half a beat: 500 samples per beat at 60 BPM... 1000.
    auto b = ones (1, 1000);
    FadeOutTo (b, 60.0, 0.0, 1.0, 1.0, 1.0);   // ends at beat 1, 0.5 beats long at 60 BPM
    EXPECT_NEAR (b.getSample (0, 250), 1.0, 1e-3);
    EXPECT_NEAR (b.getSample (0, 750), 0.5, 2e-3);

    auto outside = ones (1, 100);
    FadeInFrom (outside, 120.0, 0.0, 0.2, 5.0, 0.5); // the fade window does not meet the block
    EXPECT_EQ (outside.getSample (0, 50), 1.0f);

    // At 240 BPM a fade-in of 0.5 lasts a whole beat: a block at 0.6..0.8 is still inside it.
    auto late = ones (1, 50); // 0.2 beat at 240 BPM and 1000 Hz
    FadeInFrom (late, 240.0, 0.6, 0.2, 0.0, 0.5);
    EXPECT_NEAR (late.getSample (0, 0), 0.6, 1e-3);
    EXPECT_NEAR (late.getSample (0, 49), 0.8, 1e-2);
}
