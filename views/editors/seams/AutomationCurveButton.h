#pragma once

// Stands in for the automation curve button until the real class lands; it records its data type and notifications.

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AutomationCurveButton : public juce::Component
{
public:
    explicit AutomationCurveButton (int dataType) : type (dataType) {}
    void SetDataType (int dataType) { type = dataType; }
    void UpdateGui (const ServerNotification& notification) { received.add (notification.target); }

    int type;
    juce::Array<int> received;
};
