/*
 * Converts between decibels and linear gain, builds the pan law on that and limits cut
 * frequencies, all without state.
 */
#include "effects/EffectGain.h"

#include <algorithm>
#include <cmath>

double EffectDecibelsToGain (double decibels) noexcept
{
    return decibels <= -100.0 ? 0.0 : std::pow (10.0, decibels * 0.05);
}

double EffectGainToDecibels (double gain) noexcept
{
    return gain > 0.0 ? std::max (-100.0, 20.0 * std::log10 (gain)) : -100.0;
}

float EffectPanGain (double p) noexcept
{
    return (float) EffectDecibelsToGain (-3.0 * std::pow (2.0 * p, 3.0));
}

double EffectCutFrequency (double hz, double sampleRate) noexcept
{
    // A little below half the rate, where the sections stay valid.
    constexpr double highestRatio = 0.49;
    // The inner max keeps the upper bound at 1 or more, since std::clamp is undefined when its
    // bounds cross.
    return std::clamp (std::isfinite (hz) ? hz : 20.0, 1.0, std::max (1.0, highestRatio * sampleRate));
}
