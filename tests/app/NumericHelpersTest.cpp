/*
 * Compares the numeric helpers and the curve spline with fixed expected results, mostly as tables
 * of cases run through one loop. The arithmetic tests call free functions directly, while the
 * spline tests build a spline from three points and then evaluate it, search it for a slope or
 * draw it into an image. Bad input (zero tempo, zero divisor, equal x, NaN) has expected results
 * too, so these are part of what callers may rely on. Two tests change state that outlives them,
 * the engine's sample rate and the interface scale with its switch, and set it again at their end.
 */
#include "app/AppState.h"
#include "app/CurveSpline.h"
#include "app/EngineGlobals.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>

TEST (NumericHelpers, FaderDecibelAndPanLaws)
{
    struct Case { const char* what; double actual, expected; };
    // The arguments are position, unity position and floor in dB. Below unity the decibels run
    // linearly to the floor: 0.4 of 0.8 with a floor of -50 gives -25 dB. Position 0 is exactly 0,
    // not the floor's small gain. Pan follows 1 - 10^(-2p) with the sign put back, so 0.5 gives 1
    // - 0.1 = 0.9; the ends must be exactly 1 and -1, where the formula alone would stop at 0.99.
    const Case cases[] = {
        { "top of the fader is +10 dB", PositionToGain (1.0, 0.75, -60.0), std::pow (10.0, 0.5) },
        { "position 0 is silence", PositionToGain (0.0, 0.75, -60.0), 0.0 },
        { "unity position", PositionToGain (0.75, 0.75, -60.0), 1.0 },
        { "unity at 0.8", PositionToGain (0.8, 0.8, -50.0), 1.0 },
        { "half way to the bottom is half the floor", PositionToGain (0.4, 0.8, -50.0), std::pow (10.0, -25.0 / 20.0) },
        { "positions are clamped", PositionToGain (1.7, 0.8, -50.0), std::pow (10.0, 0.5) },
        { "unity at the bottom is unity, not NaN", PositionToGain (0.0, 0.0, -60.0), 1.0 },
        { "gain 0 dB", GainToDecibels (1.0), 0.0 },
        { "gain of 0", GainToDecibels (0.0), -144.0 },
        { "negative gain", GainToDecibels (-1.0), -144.0 },
        { "-6 dB", DecibelsToGain (-6.0), std::pow (10.0, -0.3) },
        { "inverse of silence", GainToPosition (0.0, 0.75, -60.0), 0.0 },
        { "inverse of unity", GainToPosition (1.0, 0.8, -50.0), 0.8 },
        { "inverse of +10 dB", GainToPosition (std::pow (10.0, 0.5), 0.8, -50.0), 1.0 },
        { "inverse of -25 dB", GainToPosition (std::pow (10.0, -25.0 / 20.0), 0.8, -50.0), 0.4 },
        { "pan 0.5", PositionToPan (0.5), 0.9 },
        { "pan 1", PositionToPan (1.0), 1.0 },
        { "pan -1", PositionToPan (-1.0), -1.0 },
        { "pan centre", PositionToPan (0.0), 0.0 },
        { "pan -0.25", PositionToPan (-0.25), -(1.0 - std::pow (10.0, -0.5)) },
        { "pan inverse 0.9", PanToPosition (0.9), 0.5 },
        { "pan inverse -0.9", PanToPosition (-0.9), -0.5 },
        { "pan inverse clamps", PanToPosition (3.0), 1.0 },
        { "log base 2 of 8", LogBase (2.0, 8.0), 3.0 },
        { "raised cosine at 0", RaisedCosine (0.0), 0.0 },
        { "raised cosine at 0.5", RaisedCosine (0.5), 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, 1e-9) << c.what;
}

TEST (NumericHelpers, PositiveModuloAndComparisons)
{
    struct Case { double a, b, expected; };
    // A negative a wraps up into the range from 0 to below b: -2.5 mod 2 is -0.5 + 2 = 1.5, and an
    // exact multiple such as -4 gives 0, not 2. A divisor of zero or less returns a unchanged.
    const Case cases[] = { { -0.5, 2, 1.5 }, { 4, 2, 0 }, { 3, 0, 3 }, { -4, 2, 0 }, { 2, 2, 0 },
                           { 5.5, 2, 1.5 }, { -2.5, 2, 1.5 }, { 3, -1, 3 }, { 0, 3, 0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (PositiveModulo (c.a, c.b), c.expected) << c.a << " mod " << c.b;

    // Doubles near 1 are about 2.2e-16 apart, so 1 + 1e-17 is 1 itself, while 1 + 1e-15 is several
    // steps away and must count as different. The float version has to allow about four float
    // steps.
    EXPECT_TRUE (IsNearlyEqual (1.0, 1.0 + 1e-17));
    EXPECT_FALSE (IsNearlyEqual (1.0, 1.0 + 1e-15));
    EXPECT_TRUE (IsNearlyEqualFloat (1.0f, 1.0000005f));
    EXPECT_FALSE (IsNearlyEqualFloat (1.0f, 1.00001f));
    EXPECT_TRUE (IsLessOrNearlyEqual (1.0, 2.0));
    EXPECT_TRUE (IsLessOrNearlyEqual (2.0, 2.0));
    EXPECT_FALSE (IsLessOrNearlyEqual (2.0, 1.0));
}

TEST (NumericHelpers, BeatAndSampleConversions)
{
    // A rate unlike the 44100 passed explicitly below, so that a call falling back on the engine's
    // rate gives a different number.
    SetEngineSampleRate (48000.0);
    EXPECT_EQ (BeatsToSamples (1.0, 120.0, 44100.0), 22050);
    // A tempo of zero or less yields 0 samples instead of a division by zero or a negative length.
    EXPECT_EQ (BeatsToSamples (1.0, 0.0, 44100.0), 0);
    EXPECT_EQ (BeatsToSamples (1.0, -5.0, 44100.0), 0);
    EXPECT_EQ (BeatsToSamples (1.0, 120.0), 24000) << "the engine's rate by default";
    // A third of a 0.6 s beat is 0.2 s, or 8820 samples. 1/3 has no exact double, so the result
    // must not slip to 8819.
    EXPECT_EQ (BeatsToSamples (1.0 / 3.0, 100.0, 44100.0), 8820);
    EXPECT_EQ (BeatsToSamples (10000.0, 60.0, 192000.0), 1920000000LL);
    EXPECT_DOUBLE_EQ (SamplesToBeats (22050.0, 120.0, 44100.0), 1.0);
    // A negative rate selects the engine's: 24000 / 48000 is 0.5 s, one beat at 120.
    EXPECT_DOUBLE_EQ (SamplesToBeats (24000.0, 120.0, -1.0), 1.0);
    SetEngineSampleRate (44100.0);
}

TEST (NumericHelpers, GeometryHelpers)
{
    EXPECT_DOUBLE_EQ (LineSlope ({ 0, 0 }, { 2, 1 }), 0.5);
    EXPECT_DOUBLE_EQ (LineSlope ({ 1, 0 }, { 1, 1 }), 1000.0) << "equal x uses 0.001";
    EXPECT_DOUBLE_EQ (PointDistance ({ 0, 0 }, { 3, 4 }), 5.0);
    EXPECT_DOUBLE_EQ (DotProduct ({ 1, 2 }, { 3, 4 }), 11.0);

    // The root with the added square root comes first: (3 + 1) / 2 = 2, then (3 - 1) / 2 = 1.
    auto roots = QuadraticRoots (1, -3, 2);
    EXPECT_DOUBLE_EQ (roots.first, 2.0);
    EXPECT_DOUBLE_EQ (roots.second, 1.0);
    EXPECT_TRUE (std::isnan (QuadraticRoots (1, 0, 1).first));
    // With a = 0 the equation is not solved as a line; the plain formula would give -2 / 0, an
    // infinity, but NaN is required.
    EXPECT_TRUE (std::isnan (QuadraticRoots (0, 1, 1).second));

    using R = juce::Rectangle<int>;
    struct Case { R a, b, s1, s2; };
    // s1 covers the change in x over the full height, s2 the change in y over the full width. An
    // unchanged axis gives a strip of zero thickness whose position is still compared.
    const Case cases[] = {
        // Growing to the right: the strip between the old and the new right edge, full height.
        { R (0, 0, 100, 50), R (0, 0, 150, 50), R (100, 0, 50, 50), R (0, 0, 150, 0) },
        // Moving the left edge with the right edge fixed.
        { R (20, 0, 80, 50), R (10, 0, 90, 50), R (10, 0, 10, 50), R (10, 0, 90, 0) },
        // Nothing shared: the union on both axes.
        { R (0, 0, 10, 10), R (20, 30, 10, 10), R (0, 0, 30, 40), R (0, 0, 30, 40) },
        // Identical rectangles change nothing.
        { R (5, 5, 10, 10), R (5, 5, 10, 10), R (5, 5, 0, 10), R (5, 5, 10, 0) },
    };
    for (const auto& c : cases)
    {
        auto strips = RectangleChangeStrips (c.a, c.b);
        EXPECT_EQ (strips.first, c.s1) << c.a.toString() << " -> " << c.b.toString();
        EXPECT_EQ (strips.second, c.s2) << c.a.toString() << " -> " << c.b.toString();
    }
}

TEST (NumericHelpers, FitSizeKeepingAspectUsesTheInterfaceScale)
{
    GetOptions().ui_scale = 2.0;
    SetInterfaceScalerActive (true);

    int w = 100, h = 50;
    // The limits are minimum height, maximum width and maximum height, before scaling; w and h are
    // changed in place. Here 80 / 50 = 1.6 also takes the width from 100 to 160.
    FitSizeKeepingAspect (w, h, 40, 1000, 1000);   // below 2 × 40: grows to 80 high
    EXPECT_EQ (h, 80);
    EXPECT_EQ (w, 160);

    w = 900, h = 300;
    FitSizeKeepingAspect (w, h, 0, 300, 1000);     // wider than 2 × 300
    EXPECT_EQ (w, 600);
    EXPECT_EQ (h, 200);

    w = 100, h = 900;
    FitSizeKeepingAspect (w, h, 0, 1000, 200);     // higher than 2 × 200
    EXPECT_EQ (h, 400);
    // 100 × 400 / 900 is 44.4, brought to a whole 44.
    EXPECT_EQ (w, 44);

    w = 10, h = 0;
    FitSizeKeepingAspect (w, h, 0, 1000, 1000);    // zero height: nothing to scale by
    EXPECT_EQ (w, 10);

    SetInterfaceScalerActive (false);
    GetOptions().ui_scale = 1.0;
}

// Reference values for the spline through P0 (0, 0), P1 (1, 2), P2 (3, 1) with the slopes
// 2, 1/3 and −1/2, computed independently with scipy.interpolate.CubicHermiteSpline:
//   s(0.25) = 0.578125, s(0.5) = 1.2083333333, s(1.5) = 1.984375, s(2) = 1.7083333333, s(2.5) = 1.328125
// Segment 0 has c0..c3 = 0, 2, 5/3, −5/3; its slope is 2 again at x = 2/3, where s = 128/81.
// Segment 1 has slope −1/2 at x = 5/3, where s = 1.9135802469.
TEST (CurveSpline, MatchesAnIndependentHermiteSpline)
{
    // The end slopes are those of the chords, 2 / 1 and -1 / 2; the slope at P1 is that of the
    // line from P0 to P2, 1 / 3.
    const auto spline = BuildHermiteSpline ({ 0, 0 }, { 1, 2 }, { 3, 1 });
    ASSERT_TRUE (spline.IsCubic());

    const auto& t = spline.GetTable();
    EXPECT_EQ (t[0], 14.0);
    EXPECT_EQ (t[2], 3.0);
    EXPECT_EQ (t[4], 1.0);
    // The coefficients start at index 6, four to a segment in rising powers, so index 10 is the
    // constant term of segment 1: the y of P1.
    EXPECT_NEAR (t[6], 0.0, 1e-12);
    EXPECT_NEAR (t[7], 2.0, 1e-12);
    EXPECT_NEAR (t[8], 5.0 / 3.0, 1e-12);
    EXPECT_NEAR (t[9], -5.0 / 3.0, 1e-12);
    EXPECT_NEAR (t[10], 2.0, 1e-12);

    const std::pair<double, double> values[] = { { 0.25, 0.578125 }, { 0.5, 1.2083333333333333 }, { 1.5, 1.984375 },
                                                 { 2.0, 1.7083333333333335 }, { 2.5, 1.328125 }, { 3.0, 1.0 } };
    for (auto [x, y] : values)
        EXPECT_NEAR (spline.Evaluate (x), y, 1e-12) << x;

    double x = 0.5;
    EXPECT_NEAR (FindSplineSlopePoint (spline, 0.0, 1.0, 2.0, x), 128.0 / 81.0, 1e-12);
    EXPECT_NEAR (x, 2.0 / 3.0, 1e-12) << "of the roots 0 and 2/3 the one nearer the middle";

    x = 0.5;
    // Both roots, 0 and 2/3, lie outside 0.9 to 1, so the caller's x has to survive the failed
    // search.
    FindSplineSlopePoint (spline, 0.9, 1.0, 2.0, x);
    EXPECT_EQ (x, 0.5) << "no root inside the range keeps x";
}

TEST (CurveSpline, InterpolationMovesToTheExtremeOnTheSameSide)
{
    double x = 0.5, y = 0.0;
    // x goes in as a place in a segment and comes out where the curve runs parallel to that
    // segment's chord; y receives the value there. From 0.5 the chord P0 to P1 has slope 2, which
    // leads to 2/3.
    InterpolateSplineSegment ({ 0, 0 }, { 1, 2 }, { 3, 1 }, x, y);
    EXPECT_NEAR (x, 2.0 / 3.0, 1e-12);
    EXPECT_NEAR (y, 128.0 / 81.0, 1e-12);

    x = 2.5;
    InterpolateSplineSegment ({ 0, 0 }, { 1, 2 }, { 3, 1 }, x, y);
    EXPECT_NEAR (x, 5.0 / 3.0, 1e-12);
    EXPECT_NEAR (y, 1.9135802469135805, 1e-12);
}

TEST (CurveSpline, DegeneratePointsNeverThrowOrReturnNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { PointD p0, p1, p2; };
    const Case cases[] = {
        { { 1, 0 }, { 1, 2 }, { 3, 1 } },      // two points at one x
        { { 1, 1 }, { 1, 1 }, { 1, 1 } },      // all at one place
        { { 3, 0 }, { 1, 2 }, { 0, 1 } },      // out of order
        { { 0, nan }, { 1, 2 }, { 2, 1 } },
    };

    for (const auto& c : cases)
    {
        const auto spline = BuildHermiteSpline (c.p0, c.p1, c.p2);
        // Callers can tell from this flag that no cubic was built; evaluation still has to work.
        EXPECT_FALSE (spline.IsCubic());
        // Includes places outside the points, at -1 and 4.
        for (double x : { -1.0, 0.0, 0.5, 1.0, 1.5, 2.0, 4.0 })
        {
            double xx = x, y = 0.0;
            InterpolateSplineSegment (c.p0, c.p1, c.p2, xx, y);
            // A NaN in P0 may carry through to y, so for that case only the calls themselves are
            // exercised.
            if (std::isfinite (c.p0.y))
            {
                EXPECT_TRUE (std::isfinite (y)) << x;
            }
        }
    }

    // Straight lines between the points stand in: halfway between (1, 2) and (3, 1).
    EXPECT_DOUBLE_EQ (BuildHermiteSpline ({ 1, 0 }, { 1, 2 }, { 3, 1 }).Evaluate (2.0), 1.5);
}

TEST (CurveSpline, DrawsAPolylineThroughTheCurve)
{
    // A steep spline drawn into an image: pixels along the curve are set.
    const auto spline = BuildHermiteSpline ({ 0, 10 }, { 50, 40 }, { 100, 10 });
    juce::Image image (juce::Image::RGB, 110, 60, true);
    {
        // The graphics context ends with this block, so that drawing is complete before the pixels
        // are read.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        DrawSplineCurve (g, 0, 10, 100, spline, 1.0f);
    }

    int lit = 0;
    for (int x = 2; x < 98; x += 8)
    {
        // The spline's y is used as the image row without flipping. Two rows either way allow for
        // rounding and antialiasing.
        const int y = (int) std::lround (spline.Evaluate (x));
        bool found = false;
        for (int dy = -2; dy <= 2; ++dy)
            found = found || image.getPixelAt (x, y + dy).getBrightness() > 0.3f;
        lit += found ? 1 : 0;
    }
    // The columns are 2, 10, and so on to 90, which makes 12, and each one must show the line.
    EXPECT_EQ (lit, 12);
}
