/*
 * Keeps pointers to a set's curves in order and refills the set from them, restoring the selection
 * last. Edits inside a curve are not captured.
 */
#include "server/AutomationCurveListUndo.h"

AutomationCurveListUndo::AutomationCurveListUndo (AutomationSetData* s) : UndoAction (s, 0, 0), set (s)
{
    if (set == nullptr)
        return;

    for (int i = 0; i < set->GetCount(); ++i)
        curves.push_back (set->GetCurve (i));
    selectedCurve = set->GetSelectedChildIndex();
}

void AutomationCurveListUndo::Restore()
{
    if (set == nullptr)
        return;

    set->ClearChildren();
    for (auto& curve : curves)
        set->AddCurve (curve.get());
    set->SetSelectedChild (selectedCurve);
}

// Must be made before Restore, since it captures the present list.
UndoAction::Ptr AutomationCurveListUndo::CreateInverse() { return new AutomationCurveListUndo (set.get()); }
