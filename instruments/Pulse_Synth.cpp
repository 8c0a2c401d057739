/*
 * Adds the sound a note needs before a voice can start.
 */
#include "instruments/Pulse_Synth.h"

#include "instruments/VoridovEvavoSound.h"

Pulse_Synth::Pulse_Synth()
{
    addSound (new VoridovEvavoSound());
}
