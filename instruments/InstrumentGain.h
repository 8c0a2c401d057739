#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class InternalPlugin;

/** The gain curves and block stages the built-in instruments share. All real-time safe: no
    allocation, no lock; called on the audio thread. */

/** 10^(dB / 20), with -100 dB and below giving 0. */
float InstrumentDecibelsToGain (double dB) noexcept;

/** Velocity or aftertouch v (0..1): 10^((80 v^0.2 - 80) / 20), so 1 gives 1 and 0 gives 0.0001. */
float VelocityToGain (float v) noexcept;

/** The cubic pan law's gain for x in 0..2: 10^((3 - 3x^3) / 20), 0 when that is -100 dB or less.
    law(0) is +3 dB, law(1) 0 dB, law(2) -21 dB. */
float PanLawGain (double x) noexcept;

/** The gains of the two channels for a normalised pan p (0 at -100, 0.5 centre, 1 at +100):
    channel 0 is the louder side at p = 0, so -100 means channel 0. */
float PanLawLeft (double p) noexcept;
float PanLawRight (double p) noexcept;

/** The master stage: gain and pan ramped over one block from the gains the last block ended
    with. */
class MasterGainStage
{
public:
    /** Applies dB gain and normalised pan to channels 0 and 1 of the first numSamples samples. */
    void Apply (juce::AudioBuffer<float>& buffer, int numSamples, double dB, double normalisedPan) noexcept;
    void Reset() noexcept { previous[0] = previous[1] = 0.0f; }
    float GetPreviousGain (int channel) const noexcept { return previous[channel & 1]; }

private:
    float previous[2] { 0.0f, 0.0f };
};

/** When the sum of the two channels' RMS levels over the samples is not a number and the buffer
    is not marked clear, zeroes every channel and marks it clear. */
void ClearIfNotANumber (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

/** One wet/dry send: with wet amount m (0..1) above 0, channels 0 and 1 of the buffer are
    copied into scratch (sized to numSamples beforehand), the effect processes scratch, then
    buffer = buffer x (1 - m) + scratch x m. m <= 0 skips the effect. */
void MixWetEffect (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& scratch, InternalPlugin& effect,
                   float m, juce::MidiBuffer& midi, int numSamples);
