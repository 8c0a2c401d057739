/*
 * Computes the coefficients of a one-pole low pass and of a two-pole resonator.
 */
#include "dsp/Custom.h"

#include "dsp/DesignLimits.h"

#include <algorithm>
#include <cmath>

namespace Dsp::Custom
{
namespace
{
constexpr double twoPi = 2.0 * 3.14159265358979323846;
} // namespace

Biquad OnePoleCoefficients (double sampleRate, double frequency) noexcept
{
    // The limited frequency is above zero, so p stays below 1 and the pole inside the unit circle.
    const double p = std::exp (-twoPi * LimitedNormalisedFrequency (sampleRate, frequency));
    Biquad b;
    b.b0 = 1.0 - p;
    b.a1 = -p;
    return b;
}

Biquad TwoPoleCoefficients (double sampleRate, double frequency, double q) noexcept
{
    const double f = LimitedNormalisedFrequency (sampleRate, frequency);
    const auto qInfo = ParamInfo::forId (idQ);
    q = std::isfinite (q) ? qInfo.clamp (q) : qInfo.getDefault();
    const double r = std::exp (-0.5 * twoPi * f / q);
    Biquad b;
    b.a1 = -2.0 * r * std::cos (twoPi * f);
    b.a2 = r * r;
    // The gain is measured from the section's own response at f, so a1 and a2 have to be set
    // first.
    b.b0 = 1.0 / std::abs (b.response (f));
    return b;
}
} // namespace Dsp::Custom
