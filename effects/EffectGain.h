#pragma once

/** The effects' decibel convention: 10^(dB x 0.05), with -100 dB and below as silence, and
    back max(-100, 20 log10 g), -100 for g <= 0. (The mixer's own law is in NumericHelpers.)
    Pure functions, any thread. */
double EffectDecibelsToGain (double decibels) noexcept;
double EffectGainToDecibels (double gain) noexcept;

/** The pan law of the delay lines and the glitch machine's wet signal, for the side that is p
    (0..1) of the way towards the other one: 10^(-3 (2p)^3 / 20), the near side at 0 dB, both
    at -3 dB at the centre, the far side at -24 dB. */
float EffectPanGain (double p) noexcept;

/** A cut filter's frequency as JUCE's second-order designs can take it: limited to
    1 Hz .. 0.49 of the rate (20 Hz for a value that is not a number). */
double EffectCutFrequency (double hz, double sampleRate) noexcept;
