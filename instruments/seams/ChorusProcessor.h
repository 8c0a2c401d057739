#pragma once

// STAND-IN (see PassThroughEffect.h): the chorus's "Delay", its LFO's "Speed" and "Depth",
// and "Stereo".

#include "effects/LFOProcessor.h"
#include "instruments/seams/PassThroughEffect.h"

class ChorusProcessor : public PassThroughEffect
{
public:
    ChorusProcessor();

    void setPlayHead (juce::AudioPlayHead* head) override;

private:
    LFOProcessor lfo;
};
