#pragma once

#include "instruments/OscillatorVoice.h"

/** A voice of one oscillator of the pulse synthesiser: one band-limited oscillator (a square
    without step correction at first) with its volume and pitch envelopes. */
class PulseSynthVoice : public OscillatorVoice
{
public:
    PulseSynthVoice();

    bool canPlaySound (juce::SynthesiserSound* sound) override;
};
