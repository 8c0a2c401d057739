#include "instruments/InstrumentSynthesiser.h"

InstrumentSynthesiser::InstrumentSynthesiser()
{
    // Events land on their own sample: the framework's default would move them by up to 32.
    setMinimumRenderingSubdivisionSize (1, false);
}

void InstrumentSynthesiser::SetWheelParameters (ParameterValueObject* pitchBend, ParameterValueObject* modWheel) noexcept
{
    pitchBendParameter = pitchBend;
    modWheelParameter = modWheel;
}

void InstrumentSynthesiser::SetChannelOnePitchWheel (int w)
{
    const juce::ScopedLock sl (lock);
    lastPitchWheelValues[0] = w;
    for (int i = getNumVoices(); --i >= 0;)
        getVoice (i)->pitchWheelMoved (w);
}

void InstrumentSynthesiser::StopAllVoices()
{
    const juce::ScopedLock sl (lock);
    for (int i = getNumVoices(); --i >= 0;)
        if (auto* v = getVoice (i); v->isVoiceActive())
            v->stopNote (0.0f, false);
}
