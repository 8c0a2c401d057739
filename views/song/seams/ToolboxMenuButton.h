#pragma once

#include "server/ServerNotification.h"
#include "views/song/seams/StandInPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the edit-tool window button until its own class lands.
class ToolboxMenuButton : public juce::Component
{
public:
    ToolboxMenuButton() { setName ("ToolboxMenuButton"); }
    void UpdateGui (const ServerNotification&) {}
    void paint (juce::Graphics& g) override { PaintStandIn (g, *this); }
    void SetWindow (juce::Component* window) { toolWindow = window; }

private:
    juce::Component* toolWindow = nullptr;
};
