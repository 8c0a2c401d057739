/*
 * Stateless grid arithmetic in beats; both SnapToGrid forms share roundToGrid, and the marker form
 * applies its limits before and after it.
 */
#include "app/GridHelpers.h"

#include "app/NumericHelpers.h"

#include <cmath>

double GetBarLengthInBeats (int numerator, int denominator) noexcept
{
    return denominator > 0 ? 4.0 / denominator * numerator : 0.0;
}

double RoundToBarMultiple (double x, double bar) noexcept
{
    if (x < 0.5)
        return 0.0;
    // Each limit is midway between neighbouring results: with 4-beat bars, 5.9 gives 4 and 6 gives
    // 8.
    if (x < 1.5 * bar) return bar;
    if (x < 3.0 * bar) return 2.0 * bar;
    if (x < 6.0 * bar) return 4.0 * bar;
    if (x < 12.0 * bar) return 8.0 * bar;
    if (x < 24.0 * bar) return 16.0 * bar;
    return 0.0;
}

namespace
{
double roundToGrid (double a, double d) noexcept
{
    const double r = PositiveModulo (a, d);
    if (r != 0.0)
        a = r <= d / 2.0 ? a - r : a + (d - r);
    return a;
}
} // namespace

double SnapToGrid (double a, double b, double c, double d) noexcept
{
    if (a == b || d == 0.0)
        return a;

    if (b < c && a > c)
        return c - d;
    if (a < c && b > c)
        return c + d;

    a = roundToGrid (a, d);

    // Rounding can land on the marker: a 3.8, b 2, c 4, d 1 rounds to 4, so 3 is returned.
    if (std::abs (c - a) < d && b != c)
        return b < c ? c - d : c + d;
    return a;
}

double SnapToGrid (double a, double b, double d) noexcept
{
    if (a == b || d == 0.0)
        return a;
    return roundToGrid (a, d);
}

double NextLaunchBeat (double a, double b) noexcept
{
    if (b <= 0.0)
        return a;

    const double r = PositiveModulo (a, b);
    // A remainder near zero keeps a, sparing a whole extra length; a 5 with b 4 gives 8.
    return IsNearlyEqual (r, 0.0) ? a : a + b - r;
}
