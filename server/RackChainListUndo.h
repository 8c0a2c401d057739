#pragma once

#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "server/SongReferencesUndo.h"
#include "server/UndoAction.h"

#include <vector>

/** Snapshot of a rack's signal chains: each chain with the chain it plays into, its selected
    flag and its mute by solo (a removal lets go of targets and solo), the rack's selected chain,
    and the song's curves and live-control links, which a removed chain's slots take along.
    Restoring first hides any open plug-in editor, as the slot snapshot does. */
class RackChainListUndo : public UndoAction
{
public:
    RackChainListUndo (RackData* rack, SongData* song);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    struct CapturedChain
    {
        SignalChainData::Ptr chain, target;
        bool selected = false, muteBySolo = false;
    };

    RackData::Ptr rack;
    SongData::Ptr song;
    std::vector<CapturedChain> chains;
    int selectedChain = -1;
    SongReferencesUndo references;
};
