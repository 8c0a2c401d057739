// The oscillator's shapes, warp, gains, glides, history and state, against their formulas.

#include "effects/WaveGenerator.h"
#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Full-precision values for the tests' own sums; the expected saw, triangle and square are built
// from shorter float constants instead.
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** A generator that renders a plain (uncorrected) wave. */
struct Oscillator
{
    // The increment is in radians per sample: the default 441 Hz at 44100 Hz gives 0.0628, so one
    // cycle lasts exactly 100 samples.
    explicit Oscillator (int type, double hz = 441.0, double rate = 44100.0)
    {
        generator.Prepare (rate, 512);
        generator.SetWaveType (type);
        generator.SetPhaseIncrement (twoPi * hz / rate);
    }

    // The buffer is cleared first because a stopped or silent generator leaves it untouched, and a
    // new JUCE buffer holds undefined samples.
    juce::AudioBuffer<float> Render (int n)
    {
        juce::AudioBuffer<float> out (2, n);
        out.clear();
        generator.Render (out, n);
        return out;
    }

    WaveGenerator generator;
};
} // namespace

TEST (WaveGenerator, ShapesFollowTheirFormulas)
{
    WaveGenerator g;
    // The float constant is kept on purpose: the saws are compared to double precision, and
    // dividing by the exact 2 pi would give slightly different fractions.
    const double tp = (double) 6.28318f;

    // The points sit 0.01 either side of pi, where the square flips, and stop 0.001 short of 2 pi,
    // before the saws wrap.
    for (double x : { 0.0, 0.3, 1.2, pi - 0.01, pi + 0.01, 4.0, 5.5, twoPi - 0.001 })
    {
        const double frac = x / tp - std::floor (x / tp);
        // Here q counts half cycles and f is the fraction of the current one. For x = 4.0, q is
        // about 1.273 and f 0.273, so the triangle is expected at 4 x 0.273 - 1 = 0.093.
        const float q = (float) x / 3.14159f;
        const float f = q - std::floor (q);

        g.SetWaveType (WaveGenerator::sine);
        EXPECT_DOUBLE_EQ (g.WaveValue (x), std::sin (x));
        g.SetWaveType (WaveGenerator::fallingSaw);
        EXPECT_DOUBLE_EQ (g.WaveValue (x), 1.0 - 2.0 * frac);
        g.SetWaveType (WaveGenerator::risingSaw);
        EXPECT_DOUBLE_EQ (g.WaveValue (x), 2.0 * frac - 1.0);
        g.SetWaveType (WaveGenerator::triangle);
        EXPECT_FLOAT_EQ ((float) g.WaveValue (x), f < 0.5f ? 4.0f * f - 1.0f : 3.0f - 4.0f * f);
        g.SetWaveType (WaveGenerator::square);
        EXPECT_EQ (g.WaveValue (x), x < (double) 3.14159f ? 1.0 : -1.0);
        // A number outside the known types must give silence, not the last shape that was set.
        g.SetWaveType (9);
        EXPECT_EQ (g.WaveValue (x), 0.0);
    }

    // The triangle runs twice per cycle, with minima at 0 and pi.
    g.SetWaveType (WaveGenerator::triangle);
    EXPECT_FLOAT_EQ ((float) g.WaveValue (0.0), -1.0f);
    EXPECT_NEAR (g.WaveValue (pi / 2.0), 1.0, 1.0e-5);
    // A tolerance is needed because pi / 3.14159f lands just above 1, which puts the value a few
    // millionths above -1.
    EXPECT_NEAR (g.WaveValue (pi), -1.0, 1.0e-5);
}

TEST (WaveGenerator, SkewWarpsThePhase)
{
    WaveGenerator g;
    g.SetWaveType (WaveGenerator::sine);
    g.SetSkew (0.5f);

    for (double x : { 0.1, 1.0, 2.0, 3.0, 4.5, 6.0 })
    {
        // The shift is largest at phase 0, where it is twice the skew, and vanishes at pi. For x =
        // 6.0 it is about 0.98, so 6.98 wraps to 0.697.
        double w = x + 0.5 * (1.0 + std::cos (x));
        if (w > twoPi)
            w -= twoPi;
        EXPECT_DOUBLE_EQ (g.SkewPhase (x), w);
        EXPECT_DOUBLE_EQ (g.WaveValue (x), std::sin (w));
    }

    g.SetSkew (-0.5f);
    // A negative skew can push the phase below 0, which wraps upwards: 0.2 - 0.99 = -0.79 becomes
    // about 5.49.
    EXPECT_DOUBLE_EQ (g.SkewPhase (0.2), 0.2 - 0.5 * (1.0 + std::cos (0.2)) + twoPi);
}

TEST (WaveGenerator, PanLawVolumeAndInversion)
{
    struct Row
    {
        double pan;
        double firstDb, secondDb;
    };

    // The rows follow a cubic law in decibels: -3 (2 (1 - pan))^3 for the first channel and -3 (2
    // pan)^3 for the second. A pan of 0.25 gives -3 x 1.5^3 = -10.125 dB and -3 x 0.5^3 = -0.375
    // dB; the ends give 0 and -24 dB.
    const Row rows[] = { { 0.5, -3.0, -3.0 }, { 0.0, -24.0, 0.0 }, { 1.0, 0.0, -24.0 }, { 0.25, -3.0 * std::pow (1.5, 3.0), -3.0 * 0.125 } };

    for (const auto& r : rows)
    {
        Oscillator o (WaveGenerator::sine);
        o.generator.SetPan (r.pan);
        o.generator.SetVolume (0.5);
        o.generator.SetInvertSecond (true);
        o.Render (256);                     // the first block ramps up from silence
        const auto out = o.Render (256);

        // After a block the phase is that of its last sample, not of the next one, so the first
        // sample lies 255 increments back, not 256. A wrap in between doesn't matter to the sine.
        const double phase0 = o.generator.GetPhase() - 255 * o.generator.GetPhaseIncrement();
        for (int i = 0; i < 256; i += 37)
        {
            const double wave = std::sin (phase0 + i * o.generator.GetPhaseIncrement());
            EXPECT_NEAR (out.getSample (0, i), 0.5 * std::pow (10.0, r.firstDb / 20.0) * wave, 1.0e-5) << r.pan;
            EXPECT_NEAR (out.getSample (1, i), -0.5 * std::pow (10.0, r.secondDb / 20.0) * wave, 1.0e-5) << r.pan;
        }
    }
}

TEST (WaveGenerator, StoppedOrSilentGeneratorsLeaveTheBufferAndPhaseAlone)
{
    Oscillator o (WaveGenerator::square);
    o.generator.SetPhaseIncrement (0.0);
    juce::AudioBuffer<float> out (2, 64);
    out.clear();
    // A marker sample shows that the stopped generator neither clears nor overwrites what is
    // already in the buffer.
    out.setSample (0, 3, 0.25f);
    const auto before = out;
    EXPECT_EQ (o.generator.Render (out, 64), 0);
    EXPECT_EQ (out.getSample (0, 3), before.getSample (0, 3));
    // A new generator starts at phase 0.01; the comparison is exact because nothing may have moved
    // it.
    EXPECT_EQ (o.generator.GetPhase(), 0.01);

    // Volume 0 after a sounding block: one block ramps down, then nothing moves.
    o.generator.SetPhaseIncrement (0.1);
    o.Render (64);
    o.generator.SetVolume (0.0);
    const auto rampDown = o.Render (64);
    EXPECT_NE (rampDown.getSample (0, 0), 0.0f);
    // One step of a 64-sample ramp is 1/64, about 0.016, so the limit of 0.02 allows a ramp that
    // ends one step above zero.
    EXPECT_NEAR (rampDown.getSample (0, 63), 0.0f, 0.02f);
    const double phase = o.generator.GetPhase();
    const auto silent = o.Render (64);
    EXPECT_EQ (silent.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (o.generator.GetPhase(), phase);
}

TEST (WaveGenerator, IncrementScaleAndPhaseOffsetGlide)
{
    // The increment scale moves linearly to its target across one block.
    Oscillator o (WaveGenerator::sine);
    const double inc = o.generator.GetPhaseIncrement();
    o.generator.SetIncrementScaleTarget (2.0);
    const double start = o.generator.GetPhase();
    o.Render (100);
    double expected = start;
    for (int i = 1; i <= 100; ++i)
        expected += (1.0 + i / 100.0) * inc;
    // Sample i moves by (1 + i / 100) increments, the first one already by 1.01. The sum is 150.5
    // increments, about 9.456, so from 0.01 the phase ends near 3.183 after one wrap.
    EXPECT_NEAR (o.generator.GetPhase(), std::fmod (expected, twoPi), 1.0e-9);
    EXPECT_NEAR (o.generator.GetLastIncrement(), 2.0 * inc, 1.0e-12);

    // Each block covers a hundredth of the way to the phase-offset target.
    Oscillator p (WaveGenerator::sine);
    p.generator.SetPhaseAngleTarget (1.0);
    p.Render (200);
    EXPECT_NEAR (p.generator.GetPhaseAngle(), 0.01, 1.0e-7);
    p.Render (200);
    // The second block covers a hundredth of the remaining 0.99, hence 0.0099. The glide counts
    // blocks, not samples, so its speed depends on the block size.
    EXPECT_NEAR (p.generator.GetPhaseAngle(), 0.01 + 0.0099, 1.0e-7);
}

TEST (WaveGenerator, AdvanceMovesThePhaseAndRecordsHistory)
{
    WaveGenerator g;
    g.SetWaveType (WaveGenerator::sine);
    g.SetPhaseIncrement (0.001);
    g.SetPhase (1.0);
    g.Advance (1000);
    EXPECT_NEAR (g.GetPhase(), 2.0, 1.0e-12);

    // One point per 20 samples: 50 new ones at the end of the history.
    const auto history = g.GetHistory();
    ASSERT_EQ ((int) history.size(), WaveGenerator::historyLimit);
    // The newest point is last. The first new one is taken at phase 1.0, before any movement, and
    // each later one 20 x 0.001 = 0.02 further on.
    for (int j = 0; j < 50; ++j)
        EXPECT_FLOAT_EQ (history[(size_t) (WaveGenerator::historyLimit - 50 + j)], (float) std::sin (1.0 + j * 20 * 0.001));
    // The point before the 50 new ones still has its initial zero, so Advance recorded no extra
    // point.
    EXPECT_EQ (history[(size_t) (WaveGenerator::historyLimit - 51)], 0.0f);

    g.SetPhaseIncrement (0.0);
    g.Advance (1000);
    EXPECT_NEAR (g.GetPhase(), 2.0, 1.0e-12);

    // Rendering records every 20th sample of the wave.
    Oscillator o (WaveGenerator::risingSaw, 441.0);
    o.Render (400);   // past the first block's ramp from silence
    const auto out = o.Render (400);
    const auto rendered = o.generator.GetHistory();
    // The history keeps the wave before the pan gain, so the output is divided by the centre gain
    // of -3 dB, about 0.708. 400 samples give 20 points.
    for (int j = 0; j < 20; ++j)
        EXPECT_NEAR (rendered[(size_t) (WaveGenerator::historyLimit - 20 + j)], out.getSample (0, j * 20) / std::pow (10.0, -3.0 / 20.0), 1.0e-5);
}

TEST (WaveGenerator, RandomWalkStepsAreBoundedByTheIncrement)
{
    Oscillator o (WaveGenerator::randomWalk);
    o.generator.SetRandomSeed (1234);
    o.generator.SetPhaseIncrement (0.0001);
    o.generator.SetPan (0.0);   // 0 dB on the second channel
    // The ramp from silence must be over first, or the changing gain would add to the measured
    // steps.
    o.Render (512);
    const auto out = o.Render (4096);

    double travelled = 0.0;
    for (int i = 1; i < 4096; ++i)
    {
        const double step = out.getSample (1, i) - out.getSample (1, i - 1);
        // A step may be at most ten times the increment, here 0.001; the extra 1e-6 covers float
        // rounding.
        ASSERT_LE (std::abs (step), 0.001 + 1.0e-6);
        ASSERT_LE (std::abs (out.getSample (1, i)), 1.0f);
        travelled += std::abs (step);
    }
    // Guards against a walk that stands still, which would pass the bounds above. The most it
    // could travel is 4095 x 0.001, about 4.1.
    EXPECT_GT (travelled, 0.1);

    // The same seed walks the same way.
    Oscillator again (WaveGenerator::randomWalk);
    again.generator.SetRandomSeed (1234);
    again.generator.SetPhaseIncrement (0.0001);
    again.generator.SetPan (0.0);
    again.Render (512);
    const auto second = again.Render (4096);
    // The walk accumulates its steps, so one late sample reflects the draws before it.
    EXPECT_EQ (second.getSample (1, 4000), out.getSample (1, 4000));
}

TEST (WaveGenerator, StateRoundTripsAndDefaultsToTheSine)
{
    WaveGenerator g;
    g.SetWaveType (WaveGenerator::triangle);
    g.SetPitchCenterOffset (1.5);
    g.SetVolume (0.7);
    g.SetPan (0.2);
    g.SetSkew (0.25f);
    g.SetAAMode (0);
    g.SetPhaseAngleTarget (2.5);

    juce::ValueTree tree ("Automator");
    g.SaveState (tree);
    // The literal 3 pins the stored number: renumbering the types would change what saved trees
    // mean.
    EXPECT_EQ ((int) tree["waveType"], 3);
    EXPECT_EQ ((double) tree["pitchCenterOffset"], 1.5);
    EXPECT_EQ ((double) tree["volume"], 0.7);
    EXPECT_EQ ((double) tree["pan"], 0.2);
    EXPECT_EQ ((double) tree["skew"], 0.25);
    EXPECT_EQ ((int) tree["AAMode"], 0);
    EXPECT_EQ ((double) tree["phaseAngleTarget"], 2.5);

    WaveGenerator loaded;
    loaded.LoadState (tree);
    EXPECT_EQ (loaded.GetWaveType(), 3);
    EXPECT_EQ (loaded.GetPitchCenterOffset(), 1.5);
    EXPECT_EQ (loaded.GetVolume(), 0.7);
    EXPECT_EQ (loaded.GetPan(), 0.2);
    EXPECT_EQ (loaded.GetSkew(), 0.25);
    EXPECT_EQ (loaded.GetPhaseAngleTarget(), 2.5);
    EXPECT_EQ (loaded.GetAAMode(), 2) << "the owner's mode stays";
    EXPECT_FALSE (loaded.GetCornerMode()) << "nor is the corner mode derived";

    // A tree without "waveType" selects the sine, without "pitchCenterOffset" 1; others stay.
    juce::ValueTree empty ("Automator");
    loaded.LoadState (empty);
    EXPECT_EQ (loaded.GetWaveType(), WaveGenerator::sine);
    EXPECT_EQ (loaded.GetPitchCenterOffset(), 1.0);
    EXPECT_EQ (loaded.GetVolume(), 0.7);
}

TEST (WaveGenerator, PreparedGeneratorsRenderWithoutTheHeap)
{
    WaveGenerator g;
    g.Prepare (44100.0, 512);
    g.SetAAMode (0);
    g.SetPhaseIncrement (twoPi * 3000.0 / 44100.0);
    juce::AudioBuffer<float> out (2, 2048);
    juce::Random sizes (7);

    // Counting starts only after the generator, buffer and random source exist; from here on, type
    // and corner-mode changes count as well.
    ScopedAllocationCounter counter;
    for (int type : { 1, 2, 3, 4, 5, 0 })
    {
        g.SetWaveType (type);
        g.SetCornerMode (type == 3);
        for (int block = 0; block < 200; ++block)
        {
            // Blocks 0, 50, 100 and 150 of each type use 2048 samples, four times the prepared
            // 512; the others range from 1 to 512.
            const int n = block % 50 == 0 ? 2048 : 1 + sizes.nextInt (512);   // now and then longer than prepared
            g.Render (out, n);
            g.Advance (n);
            (void) g.WaveValue (1.0);
        }
    }

    EXPECT_EQ (counter.GetTotal(), 0);
}
