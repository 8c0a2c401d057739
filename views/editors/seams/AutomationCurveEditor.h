#pragma once

// Stands in for the automation curve editor until the real class lands; it records the notifications it is handed.

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AutomationCurveEditor : public juce::Component
{
public:
    explicit AutomationCurveEditor (int dataType) : type (dataType) { setInterceptsMouseClicks (false, false); }
    void UpdateGui (const ServerNotification& notification) { received.add (notification.target); }

    int type;
    juce::Array<int> received;
};
