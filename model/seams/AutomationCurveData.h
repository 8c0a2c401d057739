#pragma once

// Stand-in for the song model's automation curve, replaced when the automation model lands.
// Its children are its points.

#include "model/ChildListData.h"
#include "model/seams/AutomationPointData.h"

class AutomationCurveData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationCurveData>;

    explicit AutomationCurveData (int curveKind = 0) { ownerKind = curveKind; }

    AutomationPointData* GetPoint (int index) const { return dynamic_cast<AutomationPointData*> (GetChild (index)); }
};
