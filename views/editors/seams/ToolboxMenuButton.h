#pragma once

// Stands in for the edit-tool button until the real class lands; it records its notifications.

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ToolboxMenuButton : public juce::Component
{
public:
    ToolboxMenuButton (int dataType, juce::Component* toolWindow) : type (dataType), window (toolWindow) {}
    void UpdateGui (const ServerNotification& notification) { received.add (notification.target); }

    int type;
    juce::Component* window;
    juce::Array<int> received;
};
