#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the automation curve editor until the real class lands; it records the notifications it is handed.
class AutomationCurveEditor : public juce::Component
{
public:
    explicit AutomationCurveEditor (int dataType) : type (dataType) { setInterceptsMouseClicks (false, false); }
    void SetTrackIndex (int index) { trackIndex = index; }
    void UpdateGui (const ServerNotification& notification) { received.add (notification.target); }

    int type;
    int trackIndex = -1;
    juce::Array<int> received;
};
