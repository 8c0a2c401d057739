#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

namespace Dsp
{

/** The frequency a design computes with, as a fraction of the sample rate. It stays inside
    1e-6 .. 0.49: at and above half the rate the cookbook's alpha turns negative and the
    bilinear pre-warp grows without bound, so the poles would leave the unit circle. A missing
    or meaningless rate reads as 44.1 kHz. */
inline double LimitedNormalisedFrequency (double sampleRate, double frequency) noexcept
{
    constexpr double lowest = 1.0e-6, highest = 0.49;

    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        sampleRate = 44100.0;

    const double r = frequency / sampleRate;
    return std::isfinite (r) ? std::clamp (r, lowest, highest) : highest;
}

/** The pre-warped analogue frequency tan(pi f / fs) of a limited frequency. */
inline double WarpedFrequency (double sampleRate, double frequency) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    return std::tan (pi * LimitedNormalisedFrequency (sampleRate, frequency));
}

/** A band's two edges around its centre, each pre-warped on its own so that the edge response
    lands on them exactly, the upper kept above the lower. A centre that is not finite reads as
    1 kHz, a bandwidth that is not positive as 1 Hz. */
inline std::pair<double, double> WarpedBandEdges (double sampleRate, double centre, double bandwidthHz) noexcept
{
    if (! std::isfinite (centre))
        centre = 1000.0;
    if (! (std::isfinite (bandwidthHz) && bandwidthHz > 0.0))
        bandwidthHz = 1.0;
    const double w1 = WarpedFrequency (sampleRate, centre - bandwidthHz * 0.5);
    double w2 = WarpedFrequency (sampleRate, centre + bandwidthHz * 0.5);
    if (! (w2 > w1))
        w2 = w1 * (1.0 + 1.0e-6);
    return { w1, w2 };
}

} // namespace Dsp
