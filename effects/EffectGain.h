#pragma once

/** The effects' decibel convention: 10^(dB x 0.05), with -100 dB and below as silence, and
    back max(-100, 20 log10 g), -100 for g <= 0. (The mixer's own law is in NumericHelpers.)
    Pure functions, any thread. */
double EffectDecibelsToGain (double decibels) noexcept;
double EffectGainToDecibels (double gain) noexcept;
