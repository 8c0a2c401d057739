#pragma once

#include "model/AutomationSetData.h"
#include "server/UndoAction.h"

#include <vector>

/** Snapshot of an automation set's curves and of its selected curve. */
class AutomationCurveListUndo : public UndoAction
{
public:
    explicit AutomationCurveListUndo (AutomationSetData* set);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    AutomationSetData::Ptr set;
    std::vector<AutomationCurveData::Ptr> curves;
    int selectedCurve = -1;
};
