#pragma once

// STAND-IN (see PassThroughEffect.h): the flanger's "Depth" and "Speed" (its LFO's own two
// parameters under the flanger's units and ranges) around its own "Feedback".

#include "effects/LFOProcessor.h"
#include "instruments/seams/PassThroughEffect.h"

class FlangerProcessor : public PassThroughEffect
{
public:
    FlangerProcessor();

    void setPlayHead (juce::AudioPlayHead* head) override;

    LFOProcessor& GetLFO() noexcept { return lfo; }

private:
    LFOProcessor lfo;
};
