#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the real MiniTimelineView until it lands.
class MiniTimelineView : public juce::Component
{
public:
    void UpdateGui (const ServerNotification&) {}
};
