#include "server/PeekUndo.h"

#include "model/ClipSceneData.h"
#include "model/PatternData.h"
#include "server/Server.h"

PeekUndo::PeekUndo (ServerObject* t, int k, int f, const ServerValue& v1, const ServerValue& v2)
    : UndoAction (t, k, f), a1 (v1), a2 (v2)
{
    oldValue = CallServerDirect (kind, function, a1, a2, {});
    // Patterns and scenes are coloured by an index and read back as the colour it gives, which
    // their handler would not take: keep the index to set it back.
    if (function == DF_COLOR && target != nullptr)
    {
        if (auto* pattern = dynamic_cast<PatternData*> (target.get()))
            oldValue = ServerValue::FromInt (pattern->GetColourIndex());
        else if (auto* scene = dynamic_cast<ClipSceneData*> (target.get()))
            oldValue = ServerValue::FromInt (scene->GetColourIndex());
    }
    if (function == DF_NAME && target != nullptr)
    {
        storedName = target->ServerObject::GetName();
        nameSetByUser = target->IsNameSetByUser();
    }
}

bool PeekUndo::AddressTarget() const
{
    if (target == nullptr)
        return false;

    CallServer (DT_GLOBAL, DF_FIND_BY_UID, ServerValue::FromString (target->GetUidString()), ServerValue::FromBool (true), {});
    return FindUndoTarget (kind, function, a1) == target.get();
}

void PeekUndo::Restore()
{
    if (! AddressTarget())
        return;

    // The old value goes where the handler takes the new one: in a3 when a2 selects a sub-item.
    if (! a2.IsEmpty())
        CallServer (kind, function, a1, a2, oldValue);
    else
        CallServer (kind, function, a1, oldValue, {});

    if (function == DF_NAME && target != nullptr)
        target->SetName (storedName, nameSetByUser);
}

UndoAction::Ptr PeekUndo::CreateInverse()
{
    if (! AddressTarget())
        return nullptr;

    auto* inverse = new PeekUndo (target.get(), kind, function, a1, a2);
    inverse->SetCreatedMs (createdMs);
    return inverse;
}
