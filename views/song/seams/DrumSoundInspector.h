#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the drum sound inspector until its own class lands.
class DrumSoundInspector : public juce::Component
{
public:
    DrumSoundInspector() { setName ("DrumSoundInspector"); }
    void UpdateGui (const ServerNotification&) {}
    void Refresh() {}
};
