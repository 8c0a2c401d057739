#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the share menu button until its own class lands.
class ShareMenuButton : public juce::Component
{
public:
    ShareMenuButton() { setName ("ShareMenuButton"); }
    void UpdateGui (const ServerNotification&) {}
};
