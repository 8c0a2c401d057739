/*
 * Captures a chain's slots as counted references and refills the chain from them in order; with no
 * chain, a restore only hides the plug-in editor.
 */
#include "server/SignalChainUndo.h"

#include "server/Server.h"

SignalChainUndo::SignalChainUndo (SignalChainData* c) : UndoAction (c, 0, 0), chain (c), references (GetSong (-1))
{
    if (chain != nullptr)
        for (int i = 0; i < chain->GetCount(); ++i)
            slots.push_back (chain->GetProcessor (i));
}

void SignalChainUndo::Restore()
{
    CallServer (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, {}, ServerValue::FromBool (true), {});

    if (chain == nullptr)
        return;

    chain->ClearChildren();
    for (auto& slot : slots)
        chain->AddProcessor (slot.get(), -1);
    // Last, so that curves and live controls are re-aimed when their slots are in the chain again.
    references.Restore();
}

UndoAction::Ptr SignalChainUndo::CreateInverse() { return new SignalChainUndo (chain.get()); }
