#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the real ClipViewScrollBar until it lands.
class ClipViewScrollBar : public juce::Component
{
public:
    void Refresh() {}
    void UpdateGui (const ServerNotification&) {}
};
