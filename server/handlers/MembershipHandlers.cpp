/*
 * Empties containers and moves items into and out of lists. Removal picks the container from the
 * target kind, takes an undo point or note snapshot before it clears musical data, and then tells
 * the views. Adding has two separate paths: a sound library item goes into a category through the
 * sound manager, and a copy of the current chain goes into a rack. Their answers are empty, so a
 * caller learns of the result through the view notices or by reading again.
 */
#include "server/handlers/MembershipHandlers.h"
#include "plugins/SoundManager.h"

#include "instruments/DrumSampler.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/handlers/HandlerSupport.h"
#include "server/handlers/SelectionLookups.h"
#include "server/NoteEditorUndo.h"
#include "server/Server.h"
#include "server/UndoHistory.h"

namespace
{
using namespace HandlerSupport;
using SelectionLookups::IndexOr;

ServerValue RemoveAll (Server& server, int target, const ServerValue& a1)
{
    switch (target)
    {
        case DT_TRACK:
        {
            auto* song = server.GetSong (-1);
            auto* track = song != nullptr ? song->GetTrack (IndexOr (a1, song->GetSelectedChildIndex())) : nullptr;
            // A negative index, as when no track is named and none is selected, clears nothing and
            // takes no undo point. The notice after this block is sent regardless.
            if (track != nullptr && IndexOr (a1, song->GetSelectedChildIndex()) >= 0)
            {
                // Emptying a timeline is a removal: it can be undone.
                TakeUndoPoint (server, DT_PATTERN, DF_UNDO);
                track->SelectAllPatterns();
                track->ClearChildren();
                song->ReapplyTrackViewState();
            }
            NotifyViews (server, DT_PATTERN, DF_REMOVE);
            return {};
        }
        case DT_PATTERN:
        case DT_CLIP_PATTERN:
        {
            const int index = IndexOr (a1, -1);
            // An empty a1 means the current pattern. A given index must be 0 or more, so an
            // explicit -1 is refused and does not fall back to the current pattern and wipe it.
            auto* pattern = a1.IsEmpty() || index >= 0 ? server.GetPattern (index) : nullptr;
            if (pattern != nullptr)
            {
                // Must come before ClearAllNotes, or the snapshot would hold an empty pattern.
                TakeNoteSnapshot (server, pattern);
                pattern->ClearAllNotes();
            }
            NotifyViews (server, DT_NOTE, DF_REMOVE);
            return {};
        }
        case DT_NOTE:
            // The row has to be given as an int; there is no default row to fall back on.
            if (auto* pattern = server.GetPattern (-1); pattern != nullptr && ArgIsInt (a1))
            {
                // Rows are 0 to 127. A row of 128 or -1 removes nothing and takes no undo point,
                // though the views are still told.
                if (juce::isPositiveAndBelow (a1.GetInt(), 128))
                {
                    TakeUndoPoint (server, DT_NOTE, DF_UNDO);
                    pattern->RemoveNoteRow (a1.GetInt());
                }
                NotifyViews (server, DT_NOTE, DF_REMOVE);
            }
            return {};
        // A full rescan starts from the quarantined entries only.
        case DT_PLUGIN_LIST:
            if (auto* sounds = server.GetSoundManager())
                sounds->RemoveUnquarantinedPlugins();
            return {};
        case DT_DRUM_SAMPLER:
            // Works on the current sampler whatever a1 says; without one there is neither an undo
            // point nor a notice.
            if (auto* sampler = server.GetCurrentDrumSampler())
            {
                TakeUndoPoint (server, DT_DRUM_SOUND, DF_UNDO);
                sampler->RemoveAllSounds();
                NotifyViews (server, DT_DRUM_SOUND, DF_REMOVE);
            }
            return {};
        default:
            return {};
    }
}

/** A library item into a category: a1 the category (above 0), a2 the item of the shown list
    (empty: its selected one). */
void AddSoundToCategory (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* sounds = server.GetSoundManager();
    if (sounds == nullptr || ! ArgIsInt (a1) || a1.GetInt() <= 0)
        return;
    // The -1 asks for the selected item of the shown list.
    sounds->CopySoundToGroup (target, a1.GetInt(), ArgIsInt (a2) ? a2.GetInt() : -1);
}

/** An item out of the shown category, and out of the kind's category of that name. */
ServerValue RemoveFromCategory (Server& server, int target, const ServerValue& a1)
{
    auto* sounds = server.GetSoundManager();
    // Nothing is removed from a genre list, nor while no category is selected, which shows as an
    // index below 0.
    if (sounds == nullptr || ! IsSoundCategoryList (target) || target == DT_GENRE_SOUND_CATEGORY || ! ArgIsInt (a1)
        || sounds->GetSelectedIndex() < 0)
        return {};
    sounds->RemoveSoundFromGroup (target, a1.GetInt());
    NotifyViews (server, target, DF_REMOVE_FROM_LIST);
    return {};
}

ServerValue AddToList (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (IsSoundCategoryList (target))
    {
        AddSoundToCategory (server, target, a1, a2);
        return {};
    }
    // For a rack, a2 does not name an item but the kind of thing to add, and only an audio effect
    // chain is accepted. a1 must be given, even if just to say that a new rack is wanted.
    if (target != DT_RACK || a1.IsEmpty() || ! ArgIsInt (a2) || a2.GetInt() != DT_AUDIO_EFFECT_SIGNAL_CHAIN)
        return {};
    auto* chain = server.GetSignalChain (-1);
    auto* song = server.GetSong (-1);
    if (chain == nullptr)
        return {};

    // The rack gets its own copy, so later edits of the source chain do not reach it. The Ptr
    // holds the copy until a rack has taken it, and releases it if neither branch below does.
    SignalChainData::Ptr copy (new SignalChainData (chain->GetChainType()));
    copy->CopyFrom (chain);
    const int index = IndexOr (a1, -1);
    // A negative index and an index with no rack behind it both end in the second branch, which
    // makes a new rack.
    if (auto* rack = index >= 0 ? server.GetRack (index) : nullptr)
    {
        rack->AddSignalChain (copy.get(), -1);
        NotifyViews (server, DT_SIGNAL_CHAIN, DF_ADD_TO_LIST);
    }
    else if (song != nullptr)
    {
        RackData::Ptr made (new RackData (RackData::audioRack));
        // The new rack takes the chain's name and receives the chain before it enters the bank, so
        // the bank never holds it empty.
        made->SetName (chain->GetName(), false);
        made->AddSignalChain (copy.get(), -1);
        song->GetRackBank()->InsertRack (made.get(), -1);
        NotifyViews (server, DT_RACK, DF_ADD_TO_LIST);
    }
    return {};
}
} // namespace

void RegisterMembershipHandlers (Server& server)
{
    auto& s = server;
    s.RegisterHandler (DF_REMOVE_ALL, [&s] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&)
                       { return RemoveAll (s, target, a1); });
    s.RegisterHandler (DF_ADD_TO_LIST, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
                       { return AddToList (s, target, a1, a2); });
    s.RegisterHandler (DF_REMOVE_FROM_LIST, [&s] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&)
                       { return RemoveFromCategory (s, target, a1); });
}
