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
