/*
 * Records a curve's points with their values and rebuilds the curve from them. Since the same
 * point objects are reused and may have been edited since, their position and value are written
 * back too.
 */
#include "server/AutomationPointListUndo.h"

AutomationPointListUndo::AutomationPointListUndo (AutomationCurveData* c) : UndoAction (c, 0, 0), curve (c)
{
    if (curve == nullptr)
        return;

    for (int i = 0; i < curve->GetCount(); ++i)
        if (auto* point = curve->GetPoint (i))
            points.push_back ({ point->GetPosition(), point->GetValue(), point->IsSelected(), point });

    selectedPoint = curve->GetSelectedChildIndex();
}

void AutomationPointListUndo::Restore()
{
    if (curve == nullptr)
        return;

    curve->ClearChildren();
    for (auto& captured : points)
    {
        captured.point->SetPosition (captured.position);
        captured.point->SetValue (captured.value);
        // Inserting at the current count appends, which keeps the captured order.
        curve->InsertChildAt (captured.point.get(), curve->GetCount());
        captured.point->SetSelected (captured.selected);
    }
    curve->SetSelectedChild (selectedPoint);
}

UndoAction::Ptr AutomationPointListUndo::CreateInverse() { return new AutomationPointListUndo (curve.get()); }
