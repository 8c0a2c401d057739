#pragma once

#include "server/ServerNotification.h"
#include "ui/ButtonControl.h"

// Stands in for the automation curve button until the real class lands.
class AutomationCurveButton : public ButtonControl
{
public:
    explicit AutomationCurveButton (int curveDataType) { SetDataType (curveDataType); }
    void SetTrack (int trackIndex) { SetIndex (trackIndex); }
    void UpdateGui (const ServerNotification& notification) { ServerValueChanged (notification); }
};
