#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the mixer until its own class lands.
class MixerView : public juce::Component
{
public:
    MixerView() { setName ("MixerView"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
};
