#pragma once

// Stands in for the song's loop marker band until the track list's owner lands it.

#include "server/DataTypes.h"
#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The loop start and end marker band of a data type. Message thread. */
class LoopMarkerControl : public juce::Component,
                          public BaseGuiControl
{
public:
    explicit LoopMarkerControl (int dataType)
    {
        SetOwnerComponent (this);
        SetTarget (dataType, DF_LOOP, -1);
    }
};
