/*
 * Sets up the base voice's three oscillators, one square and two sines, builds the step-correction
 * tables they share, and accepts ElectroSynthSound sounds only.
 */
#include "instruments/SubSynthVoice.h"

#include "instruments/ElectroSynthSound.h"

SubSynthVoice::SubSynthVoice() : OscillatorVoice (3)
{
    for (int i = 0; i < 3; ++i)
    {
        auto& o = GetOscillator (i);
        o.SetWaveType (i == 0 ? WaveGenerator::square : WaveGenerator::sine);
        o.SetAAMode (0);
        o.SetCornerMode (false);
    }
    WaveGenerator::BuildMinBlepTables();
}

bool SubSynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<ElectroSynthSound*> (sound) != nullptr;
}
