/*
 * Takes songs, tracks, racks, signal chains, processor slots and drum sounds out of the model.
 * Songs, racks, chains and slots go under the control-input lock: references to a rack or chain
 * are cut first, the views are told at once, and only then does the object leave. Where tracks,
 * racks or chains went, relinking the master bus is the last model step. A rack arrives as a
 * pointer; the others are found through the current selection, where -1 stands for the selected
 * one, and an optional index. Songs and tracks queue their own notifications, the rest leave that
 * to the caller.
 */
#include "server/handlers/RemovalSequences.h"

#include "server/handlers/SelectionLookups.h"

#include "instruments/DrumSampler.h"
#include "model/CopyBuffer.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/handlers/HandlerSupport.h"
#include "server/Server.h"

namespace RemovalSequences
{
namespace
{
using namespace HandlerSupport;
using SelectionLookups::IndexOr;
using SelectionLookups::ReadIndex;

void ReconnectMasterBus (Server& server)
{
    if (auto* set = server.GetCurrentSet())
        set->ReconnectMasterBus();
}

/** The copy buffer holds the rack: a copied song or track plays into it, or the copied rack
    was made from it. */
bool CopyBufferHolds (CopyBuffer& copyBuffer, const RackData* rack)
{
    if (copyBuffer.CountUsesOf (rack) > 0)
        return true;
    // A copied rack is an object of its own, so comparing pointers alone would miss it: a copy
    // whose origin uid is 7 still counts as holding the rack with uid 7.
    auto* copied = copyBuffer.GetFirstObject (DT_RACK);
    return copied != nullptr && (copied == rack || copied->GetOriginUid() == rack->GetUid());
}

/** A rack leaving the model: a copy buffer that holds it is emptied, curves and live controls
    let go of it and no track plays into it any more. */
void CutReferencesToRack (Server& server, SongData* song, RackData* rack)
{
    auto& copyBuffer = server.GetSetManager().GetCopyBuffer();
    // Comes before the song check, so the buffer is emptied even when no song is selected. The
    // whole buffer goes, not just the rack's part.
    if (CopyBufferHolds (copyBuffer, rack))
        copyBuffer.Clear();
    if (song == nullptr)
        return;
    song->RemoveReferencesTo (rack);
    // The tracks themselves stay; they only lose their output.
    for (int t = 0; t < song->GetCount(); ++t)
        if (auto* track = song->GetTrack (t); track != nullptr && track->GetOutputRack() == rack)
            track->SetOutputRack (nullptr);
}
} // namespace

int SnapshotKindOf (int target) noexcept
{
    switch (target)
    {
        case DT_RACK:             return DT_TRACK;
        // Remove answers both kinds by taking out the selected patterns, so one pattern snapshot
        // covers either. Kinds not listed here, such as DT_NOTE, map to themselves.
        case DT_AUDIO_FILE_SOUND: return DT_PATTERN;
        default:                  return target;
    }
}

void TakeOutSong (Server& server, const ServerValue& a1)
{
    if (auto* set = server.GetCurrentSet())
    {
        const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
        const int index = IndexOr (a1, set->GetSelectedChildIndex());
        // Must precede RemoveSong, while the pointers the views hold are still good. The lock
        // spans both steps, so nothing else that takes it can run between them.
        server.BroadcastRemovalNow (DT_STREAM_PROCESSOR);
        set->RemoveSong (index);
    }
}

void RemoveSong (Server& server, const ServerValue& a1)
{
    TakeOutSong (server, a1);
    NotifyViews (server, DT_SONG, DF_REMOVE);
    // With the song gone another selection may apply on every level below it, so each level is
    // announced, not just the song.
    for (int target : { DT_SONG, DT_TRACK, DT_RACK, DT_SIGNAL_CHAIN, DT_STREAM_PROCESSOR })
        NotifyViews (server, target, DF_SELECT);
}

void RemoveTrack (Server& server, const ServerValue& a1)
{
    if (auto* song = server.GetSong (-1))
    {
        const int index = IndexOr (a1, song->GetSelectedChildIndex());
        // The master track stays. The index is checked as well as the pointer, so a negative one
        // never reaches DeleteTrack, whatever GetTrack answers for it.
        if (auto* track = song->GetTrack (index); track != nullptr && ! track->IsMasterTrack() && index >= 0)
        {
            // The rack that only this track plays into leaves the bank with it: what aims at
            // the two must not outlive them, and the views let go of the rack first.
            if (auto* rack = track->GetOutputRack(); rack != nullptr && ! rack->IsMasterRack() && song->IsRackUsedOnlyByTrack (track))
            {
                const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
                auto& copyBuffer = server.GetSetManager().GetCopyBuffer();
                if (CopyBufferHolds (copyBuffer, rack))
                    copyBuffer.Clear();
                song->RemoveReferencesTo (rack);
                server.BroadcastRemovalNow (DT_STREAM_PROCESSOR);
            }
            // Needed with or without the rack: a track whose rack is shared skips the block above
            // but may still be aimed at itself.
            song->RemoveReferencesTo (track);
            song->DeleteTrack (index);
            ReconnectMasterBus (server);
        }
    }
    NotifyViews (server, DT_TRACK, DF_REMOVE);
    NotifyViews (server, DT_TRACK, DF_SELECT);
}

void RemoveRack (Server& server, RackData* rack)
{
    if (rack == nullptr || rack->IsMasterRack())
        return;

    const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
    auto* song = server.GetSong (-1);
    // Runs while the rack is still in the bank, because the copy buffer check reads its uid and
    // the tracks are matched by its pointer.
    CutReferencesToRack (server, song, rack);
    server.BroadcastRemovalNow (DT_STREAM_PROCESSOR);
    if (auto* bank = server.GetCurrentRackBank())
        bank->RemoveChildObject (rack);
    ReconnectMasterBus (server);
}

void RemoveChain (Server& server, const ServerValue& a1)
{
    auto* rack = server.GetRack (-1);
    if (rack == nullptr)
        return;

    const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
    int index = IndexOr (a1, rack->GetSelectedChildIndex());
    // A negative index counts as none given, so -1 and an empty argument both mean the selected
    // chain.
    if (index < 0)
        index = rack->GetSelectedChildIndex();
    auto* chain = rack->GetSignalChain (index);
    if (chain == nullptr || chain->IsChainTypeFlag16())
        return;

    // What aims at the chain or at one of its slots lets go: the slots leave with it.
    if (auto* song = server.GetSong (-1))
    {
        song->RemoveReferencesTo (chain);
        // The slots are reached through the chain, so this walk has to finish before RemoveChild.
        for (int i = 0; i < chain->GetCount(); ++i)
            song->RemoveReferencesTo (chain->GetProcessor (i));
    }
    server.NotifyProcessorRemovalNow ({}, {}, {});
    rack->RemoveChild (index, false);
    ReconnectMasterBus (server);
}

void RemoveProcessor (Server& server, int target, const ServerValue& a1)
{
    auto* chain = target == DT_DRUM_SOUND_STREAM_PROCESSOR
                      ? SignalChainData::OfDrumSound (server.GetDrumSound (ServerValue::FromInt (-1)))
                      : server.GetSignalChain (-1);
    if (chain == nullptr)
        return;

    const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
    const int index = IndexOr (a1, chain->GetSelectedChildIndex());
    // Checked before the broadcast, so a bad index disturbs neither the views nor the plug-in
    // editor.
    if (! juce::isPositiveAndBelow (index, chain->GetCount()))
        return;

    server.BroadcastRemovalNow (target);
    chain->RemoveProcessor (index);

    // The drum sampler of the selected chain is marked for both targets, since the slot may have
    // belonged to one of its sounds.
    if (auto* selected = server.GetSignalChain (-1))
        if (auto* instrument = selected->GetInstrument())
            if (auto* sampler = instrument->GetDrumSampler())
                sampler->SetModified();

    // Hides the plug-in editor, which may show the slot just removed, and hands back its present
    // target unchanged.
    if (auto* song = server.GetSong (-1))
        song->SetShowPluginEditor (false, song->GetShowPluginTarget());
}

ServerValue RemoveDrumSound (Server& server, const ServerValue& a1)
{
    auto* chain = server.GetSignalChain (-1);
    auto* instrument = chain != nullptr ? chain->GetInstrument() : nullptr;
    auto* sampler = instrument != nullptr ? instrument->GetDrumSampler() : nullptr;
    if (sampler == nullptr)
        return {};

    int index = -1;
    // An empty argument leaves index at -1, the selected sound. One that is given but can't be
    // read as an index removes nothing and just reports the selection.
    if (! a1.IsEmpty() && ! ReadIndex (a1, index))
        return ServerValue::FromInt (sampler->GetSelectedSoundIndex());

    // Only an existing pad takes its row along; the rows above move down with the pads.
    if (sampler->GetSound (index) != nullptr)
    {
        // The note is looked up before RemoveSound, while the index still names this pad;
        // afterwards it could name a neighbour.
        if (auto* pattern = server.GetPattern (-1))
            pattern->RemoveNoteRow (sampler->GetSoundNote (index));
        sampler->RemoveSound (index);
    }
    return ServerValue::FromInt (sampler->GetSelectedSoundIndex());
}
} // namespace RemovalSequences
