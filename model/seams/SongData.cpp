/*
 * Looks up the song's objects, runs its racks and applies edits that reach across all its tracks
 * or racks. Lookups by uid walk the tree from the song down to processor slots, while lookups by
 * kind go straight to one list. The rack pass either processes each rack in place or gathers chain
 * jobs, hands them to the pool, waits, and then finishes the racks. That path shares chainJobs and
 * chainCompletion between passes, so both are reset before new jobs are gathered.
 */
#include "model/seams/SongData.h"

#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "server/DataTypes.h"

namespace
{
// Searches depth first: the rack itself, then each chain followed by that chain's slots. Nothing
// below a slot is searched.
ServerObject* FindInRack (RackData* rack, const juce::String& uidText)
{
    if (rack == nullptr)
        return nullptr;
    if (rack->GetUidString() == uidText)
        return rack;

    for (int c = 0; c < rack->GetCount(); ++c)
        if (auto* chain = rack->GetSignalChain (c))
        {
            if (chain->GetUidString() == uidText)
                return chain;
            const int slot = chain->IndexOfChildByUidText (uidText);
            if (slot >= 0)
                return chain->GetChild (slot);
        }
    return nullptr;
}
} // namespace

SongData::SongData() : rackBank (new RackBankData()), scaleLock (std::make_unique<ScaleLockSettings>()), swingPreset (new SwingPreset()), clipScenes (new ClipSceneListData()), liveControls (new LiveControlListData())
{
    SetOwnerKind (DT_SONG);
    chainJobs.ensureStorageAllocated (64); // a pass adds a chain per rack without allocating
}

SongData::~SongData() = default;

int SongData::GetDataType() const { return DT_SONG; }

ServerObject* SongData::FindObjectByUid (const juce::String& uidText) const
{
    if (uidText.isEmpty())
        return nullptr;
    if (GetUidString() == uidText)
        return const_cast<SongData*> (this);

    // The first match wins, in the order tracks with their output racks, bank racks, live
    // controls.
    for (int t = 0; t < GetCount(); ++t)
        if (auto* track = GetTrack (t))
        {
            if (track->GetUidString() == uidText)
                return track;
            if (auto* found = FindInRack (track->GetOutputRack(), uidText))
                return found;
        }

    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* found = FindInRack (rackBank->GetRack (r), uidText))
            return found;

    const int control = liveControls->IndexOfChildByUidText (uidText);
    return control >= 0 ? liveControls->GetChild (control) : nullptr;
}

ServerObject* SongData::FindObjectOfKind (int dataType, int index) const
{
    // Elsewhere an index of -1 asks for the current child, as in SetData's GetSong (-1), so
    // negative indexes are turned away before they reach GetChild.
    if (index < 0)
        return nullptr;

    switch (dataType)
    {
        case DT_TRACK:        return GetTrack (index);
        case DT_RACK:         return rackBank->GetRack (index);
        case DT_LIVE_CONTROL: return liveControls->GetChild (index);
        default:              return nullptr;
    }
}

void SongData::ClearClips()
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i))
            track->ClearClips();
}

void SongData::ClearPatterns()
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i))
            track->ClearChildren();
}

void SongData::ProcessBlock() noexcept
{
    int muted = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i))
            muted += track->GetMute() ? 1 : 0;
    lastMutedCount = muted;
}

void SongData::ProcessRackPass (bool sendPass)
{
    auto* pool = GetSignalChainPool();
    // Jobs of an earlier pass that have not left the pool would not be queued again; the list
    // keeps them counted until they have.
    if (pool != nullptr && pool->getNumJobs() > 0)
        pool->removeAllJobs (true, 1000);

    chainCompletion.Reset();
    chainJobs.clearQuick();

    const bool multiCore = pool != nullptr && GetOptions().maximize_thread_use.load();
    // A rack of type 4 runs in the send pass and one of type 1 in the ordinary pass; type 16 runs
    // in neither.
    auto inPass = [sendPass] (const RackData& rack) { return rack.IsSendRack() == sendPass && ! rack.IsMasterRack(); };

    for (int i = 0; i < rackBank->GetCount(); ++i)
        if (auto* rack = rackBank->GetRack (i); rack != nullptr && inPass (*rack))
        {
            // Bypassed racks are processed in place even with the pool in use, and the finishing
            // loop leaves them out to match.
            if (multiCore && ! rack->IsBypassed())
                rack->QueueProcessBlock (chainCompletion, chainJobs);
            else
                rack->ProcessBlock();
        }

    // Racks processed in place are already done, so without counted chains there is nothing to
    // wait for.
    if (! multiCore || chainCompletion.GetCount() == 0)
        return;

    // Passing false keeps the pool from deleting the chains, which are reference counted and held
    // by chainJobs.
    for (auto* chain : chainJobs)
        pool->addJob (chain, false);
    // The wait may run out, so each chain's own pending state decides below whether its rack is
    // finished.
    chainCompletion.Wait (1000);

    // A chain still running after the wait keeps its rack out of this block.
    for (int i = 0; i < rackBank->GetCount(); ++i)
        if (auto* rack = rackBank->GetRack (i); rack != nullptr && inPass (*rack) && ! rack->IsBypassed())
            if (auto* chain = rack->GetSignalChain (0); chain != nullptr && ! chain->IsCompletionPending())
                rack->FinishBlock();
}

void SongData::RemoveReferencesTo (ServerObject* object)
{
    if (object == nullptr)
        return;

    for (int r = 0; r < rackBank->GetCount(); ++r)
        if (auto* rack = rackBank->GetRack (r))
            rack->GetAutomationSet()->RemoveCurvesTargeting (object);
}

void SongData::FitViewportToPatterns()
{
    // Starting from the current end means the viewport only grows: an end of 64 stays with
    // patterns up to 48 and becomes 80 with patterns up to 80.
    double end = viewportEnd;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* track = GetTrack (i))
            end = juce::jmax (end, track->GetLastPatternEnd());
    viewportEnd = end;
    ++fittedViewports;
}

void SongData::SetTrackSolo (int trackIndex, bool on)
{
    if (auto* track = GetTrack (trackIndex))
        track->SetSolo (on);
}
