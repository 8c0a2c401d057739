#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The one sound of each oscillator of the pulse synthesiser: every note, every channel. */
class VoridovEvavoSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};
