/*
 * Serves the copy, cut, paste and clear requests by moving objects between the model and the one
 * copy buffer that the set manager holds. The registered handlers enter through Copy, Cut or
 * Paste, which switch on the target type. Copy only fills the buffer, while Cut and Paste first
 * take an undo point for the kinds that belong to the set and then hand over to a function per
 * kind. A cut copies before it removes; songs, tracks, racks, chains and slots go by way of a
 * scratch buffer. A paste builds new objects at once or queues a job on the song.
 */
#include "server/handlers/ClipboardHandlers.h"

#include "model/ClipSceneListData.h"
#include "model/CopyBuffer.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/NoteData.h"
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
#include "server/handlers/ClipboardOperations.h"
#include "server/handlers/HandlerSupport.h"
#include "server/handlers/RemovalSequences.h"
#include "server/handlers/SelectionLookups.h"
#include "plugins/SoundGroupListData.h"
#include "plugins/SoundManager.h"
#include "server/Server.h"

namespace
{
using namespace HandlerSupport;
using SelectionLookups::ReadIndex;

// The buffer hangs on the set manager rather than on a set or song, so its content does not depend
// on which song is selected.
CopyBuffer& CopyBufferOf (Server& server) { return server.GetSetManager().GetCopyBuffer(); }


/** The chain whose slots a slot target names: the selected chain, or the selected drum
    sound's chain. */
SignalChainData* ChainOfSlots (Server& server, int target)
{
    // The index -1 asks the server for the selected object in both branches. The result can be
    // null, so callers check it before they touch a slot.
    return target == DT_DRUM_SOUND_STREAM_PROCESSOR ? SignalChainData::OfDrumSound (server.GetDrumSound (ServerValue::FromInt (-1)))
                                                    : server.GetSignalChain (-1);
}

/** The copy of an object that is about to leave the model is made first, while everything it
    aims at is still in place, and reaches the copy buffer only after the removal: the removal
    empties a buffer that holds what it removes, which must not throw away the cut's own copy. */
template <typename Copy, typename Remove>
void CopyThenRemove (Server& server, Copy&& copy, Remove&& remove)
{
    // The local buffer keeps the copy out of reach of the removal, which only knows the shared
    // one.
    CopyBuffer scratch;
    copy (scratch);
    remove();
    // Type 0 marks a scratch buffer that received nothing. The removal has run by then, but the
    // shared buffer keeps what it held before.
    if (scratch.GetType() == 0)
        return;
    auto& buffer = CopyBufferOf (server);
    // Only the first object is handed over, which is enough because each caller copies exactly
    // one. The type is set along with it, since later reads and the paste check go by the type.
    buffer.Add (scratch.GetFirstObject (scratch.GetType()), false);
    buffer.SetType (scratch.GetType());
}

// Called after a rack, chain or slot has been inserted, while the control-input lock is still
// held. Without a current set there is nothing to reconnect.
void ReconnectMasterBus (Server& server)
{
    if (auto* set = server.GetCurrentSet())
        set->ReconnectMasterBus();
}

//==================================================================================================
// Notes and live controls.

int CopySelectedNotes (Server& server)
{
    // Returns the number of notes copied, which callers use to decide whether to notify or delete.
    // With no pattern or no selected note it returns 0 before any copy is made, so the buffer
    // keeps its former content.
    auto* pattern = server.GetPattern (-1);
    if (pattern == nullptr)
        return 0;
    NoteList notes;
    pattern->CollectSelectedNotes (notes);
    auto& buffer = CopyBufferOf (server);
    // The flag i > 0 makes the first note replace the buffer's content and the later ones join it.
    for (int i = 0; i < notes.size(); ++i)
        buffer.CopyNote (notes[i].get(), DT_NOTE, i > 0);
    return notes.size();
}

/** With a1: control a1 (negative: the selected one), appended when a2 is true, and taken out of
    the list when cutting. Without a1: the buffer is emptied and every selected control copied
    (in list order; a cut goes from the last and takes each out as it is copied). */
void CopyLiveControls (Server& server, int target, const ServerValue& a1, const ServerValue& a2, bool cut)
{
    auto& buffer = CopyBufferOf (server);
    auto* controls = server.GetLiveControlList();
    if (controls == nullptr)
        return;

    if (! a1.IsEmpty())
    {
        // An a1 that is present but unreadable ends the call here, before the buffer is touched;
        // it does not fall back to the selected control.
        int index = -1;
        if (! ReadIndex (a1, index))
            return;
        if (index < 0)
            index = controls->GetSelectedChildIndex();
        // With nothing selected the index is still negative after the fallback, so the index test
        // keeps such a call from copying or removing.
        if (auto* control = controls->GetControl (index); control != nullptr && index >= 0)
        {
            buffer.CopyLiveControl (control, target, ArgIsTrue (a2));
            if (cut)
                controls->RemoveChildAt (index, false);
        }
        return;
    }

    // Emptying comes first because every copy below is appended. As a result an empty selection
    // leaves the buffer empty, unlike notes and patterns, where it leaves the old content.
    buffer.Clear();
    if (cut)
    {
        // Going downwards keeps the indices still to be visited valid after each removal. The
        // copies therefore land in reverse: with controls 1 and 3 selected, 3 is stored first and
        // 1 second.
        for (int i = controls->GetCount(); --i >= 0;)
            if (auto* control = controls->GetControl (i); control != nullptr && control->IsSelected())
            {
                buffer.CopyLiveControl (control, target, true);
                controls->RemoveChildAt (i, false);
            }
        return;
    }
    for (int i = 0; i < controls->GetCount(); ++i)
        if (auto* control = controls->GetControl (i); control != nullptr && control->IsSelected())
            buffer.CopyLiveControl (control, target, true);
}

// Pastes all copied controls with one common offset, so their layout to each other survives. a1
// and a2 give the x and y of the group's top left corner, each on its own; a coordinate that is
// absent or unreadable shifts the group by 30 instead.
void PasteLiveControls (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* controls = server.GetLiveControlList();
    if (controls == nullptr)
        return;
    auto& buffer = CopyBufferOf (server);
    const int n = buffer.GetNumObjects();

    // The old selection is dropped so that afterwards just the pasted controls are selected and
    // can be moved or cut as a group.
    for (int i = 0; i < controls->GetCount(); ++i)
        if (auto* control = controls->GetControl (i))
            control->SetSelected (false);

    // Finds the smallest x and y among the copies. The objects are read by the buffer's own type,
    // because a copy may have been stored under the live control or the scene target.
    int mx = 10000, my = 10000;
    for (int i = 0; i < n; ++i)
        if (auto* copied = buffer.GetLiveControl (buffer.GetType(), i))
        {
            mx = juce::jmin (mx, copied->GetX());
            my = juce::jmin (my, copied->GetY());
        }

    int x = 0, y = 0;
    const bool atX = ReadIndex (a1, x), atY = ReadIndex (a2, y);
    // The offsets stay well inside the int range whatever the caller asked for.
    const int dx = atX ? juce::jlimit (-100000, 100000, x) - mx : 30;
    // Example: copies at (40, 20) and (100, 50) with a1 = 10 and no a2 give dx = 10 - 40 = -30 and
    // dy = 30, so the new controls sit at (10, 50) and (70, 80).
    const int dy = atY ? juce::jlimit (-100000, 100000, y) - my : 30;
    int first = -1;
    for (int i = 0; i < n; ++i)
        if (auto* copied = buffer.GetLiveControl (buffer.GetType(), i))
        {
            // Each paste makes new objects and leaves the stored ones alone, positions included,
            // so the same buffer can be pasted again.
            LiveControlData::Ptr control (new LiveControlData());
            control->CopyFrom (copied);
            control->SetGridPosition (copied->GetX() + dx, copied->GetY() + dy);
            control->SetSelected (true);
            controls->AddControl (control.get());
            if (first < 0)
                first = controls->IndexOfChildObject (control.get());
        }
    // The first pasted control becomes the list's selected child. When the buffer gave no control,
    // first is still -1 and the selected child stays as it was.
    if (first >= 0)
        controls->SetSelectedChild (first);
    juce::ignoreUnused (target);
}

//==================================================================================================
// Sound categories of the library.

/** Category a1 of the target's list; null without a library, for a missing a1 or category. */
SoundGroupData* CategoryOf (Server& server, int target, const ServerValue& a1)
{
    // Unlike the live controls, a negative index is refused here and does not mean the selected
    // entry. The target must be one of the category lists, because the list found for it is used
    // without a check; the callers test that with IsSoundCategoryList.
    auto* library = server.GetSoundManager();
    int index = -1;
    if (library == nullptr || ! ReadIndex (a1, index) || index < 0)
        return nullptr;
    return library->GetListForType (target)->GetGroup (index);
}

// Without a1 nothing happens at all, while an a1 that finds no category removes nothing but still
// notifies the views.
void CutCategory (Server& server, int target, const ServerValue& a1)
{
    if (a1.IsEmpty())
        return;
    if (SoundGroupData::Ptr category = CategoryOf (server, target, a1))
    {
        // The category is copied while it is still in its list. The counted pointer keeps it alive
        // through the removal, and its index is looked up from the object itself.
        CopyBufferOf (server).CopySoundGroup (category.get(), target);
        server.GetSoundManager()->RemoveGroup (target, server.GetSoundManager()->GetListForType (target)->IndexOfChildObject (category.get()));
    }
    NotifyViews (server, target, DF_CUT);
}

// Adds a copy of the stored category to the same kind of list. An empty a1 passes index -1 on to
// the library; an a1 that cannot be read cancels the paste without notifying.
void PasteCategory (Server& server, int target, const ServerValue& a1)
{
    auto* library = server.GetSoundManager();
    auto* category = CopyBufferOf (server).GetSoundGroup (target);
    int index = -1;
    if (library == nullptr || category == nullptr || (! a1.IsEmpty() && ! ReadIndex (a1, index)))
        return;
    library->AddGroupCopy (category, target, index);
    NotifyViews (server, target, DF_PASTE);
}

//==================================================================================================
// DF_COPY.

ServerValue Copy (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // Copying leaves the model's content alone, so no undo point is taken. Views hear of copied
    // patterns, clips, scenes and notes only when something really was copied; the other kinds are
    // copied without a notification.
    auto& buffer = CopyBufferOf (server);
    switch (target)
    {
        case DT_SONG:
            buffer.CopySong (server.GetSong (a1), DT_SONG);
            return {};
        case DT_TRACK:
            buffer.CopyTrack (server.GetTrack (a1), DT_TRACK);
            return {};
        case DT_PATTERN:
            // The true asks for players of their own for audio patterns, because the originals
            // stay on the timeline and go on using theirs. The cut passes false.
            if (ClipboardOperations::CopySelectedPatterns (server, buffer, true) > 0)
                NotifyViews (server, DT_PATTERN, DF_COPY);
            return {};
        case DT_CLIP_PATTERN:
            if (ClipboardOperations::CopyClip (server, buffer, -1, true))
                NotifyViews (server, DT_CLIP_PATTERN, DF_COPY);
            return {};
        case DT_CLIP_SCENE:
            // Anything but an integer in a1 becomes -1, which CopyClipScene reads as the selected
            // scene.
            if (ClipboardOperations::CopyClipScene (server, buffer, ArgIsInt (a1) ? a1.GetInt() : -1))
                NotifyViews (server, DT_CLIP_SCENE, DF_COPY);
            return {};
        case DT_NOTE:
            if (CopySelectedNotes (server) > 0)
                NotifyViews (server, DT_NOTE, DF_COPY);
            return {};
        case DT_RACK:
        case DT_AUDIO_EFFECT_RACK:
            buffer.CopyRack (server.GetRack (a1), target);
            return {};
        case DT_SIGNAL_CHAIN:
        case DT_AUDIO_EFFECT_SIGNAL_CHAIN:
            buffer.CopySignalChain (server.GetSignalChain (a1), target);
            return {};
        case DT_STREAM_PROCESSOR:
            buffer.CopyStreamProcessor (server.GetStreamProcessor (a1), target);
            return {};
        case DT_DRUM_SOUND_STREAM_PROCESSOR:
            buffer.CopyStreamProcessor (server.GetDrumSoundStreamProcessor (a1), target);
            return {};
        // Both targets copy from the same live control list; they differ only in the type the
        // copies are stored under.
        case DT_LIVE_CONTROL:
        case DT_SCENE:
            CopyLiveControls (server, target, a1, a2, false);
            return {};
        default:
            if (IsSoundCategoryList (target))
                buffer.CopySoundGroup (CategoryOf (server, target, a1), target);
            return {};
    }
}

//==================================================================================================
// DF_CUT.

void CutSong (Server& server, const ServerValue& a1)
{
    // Cuts song a1 and tells the views even if there was nothing to cut. The counted pointer keeps
    // the song alive while it is copied and taken out, and its index comes from the object, so the
    // song removed is the one that was copied.
    auto* set = server.GetCurrentSet();
    SongData::Ptr song (server.GetSong (a1));
    if (set != nullptr && song != nullptr)
    {
        // Remembered before the removal, which may change the selection. The restore below names
        // ChildListData explicitly, so it runs that class's version and passes by any override in
        // the set.
        SongData::Ptr selected (server.GetSong (-1));
        CopyThenRemove (server, [&] (CopyBuffer& b) { b.CopySong (song.get(), DT_SONG); },
                        [&] { RemovalSequences::TakeOutSong (server, ServerValue::FromInt (set->IndexOfChildObject (song.get()))); });
        // Cutting another song leaves the one the user works in selected.
        if (selected != nullptr && selected != song)
            set->ChildListData::SetSelectedChild (set->IndexOfChildObject (selected.get()));
    }
    NotifyViews (server, DT_SONG, DF_CUT);
    NotifyViews (server, DT_SONG, DF_SELECT);
}

void CutTrack (Server& server, const ServerValue& a1)
{
    // Views are notified here only when the song or track is missing. In the normal case that is
    // left to RemoveTrack, so adding notifications at the end would send them twice.
    auto* song = server.GetSong (-1);
    TrackData::Ptr track (server.GetTrack (a1));
    if (song == nullptr || track == nullptr)
    {
        NotifyViews (server, DT_TRACK, DF_REMOVE);
        NotifyViews (server, DT_TRACK, DF_SELECT);
        return;
    }
    // The master track is copied but stays; the removal refuses it and still notifies.
    CopyThenRemove (server, [&] (CopyBuffer& b) { b.CopyTrack (track.get(), DT_TRACK); },
                    [&] { RemovalSequences::RemoveTrack (server, ServerValue::FromInt (song->IndexOfChildObject (track.get()))); });
}

// The master rack cannot be cut, nor any rack while the master bus is selected. In those cases
// neither the copy nor the removal runs, but the views are still notified.
void CutRack (Server& server, const ServerValue& a1)
{
    RackData::Ptr rack (server.GetRack (a1));
    auto* set = server.GetCurrentSet();
    if (rack != nullptr && ! rack->IsMasterRack() && set != nullptr && ! set->IsMasterBusSelected())
    {
        // Held across copy and removal together, so control input cannot reach the rack between
        // the two steps. It is released at the end of the block, before the views are notified.
        const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
        CopyThenRemove (server, [&] (CopyBuffer& b) { b.CopyRack (rack.get(), DT_RACK); },
                        [&] { RemovalSequences::RemoveRack (server, rack.get()); });
    }
    NotifyViews (server, DT_RACK, DF_CUT);
    NotifyViews (server, DT_RACK, DF_SELECT);
}

// The copy is stored under the target it was cut as, so the two chain targets stay distinguishable
// in the buffer, while the views are told under DT_SIGNAL_CHAIN for both.
void CutChain (Server& server, int target, const ServerValue& a1)
{
    auto* rack = server.GetRack (-1);
    SignalChainData::Ptr chain (server.GetSignalChain (a1));
    if (rack != nullptr && chain != nullptr)
    {
        const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
        // The fixed chain is copied but stays.
        CopyThenRemove (server, [&] (CopyBuffer& b) { b.CopySignalChain (chain.get(), target); },
                        [&] { RemovalSequences::RemoveChain (server, ServerValue::FromInt (rack->IndexOfChildObject (chain.get()))); });
    }
    NotifyViews (server, DT_SIGNAL_CHAIN, DF_CUT);
    NotifyViews (server, DT_SIGNAL_CHAIN, DF_SELECT);
}

// Works for slots of the selected chain and of the selected drum sound alike, since ChainOfSlots
// picks the chain. The slot is looked up first and then removed by its position in that same
// chain, and both notifications carry the target as given.
void CutSlot (Server& server, int target, const ServerValue& a1)
{
    auto* chain = ChainOfSlots (server, target);
    StreamProcessorData::Ptr slot (chain != nullptr ? chain->GetProcessor (SelectionLookups::IndexOr (a1, -1)) : nullptr);
    if (chain != nullptr && slot != nullptr)
    {
        const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
        CopyThenRemove (server, [&] (CopyBuffer& b) { b.CopyStreamProcessor (slot.get(), target); },
                        [&] { RemovalSequences::RemoveProcessor (server, target, ServerValue::FromInt (chain->IndexOfChildObject (slot.get()))); });
    }
    NotifyViews (server, target, DF_CUT);
    NotifyViews (server, target, DF_SELECT);
}

void CutClip (Server& server)
{
    // Writes straight into the shared buffer without a scratch copy. CopyClip refuses a clip that
    // is unselected or recording, and then the slot is not emptied either. Its false lets an audio
    // clip's copy share the player, as the original is leaving its slot.
    auto& buffer = CopyBufferOf (server);
    auto* song = server.GetSong (-1);
    auto* track = server.GetTrack (-1);
    // The copy comes before the slot is emptied: the other way round would copy nothing.
    if (song != nullptr && track != nullptr && ClipboardOperations::CopyClip (server, buffer, -1, false))
    {
        track->RemoveClipPattern (track->GetSelectedClipIndex(), false);
        song->ReapplyTrackViewState();
    }
    NotifyViews (server, DT_CLIP_PATTERN, DF_CUT);
    NotifyViews (server, DT_CLIP_PATTERN, DF_REMOVE);
}

void CutClipScene (Server& server, const ServerValue& a1)
{
    auto* song = server.GetSong (-1);
    if (song != nullptr)
    {
        // The index is settled here although CopyClipScene could do it, because the removal needs
        // the same number. With no scene selected it remains negative, the copy returns false and
        // nothing is removed.
        int index = ArgIsInt (a1) ? a1.GetInt() : song->GetClipSceneList()->GetSelectedChildIndex();
        if (index < 0)
            index = song->GetClipSceneList()->GetSelectedChildIndex();
        if (ClipboardOperations::CopyClipScene (server, CopyBufferOf (server), index))
            song->RemoveClipSlot (index);
    }
    NotifyViews (server, DT_CLIP_SCENE, DF_CUT);
    NotifyViews (server, DT_CLIP_SCENE, DF_REMOVE);
}

ServerValue Cut (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // This first switch decides which targets take an undo point, and it must run before the
    // second one changes anything. A target missing here returns early, so a new kind has to be
    // added to both switches.
    switch (target)
    {
        case DT_SONG: case DT_TRACK: case DT_PATTERN: case DT_CLIP_PATTERN: case DT_CLIP_SCENE: case DT_NOTE: case DT_RACK:
        case DT_SIGNAL_CHAIN: case DT_AUDIO_EFFECT_SIGNAL_CHAIN: case DT_STREAM_PROCESSOR: case DT_DRUM_SOUND_STREAM_PROCESSOR:
        case DT_LIVE_CONTROL:
            // Taken before it is known whether a1 names an existing object, so a cut that finds
            // nothing still adds an undo point.
            TakeWholeObjectUndoPoint (server, RemovalSequences::SnapshotKindOf (target));
            break;
        default:
            // The library's categories are no part of the undo history.
            if (IsSoundCategoryList (target))
                CutCategory (server, target, a1);
            return {};
    }

    switch (target)
    {
        case DT_SONG:
            CutSong (server, a1);
            break;
        case DT_TRACK:
            CutTrack (server, a1);
            break;
        case DT_PATTERN:
            ClipboardOperations::CutSelectedPatterns (server, CopyBufferOf (server));
            NotifyViews (server, DT_PATTERN, DF_CUT);
            NotifyViews (server, DT_PATTERN, DF_REMOVE);
            break;
        case DT_CLIP_PATTERN:
            CutClip (server);
            break;
        case DT_CLIP_SCENE:
            CutClipScene (server, a1);
            break;
        case DT_NOTE:
            // Notes are deleted only after they were copied. A count above 0 also proves that the
            // selected pattern exists, which is why the second lookup is used without a null
            // check.
            if (CopySelectedNotes (server) > 0)
                server.GetPattern (-1)->DeleteSelectedNotes();
            NotifyViews (server, DT_NOTE, DF_CUT);
            NotifyViews (server, DT_NOTE, DF_REMOVE);
            break;
        case DT_RACK:
            CutRack (server, a1);
            break;
        case DT_SIGNAL_CHAIN:
        case DT_AUDIO_EFFECT_SIGNAL_CHAIN:
            CutChain (server, target, a1);
            break;
        case DT_STREAM_PROCESSOR:
        case DT_DRUM_SOUND_STREAM_PROCESSOR:
            CutSlot (server, target, a1);
            break;
        case DT_LIVE_CONTROL:
            // The true makes CopyLiveControls take each control out of the list as it is copied.
            // The notifications follow whether or not any control was found.
            CopyLiveControls (server, target, a1, a2, true);
            NotifyViews (server, DT_LIVE_CONTROL, DF_CUT);
            NotifyViews (server, DT_LIVE_CONTROL, DF_SELECT);
            break;
        default:
            break;
    }
    return {};
}

//==================================================================================================
// DF_PASTE.

void PasteSong (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    // Builds a new song from the stored one and makes it current. Without a set or a stored song
    // it returns before the playing song is disturbed.
    auto* set = server.GetCurrentSet();
    auto* source = CopyBufferOf (server).GetSong (DT_SONG);
    if (set == nullptr || source == nullptr)
        return;

    const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
    // The song that is about to lose its place as current is wound down first, while the server
    // still returns it as the selected one. After SetCurrentSong the same lookup would give the
    // pasted song.
    if (auto* current = server.GetSong (-1))
    {
        current->GetLiveControlList()->ApplySendOscillatorsOut (false);
        current->ResetTrackState();
    }

    SongData::Ptr song (new SongData());
    song->CopyFrom (source);
    song->CopyRackLinksFrom (source);
    int row = 0, column = 0;
    // a1 and a2 together are a row and a column: the song is inserted with index -1 and then
    // placed, with the column passed first. a1 alone is the insertion index, so a1 = 2 without a2
    // inserts at 2. Without a1, or if it is unreadable, the index is -1.
    const bool hasRow = ReadIndex (a1, row), hasColumn = ReadIndex (a2, column);
    if (hasRow && hasColumn)
    {
        set->InsertSong (song.get(), -1);
        set->PlaceSong (song.get(), column, row);
    }
    else
    {
        set->InsertSong (song.get(), hasRow ? row : -1);
    }
    set->SetCurrentSong (song.get());
    NotifyViews (server, DT_SONG, DF_PASTE);
    NotifyViews (server, DT_SONG, DF_SELECT);
}

// Queues the insertion on the song instead of doing it here, so the track is not yet in place when
// this returns, and nothing is notified. a1 is the position, -1 when empty; a true a2 asks to keep
// the source's rack rather than copy it.
void PasteTrack (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    auto* source = CopyBufferOf (server).GetTrack (DT_TRACK);
    if (song == nullptr || source == nullptr)
        return;
    int index = -1;
    if (! a1.IsEmpty() && ! ReadIndex (a1, index))
        return;
    // Keeping the copied track's rack makes sense only while that rack is still in the bank; a
    // cut took it out, and the pasted track then gets a copy of it.
    auto* rack = source->GetOutputRack();
    const bool keepRack = ArgIsTrue (a2) && rack != nullptr && song->GetRackBank()->IndexOfChildObject (rack) >= 0;
    song->QueuePasteTrack (source, index, keepRack);
}

// a1 is the track and a2 the beat, with the selected track and the paste marker standing in for
// empty ones. A value that is present but unreadable cancels the paste instead of using the
// default.
void PastePatterns (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return;
    int track = song->GetSelectedChildIndex();
    if (! a1.IsEmpty() && ! ReadIndex (a1, track))
        return;
    double beat = song->GetPasteMarker();
    if (! a2.IsEmpty() && ! ReadFiniteNumber (a2, beat))
        return;
    ClipboardOperations::PastePatterns (server, CopyBufferOf (server), track, beat, true);
}

void PasteClip (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return;
    // Both defaults are read first, then overwritten by whichever arguments are given, so a1 alone
    // changes the track and keeps the selected scene. One unreadable argument cancels the whole
    // paste.
    int track = song->GetSelectedChildIndex(), scene = song->GetClipSceneList()->GetSelectedChildIndex();
    if ((! a1.IsEmpty() && ! ReadIndex (a1, track)) || (! a2.IsEmpty() && ! ReadIndex (a2, scene)))
        return;
    ClipboardOperations::PasteClip (server, CopyBufferOf (server), track, scene);
}

// The notes go into the selected pattern, so there is no argument for the target: a2 is the beat
// and a3 the pitch.
void PasteNotes (Server& server, const ServerValue& a2, const ServerValue& a3)
{
    auto* pattern = server.GetPattern (-1);
    if (pattern == nullptr)
        return;
    NoteList notes;
    CopyBufferOf (server).GetNotes (notes);
    // The beat falls back to the pattern's paste marker, and the reference pitch below is worked
    // out from the collected notes, so the notes have to be fetched before it.
    double beat = pattern->GetPasteMarker();
    if (! a2.IsEmpty() && ! ReadFiniteNumber (a2, beat))
        return;
    // Without a pitch the notes keep their own pitches.
    int pitch = pattern->GetPasteReferencePitch (notes);
    if (! a3.IsEmpty() && ! ReadIndex (a3, pitch))
        return;
    pattern->PasteNotes (notes, beat, pitch);
}

/** Reads the insertion index a1 (empty: -1, the end or the place the kind asks for), then under
    the control-input lock inserts the fresh copy and tells the views. */
template <typename Insert>
void PasteUnderControlLock (Server& server, int notified, const ServerValue& a1, Insert&& insert)
{
    // An unreadable index ends the call before the lock is taken and before the views hear
    // anything.
    int index = -1;
    if (! a1.IsEmpty() && ! ReadIndex (a1, index))
        return;
    const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
    insert (index);
    // Follows the insertion, so that the master bus is connected with the new object already in
    // place; the notifications come last and are queued under the lock too.
    ReconnectMasterBus (server);
    NotifyViews (server, notified, DF_PASTE);
    NotifyViews (server, notified, DF_SELECT);
}

void PasteRack (Server& server, const ServerValue& a1)
{
    // The cast yields null for an empty buffer as well as for an object of another class, and
    // either way the paste does nothing.
    auto* source = dynamic_cast<RackData*> (CopyBufferOf (server).GetFirstObject (DT_RACK));
    auto* bank = server.GetSong (-1) != nullptr ? server.GetSong (-1)->GetRackBank() : nullptr;
    if (source != nullptr && bank != nullptr)
        PasteUnderControlLock (server, DT_RACK, a1, [&] (int index)
        {
            // The copy is filled and its chain targets relinked before InsertRack, so the bank
            // receives a finished rack.
            RackData::Ptr rack (new RackData (source->GetRackType()));
            rack->CopyFrom (source);
            rack->RelinkChainTargets (source, true);
            bank->InsertRack (rack.get(), index); // the master rack stays last
        });
}

void PasteChain (Server& server, const ServerValue& a1)
{
    // The chain goes into the selected rack, whichever rack it was copied from. As with racks, a
    // failed cast or a missing rack ends the paste silently.
    auto* source = dynamic_cast<SignalChainData*> (CopyBufferOf (server).GetFirstObject (DT_SIGNAL_CHAIN));
    auto* rack = server.GetRack (-1);
    if (source != nullptr && rack != nullptr)
        PasteUnderControlLock (server, DT_SIGNAL_CHAIN, a1, [&] (int index)
        {
            // Each slot gets a plug-in instance of its own.
            SignalChainData::Ptr chain (new SignalChainData (source->GetChainType()));
            chain->CopyFrom (source);
            chain->CopyPluginsFrom (source, true);
            rack->AddSignalChain (chain.get(), index);
        });
}

// Adds a copy of the stored slot to the chain that the target names. In a chain of 4 slots an a1
// of 2 is taken and turns into -1, while an a1 of 4 lies past the last slot and is passed on
// unchanged.
void PasteSlot (Server& server, int target, const ServerValue& a1)
{
    auto* source = CopyBufferOf (server).GetStreamProcessor();
    auto* chain = ChainOfSlots (server, target);
    if (source != nullptr && chain != nullptr)
        PasteUnderControlLock (server, target, a1, [&] (int index)
        {
            StreamProcessorData::Ptr slot (new StreamProcessorData (source->GetProcessorType()));
            slot->CopyFrom (source);
            slot->DuplicatePluginFrom (source, true);
            // The chain would replace the slot an index names: a paste adds, so a taken index
            // places the copy by its kind, as -1 does.
            chain->AddProcessor (slot.get(), juce::isPositiveAndBelow (index, chain->GetCount()) ? -1 : index);
        });
}

ServerValue Paste (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    auto& buffer = CopyBufferOf (server);
    // Patterns pasted onto a track are treated as a pattern paste. From here on a1 and a2
    // therefore mean track and beat, not track position and rack choice.
    if (target == DT_TRACK && buffer.GetType() == DT_PATTERN)
        target = DT_PATTERN;
    // Checked before the undo point, so a buffer that does not fit the target leaves no extra step
    // in the undo history.
    if (! buffer.CanPasteAs (target))
        return {};

    // As in Cut, the first switch takes the undo point and the second does the work, so a kind
    // must appear in both to be pasted.
    switch (target)
    {
        case DT_SONG: case DT_TRACK: case DT_PATTERN: case DT_CLIP_PATTERN: case DT_CLIP_SCENE: case DT_NOTE: case DT_RACK:
        case DT_SIGNAL_CHAIN: case DT_STREAM_PROCESSOR: case DT_DRUM_SOUND_STREAM_PROCESSOR: case DT_LIVE_CONTROL:
            TakeWholeObjectUndoPoint (server, target);
            break;
        default:
            if (IsSoundCategoryList (target))
                PasteCategory (server, target, a1);
            return {};
    }

    switch (target)
    {
        case DT_SONG:        PasteSong (server, a1, a2); break;
        case DT_TRACK:       PasteTrack (server, a1, a2); break;
        case DT_PATTERN:     PastePatterns (server, a1, a2); break;
        case DT_CLIP_PATTERN: PasteClip (server, a1, a2); break;
        // A scene needs an explicit index of 0 or more; unlike the scene copy and cut, there is no
        // fallback to the selected scene.
        case DT_CLIP_SCENE:
            if (ArgIsInt (a1) && a1.GetInt() >= 0)
                ClipboardOperations::PasteClipScene (server, buffer, a1.GetInt());
            break;
        case DT_NOTE:        PasteNotes (server, a2, a3); break;
        case DT_RACK:        PasteRack (server, a1); break;
        case DT_SIGNAL_CHAIN: PasteChain (server, a1); break;
        case DT_STREAM_PROCESSOR:
        case DT_DRUM_SOUND_STREAM_PROCESSOR:
            PasteSlot (server, target, a1);
            break;
        case DT_LIVE_CONTROL:
            // The views are told here because PasteLiveControls does not do it. The other kinds
            // notify in their own functions or leave it to the queued work.
            PasteLiveControls (server, target, a1, a2);
            NotifyViews (server, DT_LIVE_CONTROL, DF_PASTE);
            break;
        default: break;
    }
    return {};
}
} // namespace

void RegisterClipboardHandlers (Server& server)
{
    auto& s = server;
    // Since s is itself a reference, capturing it by reference binds the handlers to the server
    // object and not to a local of this function. The server must outlive them. The unnamed second
    // argument is ignored by all four.
    s.RegisterHandler (DF_COPY, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
                       { return Copy (s, target, a1, a2); });
    s.RegisterHandler (DF_CUT, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
                       { return Cut (s, target, a1, a2); });
    s.RegisterHandler (DF_PASTE, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
                       { return Paste (s, target, a1, a2, a3); });
    s.RegisterHandler (DF_CLEAR_CLIPBOARD, [&s] (int, int, const ServerValue&, const ServerValue&, const ServerValue&)
                       {
                           // Emptying the buffer takes no undo point and sends no notification.
                           CopyBufferOf (s).Clear();
                           return ServerValue();
                       });
}
