#pragma once

// Stand-in for the song model's automation set, replaced when the automation model lands.
// Its children are its curves.

#include "model/seams/AutomationCurveData.h"

class AutomationSetData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationSetData>;

    AutomationSetData() { ownerKind = 55; }

    AutomationCurveData* GetCurve (int index) const { return dynamic_cast<AutomationCurveData*> (GetChild (index)); }

    /** Appends the curve and gives it the set's owner kind. */
    void AddCurve (AutomationCurveData* curve)
    {
        if (curve == nullptr)
            return;
        curve->SetOwnerKind (ownerKind);
        AppendChild (curve);
    }
};
