#pragma once

// Stands in for the time-signature button until the real class lands.

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TimeSignatureButton : public juce::Component
{
public:
    void SetDataType (int dataType) { type = dataType; }
    void UpdateGui (const ServerNotification&) {}

    int type = 0;
};
