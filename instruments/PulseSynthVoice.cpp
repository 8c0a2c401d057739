/*
 * Sets up a one-oscillator voice as a square wave and accepts a VoridovEvavoSound but no other
 * sound.
 */
#include "instruments/PulseSynthVoice.h"

#include "instruments/VoridovEvavoSound.h"

PulseSynthVoice::PulseSynthVoice() : OscillatorVoice (1)
{
    GetOscillator (0).SetWaveType (WaveGenerator::square);
    GetOscillator (0).SetAAMode (2);
}

bool PulseSynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<VoridovEvavoSound*> (sound) != nullptr;
}
