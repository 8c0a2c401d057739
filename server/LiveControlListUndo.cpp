/*
 * Records a live control list when constructed and rebuilds it on Restore from the same control
 * objects, which the snapshot's references keep alive after the list is cleared.
 */
#include "server/LiveControlListUndo.h"

#include "server/DataTypes.h"
#include "server/ServerFacade.h"

LiveControlListUndo::LiveControlListUndo (LiveControlListData* l) : UndoAction (l, 0, 0), list (l)
{
    if (list == nullptr)
        return;
    for (int i = 0; i < list->GetCount(); ++i)
        if (auto* control = list->GetControl (i))
            controls.push_back ({ control, control->IsSelected() });
    selectedControl = list->GetSelectedChildIndex();
    defaultColour = list->GetDefaultColour();
}

void LiveControlListUndo::Restore()
{
    if (list == nullptr)
        return;

    list->ClearChildren();
    for (auto& captured : controls)
    {
        list->AddControl (captured.control.get());
        captured.control->SetSelected (captured.selected);
    }
    // Comes after the controls are back, since the index refers to the rebuilt list. The qualified
    // name makes ChildListData's own version run.
    list->ChildListData::SetSelectedChild (selectedControl);
    list->SetDefaultColour (defaultColour);
    // Sent last, so views read the finished list.
    NotifyGui (DT_LIVE_CONTROL, DF_SELECT);
}

UndoAction::Ptr LiveControlListUndo::CreateInverse() { return new LiveControlListUndo (list.get()); }
