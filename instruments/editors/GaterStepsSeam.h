#pragma once

#include "effects/GaterProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Stands in for the gater's own step editor until the gater has one: the same size (8 columns
    of min (W / 2, V) by 4 rows of the control height) and a read-only picture of the step
    count. Message thread. */
class GaterStepsSeam : public juce::Component
{
public:
    explicit GaterStepsSeam (GaterProcessor& gater);

    void paint (juce::Graphics& g) override;

private:
    GaterProcessor& gater;
};
