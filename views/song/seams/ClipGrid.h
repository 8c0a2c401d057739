#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the real ClipGrid until it lands.
class ClipGrid : public juce::Component
{
public:
    void SetRowHeight (int) {}
    void SetFirstVisibleRow (double) {}
    void UpdateGui (const ServerNotification&) {}
};
