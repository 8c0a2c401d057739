/*
 * Converts between the units of controls and timelines, and does small geometry for drawing. The
 * fader laws rest on the decibel pair, and the pan laws reuse the fader laws with unity at 1 and a
 * 40 dB range. Input that would divide by zero mostly gets a fixed answer or a substitute divisor.
 * Beat conversion without a rate and FitSizeKeepingAspect read engine and interface globals, so
 * their results can change between calls.
 */
#include "app/NumericHelpers.h"

#include "app/AppState.h"
#include "app/EngineGlobals.h"

#include <cmath>
#include <limits>

// Neighbouring doubles just above 1 lie about 2.2e-16 apart, so at that size this is plain
// equality; the tolerance matters near zero.
bool IsNearlyEqual (double a, double b) noexcept          { return std::abs (a - b) < 1e-16; }
bool IsNearlyEqualFloat (float a, float b) noexcept       { return std::abs (a - b) < 0.000001f; }
bool IsLessOrNearlyEqual (double a, double b) noexcept    { return a < b || IsNearlyEqual (a, b); }

double GainToDecibels (double gain) noexcept
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -144.0;
}

double DecibelsToGain (double decibels) noexcept
{
    return std::pow (10.0, decibels / 20.0);
}

double PositionToGain (double p, double u, double m) noexcept
{
    p = juce::jlimit (0.0, 1.0, p);

    double d;
    // With u = 0.8 and m = -60, position 0.9 gives +5 dB and 0.4 gives -30 dB. Testing u < 1
    // avoids dividing by zero when unity is at the top.
    if (p > u && u < 1.0)
        d = (p - u) / (1.0 - u) * 10.0;
    else if (u <= 0.0)
        d = 0.0; // unity sits at the bottom: every position at or below it is unity
    else
        d = (u - p) / u * m;

    // The bottom of the fader is silence, not the small gain that m decibels would give.
    if (d == m)
        return 0.0;

    return DecibelsToGain (d);
}

double GainToPosition (double g, double u, double m) noexcept
{
    if (IsNearlyEqual (g, 0.0))
        return 0.0;

    const double d = GainToDecibels (g);
    // Inverse of the upper part: gain 2 is 6.02 dB, so with u = 0.8 it lands at about 0.92. The
    // result is not clamped to 0..1.
    if (d > 0.0)
        return d / 10.0 * (1.0 - u) + u;

    if (m == 0.0)
        return u;

    return u - d / m * u;
}

double PositionToPan (double x) noexcept
{
    // The distance from the centre runs down a 40 dB fader: 0.5 gives -20 dB, a gain of 0.1 and so
    // a pan of 0.9. The sign is put back afterwards.
    const double a = juce::jlimit (0.0, 1.0, PositionToGain (1.0 - juce::jlimit (0.0, 1.0, std::abs (x)), 1.0, -40.0));
    return x > 0.0 ? 1.0 - a : -(1.0 - a);
}

double PanToPosition (double v) noexcept
{
    // The clamp matters near the ends: a pan of 0.995 leaves a gain of 0.005, about -46 dB, whose
    // position falls below 0.
    const double a = juce::jlimit (0.0, 1.0, GainToPosition (1.0 - juce::jlimit (0.0, 1.0, std::abs (v)), 1.0, -40.0));
    return juce::jlimit (-1.0, 1.0, v > 0.0 ? 1.0 - a : -(1.0 - a));
}

double LogBase (double base, double x) noexcept
{
    return std::log (x) / std::log (base);
}

double PositiveModulo (double a, double b) noexcept
{
    if (b <= 0.0)
        return a;

    if (IsNearlyEqual (a, b))
        return 0.0;

    if (a >= 0.0)
        return std::fmod (a, b);

    // fmod keeps the sign of a: -1 modulo 4 gives d = 1 and returns 3. For -8, d is 0, and without
    // the next test the result would be 4, outside the range.
    const double d = -std::fmod (a, b);
    if (IsNearlyEqual (d, b) || IsNearlyEqual (d, 0.0))
        return 0.0;

    return b - d;
}

double RaisedCosine (double phase) noexcept
{
    // The quarter-turn shift starts the curve at its lowest point; phase 0.25 gives 0.5.
    return (std::sin (2.0 * juce::MathConstants<double>::pi * phase - juce::MathConstants<double>::halfPi) + 1.0) * 0.5;
}

juce::int64 BeatsToSamples (double beats, double tempo, double sampleRate) noexcept
{
    if (tempo <= 0.0)
        return 0;

    if (sampleRate <= 0.0)
        sampleRate = GetEngineSampleRate();

    // 4 beats at tempo 120 and 48000 Hz make 96000 samples.
    return (juce::int64) std::llround (beats * 60.0 / tempo * sampleRate);
}

double SamplesToBeats (double samples, double tempo, double sampleRate) noexcept
{
    if (sampleRate <= 0.0)
        sampleRate = GetEngineSampleRate();

    return samples * tempo / (sampleRate * 60.0);
}

double LineSlope (PointD p, PointD q) noexcept
{
    double dx = q.x - p.x;
    // A vertical step from y 0 to 1 thus has slope 1000.
    if (std::abs (dx) < 0.001)
        dx = 0.001;

    return (q.y - p.y) / dx;
}

double PointDistance (PointD p, PointD q) noexcept
{
    return std::hypot (q.x - p.x, q.y - p.y);
}

double DotProduct (PointD p, PointD q) noexcept
{
    return p.x * q.x + p.y * q.y;
}

std::pair<double, double> QuadraticRoots (double a, double b, double c) noexcept
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double discriminant = b * b - 4.0 * a * c;

    // Tested before the division by 2a. For 1, -3, 2 the roots come out as 2 and 1, the one with
    // the added square root first.
    if (a == 0.0 || discriminant < 0.0)
        return { nan, nan };

    const double root = std::sqrt (discriminant);
    return { (-b + root) / (2.0 * a), (-b - root) / (2.0 * a) };
}

namespace
{
// The span to repaint along one axis when [a0, a1) becomes [b0, b1).
std::pair<int, int> changedSpan (int a0, int a1, int b0, int b1)
{
    const bool sameStart = a0 == b0, sameEnd = a1 == b1;

    // Nothing moved, so the span is empty. With one edge fixed only the stretch the other crossed
    // counts: [0, 100) to [0, 120) gives 100 to 120.
    if (sameStart && sameEnd)
        return { a0, a0 };
    if (sameEnd)
        return { juce::jmin (a0, b0), juce::jmax (a0, b0) };
    if (sameStart)
        return { juce::jmin (a1, b1), juce::jmax (a1, b1) };

    // Both edges moved, so the whole union is repainted.
    return { juce::jmin (a0, b0), juce::jmax (a1, b1) };
}
} // namespace

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> RectangleChangeStrips (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
{
    const auto xs = changedSpan (a.getX(), a.getRight(), b.getX(), b.getRight());
    const auto ys = changedSpan (a.getY(), a.getBottom(), b.getY(), b.getBottom());

    const int unionTop = juce::jmin (a.getY(), b.getY()), unionBottom = juce::jmax (a.getBottom(), b.getBottom());
    const int unionLeft = juce::jmin (a.getX(), b.getX()), unionRight = juce::jmax (a.getRight(), b.getRight());

    // One strip has the changed columns at the union's full height, the other the changed rows at
    // its full width; either may be empty.
    return { juce::Rectangle<int>::leftTopRightBottom (xs.first, unionTop, xs.second, unionBottom),
             juce::Rectangle<int>::leftTopRightBottom (unionLeft, ys.first, unionRight, ys.second) };
}

void FitSizeKeepingAspect (int& width, int& height, int minHeight, int maxWidth, int maxHeight) noexcept
{
    const double s = GetInterfaceScale();

    // The minimum comes first so that the maxima win. At scale 1, 400 x 100 with minimum height
    // 200 becomes 800 x 200, and a maximum width of 600 then makes it 600 x 150, below the minimum
    // again.
    if (minHeight > 0 && height < s * minHeight)
    {
        const int newHeight = (int) std::lround (s * minHeight);
        // A height of 0 has no ratio to keep, so the width stays.
        if (height > 0)
            width = (int) ((double) width * newHeight / height);
        height = newHeight;
    }

    if (width > s * maxWidth)
    {
        // Truncated, not rounded, so the result does not exceed the limit.
        const int newWidth = (int) (s * maxWidth);
        if (width > 0)
            height = (int) ((double) height * newWidth / width);
        width = newWidth;
    }

    if (height > s * maxHeight)
    {
        const int newHeight = (int) (s * maxHeight);
        if (height > 0)
            width = (int) ((double) width * newHeight / height);
        height = newHeight;
    }
}
