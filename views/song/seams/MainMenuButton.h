#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the application menu button until its own class lands.
class MainMenuButton : public juce::Component
{
public:
    MainMenuButton() { setName ("MainMenuButton"); }
    void UpdateGui (const ServerNotification&) {}
};
