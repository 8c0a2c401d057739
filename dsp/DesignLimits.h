#pragma once

#include <algorithm>
#include <cmath>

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

} // namespace Dsp
