// The drive's clipper, the bit crusher and the envelope follower, sample by sample against
// their formulas written out here.

#include "effects/BitCrusherProcessor.h"
#include "effects/DriveProcessor.h"
#include "effects/EnvFollowerProcessor.h"
#include "tests/effects/fxrender/FxFacts.h"
#include "tests/effects/fxrender/FxRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** A ramp from -2 to 2 over n samples on both channels, zero included. */
juce::AudioBuffer<float> Ramp (int n)
{
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, -2.0f + 4.0f * (float) i / (float) (n - 1));
    b.setSample (0, n / 2, 0.0f);
    return b;
}
} // namespace

TEST (DriveProcessor, ClipsAsWrittenIncludingTheFallToThresholdOverHardness)
{
    struct Case
    {
        double preGain, hardness, threshold, overdrive;
    };
    for (const auto& c : { Case { 10, 5, -3, 0 }, Case { 0, 0, -12, 0 }, Case { 20, 3, -20, 1 }, Case { 6, 1, -6, 0.5 } })
    {
        SCOPED_TRACE (juce::String (c.preGain) + " " + juce::String (c.hardness) + " " + juce::String (c.overdrive));
        const auto input = Ramp (1001);
        const auto result = FxRender::Render (FxRender::WithValues ("24", { { 0, c.preGain }, { 1, c.hardness }, { 2, c.threshold }, { 3, c.overdrive } }), input);

        const float g = std::pow (2.0f, (float) c.preGain / 6.0f);
        const float k = std::pow (2.0f, (float) c.hardness);
        const float t = std::pow (2.0f, (float) c.threshold / 6.0f);
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            float x = input.getSample (0, i) * g;
            const float s = x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f);
            if (c.overdrive == 1.0)   // on only at exactly 1
                x = s * std::sqrt (std::abs (x));
            const float h = std::abs (x);
            const float y = h > t ? s * h / (h - t + k) : x;
            ASSERT_FLOAT_EQ (result.output.getSample (0, i), y) << i;
        }
    }

    // The defaults: full scale becomes 3.17 and clips to about 0.092; 0.2 becomes 0.63 and passes.
    EXPECT_NEAR (DriveProcessor::Clip (std::pow (2.0f, 10.0f / 6.0f), std::pow (2.0f, -0.5f), 32.0f, false), 0.092, 0.001);
    EXPECT_NEAR (DriveProcessor::Clip (0.2f * std::pow (2.0f, 10.0f / 6.0f), std::pow (2.0f, -0.5f), 32.0f, false), 0.635, 0.001);
    // Just above the threshold the output falls to t / k; with k = 1 it is continuous.
    EXPECT_NEAR (DriveProcessor::Clip (0.5001f, 0.5f, 4.0f, false), 0.5 / 4.0, 1e-4);
    EXPECT_NEAR (DriveProcessor::Clip (0.5001f, 0.5f, 1.0f, false), 0.5, 1e-3);
    EXPECT_EQ (DriveProcessor::Clip (0.25f, 1.0f, 1.0f, true), 0.5f);
    EXPECT_EQ (DriveProcessor::Clip (-0.25f, 1.0f, 1.0f, true), -0.5f);
    EXPECT_EQ (DriveProcessor::Clip (0.0f, 1.0f, 1.0f, true), 0.0f);
}

TEST (BitCrusherProcessor, TruncatesHoldsAndScalesByItsOwnSeededNoise)
{
    // Bits 1 without noise: +-0.75 to +-0.5, anything inside +-0.5 to 0.
    {
        juce::AudioBuffer<float> in (2, 6);
        const float values[] = { 0.75f, -0.75f, 0.49f, -0.49f, 0.5f, 1.0f };
        for (int i = 0; i < 6; ++i)
            in.setSample (0, i, values[i]), in.setSample (1, i, values[i]);
        const auto result = FxRender::Render (FxRender::WithValues ("8", { { 0, 0.0 }, { 1, 1.0 } }), in);
        const float expected[] = { 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 1.0f };
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (result.output.getSample (0, i), expected[i]) << i;
    }

    // Rate 4 in blocks of 10: groups start at 0, 4 and 8 of every block; every sample, held
    // ones too, gets its own factor 1 + (t - 100) / 100 x Noise / 1000 from the seeded generator.
    const auto input = FxRender::Noise (2, 40, 0.8f, 11);
    auto options = FxRender::WithValues ("8", { { 0, 100.0 }, { 1, 8.0 }, { 2, 4.0 } }, { 10 });
    options.seed = 1234;
    const auto result = FxRender::Render (options, input);

    juce::Random random (1234);
    const float a = 100.0f / 1000.0f;
    const float step = 1.0f / 256.0f;
    for (int block = 0; block < 4; ++block)
        for (int c = 0; c < 2; ++c)
        {
            float finished[10];
            for (int j = 0; j < 10; ++j)
            {
                const float x = input.getSample (c, block * 10 + j);
                float y = j % 4 == 0 ? x - std::fmod (x, step) : finished[j - j % 4];
                y *= 1.0f + (float) (random.nextInt (100) - 100) / 100.0f * a;
                finished[j] = y;
                ASSERT_EQ (result.output.getSample (c, block * 10 + j), y) << block << " " << c << " " << j;
            }
        }
}

TEST (BitCrusherProcessor, ABlockWithANaNComesOutSilentAndClear)
{
    BitCrusherProcessor crusher;
    crusher.prepareToPlay (44100.0, 64);
    auto block = FxRender::Noise (2, 64, 0.5f, 2);
    block.setSample (1, 33, std::numeric_limits<float>::quiet_NaN());
    juce::MidiBuffer midi;
    crusher.processBlock (block, midi);
    EXPECT_TRUE (block.hasBeenCleared());
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
}

TEST (EnvFollowerProcessor, CoefficientsComeFromTheRateAndTheTimes)
{
    EXPECT_NEAR (EnvFollowerProcessor::Coefficient (44100.0, 1.0), 0.9557, 1e-4);
    EXPECT_NEAR (EnvFollowerProcessor::Coefficient (8000.0, 0.1), 0.082, 1e-3);
    EXPECT_EQ (EnvFollowerProcessor::Coefficient (8000.0, 0.0), 0.01);

    // Before the first preparation a change leaves the starting values.
    EnvFollowerProcessor follower;
    follower.GetManagedParameter (0)->SetValue (10.0, ParameterValueObject::notifyAll);
    EXPECT_DOUBLE_EQ (follower.GetAttackCoefficient(), 0.774);
    EXPECT_DOUBLE_EQ (follower.GetReleaseCoefficient(), 0.999);

    // Preparing computes both from the values it has, loaded or set.
    follower.prepareToPlay (8000.0, 64);
    EXPECT_NEAR (follower.GetAttackCoefficient(), std::exp (-2.0 / 80.0), 1e-9);
    EXPECT_NEAR (follower.GetReleaseCoefficient(), std::exp (-2.0 / 800.0), 1e-9);
    follower.GetManagedParameter (1)->SetValue (5.0, ParameterValueObject::notifyAll);
    EXPECT_NEAR (follower.GetReleaseCoefficient(), std::exp (-2.0 / 40.0), 1e-9);
}

TEST (EnvFollowerProcessor, FollowsTheMeanMagnitudeWithAttackAndRelease)
{
    // 0.5 on both channels for a while, then 0.1: the rise uses the attack coefficient, the
    // fall the release one, per sample.
    const int n = 4000;
    juce::AudioBuffer<float> in (2, n);
    for (int i = 0; i < n; ++i)
    {
        in.setSample (0, i, i < 2000 ? 0.5f : 0.1f);
        in.setSample (1, i, i < 2000 ? -0.5f : -0.1f);
    }
    FxRender::Options options;
    options.effect = "EnvelopeFollower";
    options.blockPattern = { 100, 37 };
    const auto result = FxRender::Render (options, in);

    const double attack = EnvFollowerProcessor::Coefficient (44100.0, 1.0);
    const double release = EnvFollowerProcessor::Coefficient (44100.0, 100.0);
    double e = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double a = i < 2000 ? 0.5 : 0.1;
        e = (e - a) * (e < a ? attack : release) + a;
        ASSERT_NEAR (result.output.getSample (0, i), e, 1e-6) << i;
        ASSERT_EQ (result.output.getSample (1, i), result.output.getSample (0, i));
    }
    EXPECT_NEAR (result.output.getSample (0, 1999), 0.5, 1e-6);

    // A bad sample does not poison what follows.
    in.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    const auto healed = FxRender::Render (options, in);
    EXPECT_EQ (healed.output.getSample (0, 10), 0.0f);
    EXPECT_EQ (FxFacts::NonFinite (healed.output), 0);
}
