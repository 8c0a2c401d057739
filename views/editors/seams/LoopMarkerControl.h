#pragma once

// Stands in for the loop marker control until the real class lands.

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LoopMarkerControl : public juce::Component
{
public:
    explicit LoopMarkerControl (int dataType) : type (dataType) {}
    void SetTarget (int dataType) { type = dataType; }
    void ServerValueChanged (const ServerNotification&) {}

    int type;
};
