/*
 * Captures a rack's chain list, each chain's target and flags and the song's references in the
 * constructor, and puts them back in Restore. CreateInverse captures through the same constructor,
 * so it gives the opposite step only when it is made before Restore runs.
 */
#include "server/RackChainListUndo.h"

#include "server/Server.h"

#include <algorithm>

RackChainListUndo::RackChainListUndo (RackData* r, SongData* s) : UndoAction (r, 0, 0), rack (r), song (s), references (s)
{
    if (rack == nullptr)
        return;
    for (int i = 0; i < rack->GetCount(); ++i)
        if (auto* chain = rack->GetSignalChain (i))
            chains.push_back ({ chain, chain->GetTargetChain(), chain->IsSelected(), chain->GetMuteBySolo() });
    selectedChain = rack->GetSelectedChildIndex();
}

void RackChainListUndo::Restore()
{
    CallServer (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, {}, ServerValue::FromBool (true), {});

    if (rack == nullptr)
        return;

    // Finds out whether the rack holds a chain the snapshot lacks: with A and B captured and A, B,
    // C present, C is leaving, and the removal is announced while C is still in the rack.
    bool leaving = false;
    for (int i = 0; i < rack->GetCount(); ++i)
    {
        auto* chain = rack->GetSignalChain (i);
        leaving = leaving || std::none_of (chains.begin(), chains.end(), [chain] (const CapturedChain& c) { return c.chain.get() == chain; });
    }
    if (auto* server = ServerInstance.load(); server != nullptr && leaving)
        server->NotifyProcessorRemovalNow ({}, {}, {});

    // The list is put back as it was, past the rack's own adding rules: those would re-solo,
    // re-select and re-target what the snapshot holds already.
    while (rack->GetCount() > 0)
        rack->ChildListData::RemoveChildAt (rack->GetCount() - 1, false);
    for (size_t i = 0; i < chains.size(); ++i)
        rack->ChildListData::InsertChild (chains[i].chain.get(), (int) i);
    // Targets wait for a second pass, when the captured chains are back in the list, since the
    // first chain may play into the last.
    for (auto& captured : chains)
    {
        auto& chain = *captured.chain;
        if (chain.GetTargetChain() != captured.target.get())
            chain.SetTargetChain (captured.target.get(), rack.get());
        chain.SetSelected (captured.selected);
        if (chain.GetMuteBySolo() != captured.muteBySolo)
            chain.SetMuteBySolo (captured.muteBySolo);
    }
    rack->ChildListData::SetSelectedChild (selectedChain);
    references.Restore();
    NotifyGui (DT_SIGNAL_CHAIN, DF_SELECT);
}

UndoAction::Ptr RackChainListUndo::CreateInverse() { return new RackChainListUndo (rack.get(), song.get()); }
