#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the step sequencer until its own class lands.
class StepSequencerView : public juce::Component
{
public:
    StepSequencerView() { setName ("StepSequencerView"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
    void ShowView() { setVisible (true); }
};
