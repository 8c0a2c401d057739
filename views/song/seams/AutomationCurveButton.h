#pragma once

#include "ui/ButtonControl.h"

// Stands in for the real AutomationCurveButton until it lands.
class AutomationCurveButton : public ButtonControl
{
public:
    explicit AutomationCurveButton (int curveDataType) { SetDataType (curveDataType); }
    void SetTrack (int trackIndex) { SetIndex (trackIndex); }
};
