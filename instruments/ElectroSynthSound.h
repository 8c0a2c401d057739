#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The one sound of the subtractive synthesiser: every note, every channel. */
class ElectroSynthSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};
