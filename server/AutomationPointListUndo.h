#pragma once

#include "model/AutomationCurveData.h"
#include "server/UndoAction.h"

#include <vector>

/** Snapshot of an automation curve's points (objects, places, values, selected flags) and of
    its selected point. */
class AutomationPointListUndo : public UndoAction
{
public:
    explicit AutomationPointListUndo (AutomationCurveData* curve);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    struct CapturedPoint
    {
        double position, value;
        bool selected;
        AutomationPointData::Ptr point;
    };

    AutomationCurveData::Ptr curve;
    std::vector<CapturedPoint> points;
    int selectedPoint = -1;
};
