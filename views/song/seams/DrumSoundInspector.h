#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the drum sound inspector until its own class lands.
class DrumSoundInspector : public juce::Component
{
public:
    DrumSoundInspector() { setName ("DrumSoundInspector"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
    void Refresh() {}
};
