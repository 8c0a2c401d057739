#pragma once

#include "instruments/OscillatorVoice.h"

/** A voice of the subtractive synthesiser: three band-limited oscillators ("V1" a square, "V2"
    and "V3" sines, all with step correction) sharing the volume and pitch envelopes; one of
    them may take the instrument's LFO offset. */
class SubSynthVoice : public OscillatorVoice
{
public:
    SubSynthVoice();

    bool canPlaySound (juce::SynthesiserSound* sound) override;
};
