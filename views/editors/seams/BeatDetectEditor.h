#pragma once

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the beat detection overlay until its own class lands; it records the notifications it is handed.
class BeatDetectEditor : public juce::Component
{
public:
    BeatDetectEditor() { setInterceptsMouseClicks (false, false); }
    void UpdateGui (const ServerNotification& notification) { received.add (notification.function); }

    juce::Array<int> received;
};
