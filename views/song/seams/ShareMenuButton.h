#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the share menu button until its own class lands.
class ShareMenuButton : public juce::Component
{
public:
    ShareMenuButton() { setName ("ShareMenuButton"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
};
