#pragma once

#include "model/SignalChainData.h"
#include "server/SongReferencesUndo.h"
#include "server/UndoAction.h"

#include <vector>

/** Snapshot of a signal chain's processor slots. Restoring first hides any open plug-in editor,
    so no editor stays open on a slot that leaves the chain. */
class SignalChainUndo : public UndoAction
{
public:
    explicit SignalChainUndo (SignalChainData* chain);

    void Restore() override;
    Ptr CreateInverse() override;

private:
    SignalChainData::Ptr chain;
    std::vector<StreamProcessorData::Ptr> slots;
    // A removed slot's curves and live-control links come back with it.
    SongReferencesUndo references;
};
