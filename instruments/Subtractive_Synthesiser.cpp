/*
 * Registers the ElectroSynthSound that SubSynthVoice looks for in canPlaySound.
 */
#include "instruments/Subtractive_Synthesiser.h"

#include "instruments/ElectroSynthSound.h"

Subtractive_Synthesiser::Subtractive_Synthesiser()
{
    addSound (new ElectroSynthSound());
}
