#pragma once

#include "instruments/HeldNoteSynthesiser.h"

/** The note engine of the subtractive synthesiser: its pool of SubSynthVoice voices and its one
    ElectroSynthSound. */
class Subtractive_Synthesiser : public HeldNoteSynthesiser
{
public:
    Subtractive_Synthesiser();
};
