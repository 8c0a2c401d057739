/*
 * Converts decibels, velocity and pan to linear gains, and applies gains and wet/dry mixes to
 * audio blocks. The velocity and pan curves are worked out in decibels and end in
 * InstrumentDecibelsToGain, so its floor holds for them too.
 */
#include "instruments/InstrumentGain.h"

#include "plugins/InternalPlugin.h"

#include <cmath>

float InstrumentDecibelsToGain (double dB) noexcept
{
    return dB > -100.0 ? (float) std::pow (10.0, dB / 20.0) : 0.0f;
}

float VelocityToGain (float v) noexcept
{
    // exp (log (v) / 5) is the fifth root, and v = 0 comes out as 0 by way of minus infinity. v =
    // 0.5 gives 0.871, then -10.4 dB and a gain of about 0.30.
    const float shaped = juce::jlimit (0.0f, 1.0f, std::exp (std::log (v) / 5.0f));
    return InstrumentDecibelsToGain (80.0 * (double) shaped - 80.0);
}

float PanLawGain (double x) noexcept
{
    return InstrumentDecibelsToGain (3.0 - 3.0 * x * x * x);
}

float PanLawLeft (double p) noexcept
{
    return PanLawGain (2.0 * p);
}

float PanLawRight (double p) noexcept
{
    // Mirrors the left side: p = 0.25 gives 2.6 dB there (x = 0.5) and -7.1 dB here (x = 1.5).
    return PanLawGain (2.0 - 2.0 * p);
}

void MasterGainStage::Apply (juce::AudioBuffer<float>& buffer, int numSamples, double dB, double p) noexcept
{
    const float h = InstrumentDecibelsToGain (dB);
    const float targets[2] { h * PanLawLeft (p), h * PanLawRight (p) };
    const int n = juce::jmin (numSamples, buffer.getNumSamples());

    for (int c = 0; c < 2; ++c)
    {
        if (c < buffer.getNumChannels() && n > 0)
            buffer.applyGainRamp (c, 0, n, previous[c], targets[c]);
        // Stored even when the channel is absent or the block is empty, so the next ramp starts
        // from these targets.
        previous[c] = targets[c];
    }
}

void ClearIfNotANumber (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    if (n <= 0 || buffer.hasBeenCleared() || buffer.getNumChannels() == 0)
        return;

    // A single sample that is not a number carries through the sum of squares into the level.
    float sum = buffer.getRMSLevel (0, 0, n);
    if (buffer.getNumChannels() > 1)
        sum += buffer.getRMSLevel (1, 0, n);
    if (std::isnan (sum))
        buffer.clear();
}

void MixWetEffect (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& scratch, InternalPlugin& effect,
                   float m, juce::MidiBuffer& midi, int numSamples)
{
    if (! (m > 0.0f))
        return;

    const int channels = juce::jmin (2, buffer.getNumChannels(), scratch.getNumChannels());
    for (int c = 0; c < channels; ++c)
        scratch.copyFrom (c, 0, buffer, c, 0, numSamples);

    effect.ProcessBlockInternal (scratch, midi);

    for (int c = 0; c < channels; ++c)
    {
        if (m >= 1.0f)
        {
            buffer.copyFrom (c, 0, scratch, c, 0, numSamples);
            continue;
        }
        // The dry signal is scaled before the wet is added, or the wet part would be scaled too.
        buffer.applyGain (c, 0, numSamples, 1.0f - m);
        buffer.addFrom (c, 0, scratch, c, 0, numSamples, m);
    }
}
