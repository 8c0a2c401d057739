#pragma once

#include "instruments/HeldNoteSynthesiser.h"

/** One oscillator (A, B or SUB) of the pulse synthesiser: its pool of PulseSynthVoice voices and
    its one VoridovEvavoSound. */
class Pulse_Synth : public HeldNoteSynthesiser
{
public:
    Pulse_Synth();
};
