#pragma once

// Stands in for the rack automation curve editor until it lands; the timeline only places it.

#include "server/ServerNotification.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor of the selected automation curve over one track row. Message thread. */
class AutomationCurveEditor : public juce::Component
{
public:
    explicit AutomationCurveEditor (int curveType) : curveType (curveType) {}

    void SetTrackIndex (int index) { trackIndex = index; }
    void UpdateGui (const ServerNotification&) {}

private:
    int curveType = 0, trackIndex = -1;
};
