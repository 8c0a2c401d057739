/*
 * Answers lookup and list-position requests: a uid, a name or a position goes in, and an object,
 * an index or a property comes out. RegisterFindingHandlers binds six function codes to lambdas
 * that pass on the arguments their function uses, and that function branches on the target kind.
 * Nothing is stored between calls; the current set, song, rack, chain or pattern is fetched from
 * the server again each time. A DF_LIST_INDEX request that carries a destination first takes an
 * undo point; then the move function for the kind works out both indices, checks them, moves the
 * item and notifies the views.
 */
#include "server/handlers/FindingHandlers.h"

#include "instruments/DrumSampler.h"
#include "model/ClipSceneListData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/SoundManager.h"
#include "server/DataTypes.h"
#include "server/handlers/HandlerSupport.h"
#include "server/handlers/SelectionLookups.h"
#include "server/Server.h"

#include <cmath>

namespace
{
using namespace HandlerSupport;
using SelectionLookups::ReadIndex;

ServerValue Int (int value) { return ServerValue::FromInt (value); }

// Wraps a pointer, null included. FindByUid answers a wrapped null when the search finds nothing
// and a default ServerValue when the request itself cannot be used, so keep the two apart.
ServerValue ObjectValue (ServerObject* object)
{
    ServerValue value;
    value.SetServerObject (object);
    return value;
}

//==================================================================================================
// DF_FIND_BY_UID

ServerValue FindByUid (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (a1.IsEmpty())
        return {};
    const auto uid = a1.GetString();
    // A true a2 turns the lookup into a lookup and select.
    const bool select = ArgIsTrue (a2);
    auto* set = server.GetCurrentSet();
    if (set == nullptr)
        return ObjectValue (nullptr);

    switch (target)
    {
        case DT_SONG:
        {
            // An unknown uid names no song: the selection stays as it is.
            const int index = set->IndexOfChildByUidText (uid);
            if (index < 0)
                return ObjectValue (nullptr);
            if (select)
                set->SetSelectedChild (index);
            return ObjectValue (set->GetSong (index));
        }
        case DT_TRACK:
        case DT_PATTERN:
        case DT_NOTE:
        case DT_RACK:
        case DT_SIGNAL_CHAIN:
        case DT_STREAM_PROCESSOR:
        case DT_LIVE_CONTROL:
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_PATTERN_AUTOMATION_CURVE:
        case DT_RACK_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_POINT:
        {
            // The kind is not handed to the search, so the uid alone decides which object comes
            // back. Objects in songs other than this one are reached through DT_GLOBAL.
            auto* song = server.GetSong (-1);
            return ObjectValue (song != nullptr ? song->FindObjectByUid (uid, select) : nullptr);
        }
        case DT_GLOBAL:
            // Songs are tried in list order and the first hit ends the search; select goes along
            // to each song tried.
            for (int s = 0; s < set->GetCount(); ++s)
                if (auto* song = set->GetSong (s))
                    if (auto* found = song->FindObjectByUid (uid, select))
                        return ObjectValue (found);
            return ObjectValue (nullptr);
        default:
            return {};
    }
}

//==================================================================================================
// DF_FIND_INDEX_BY_UID, DF_FIND_INDEX_BY_NAME, DF_FIND_INDEX_BY_XY

ServerValue IndexIn (const ChildListData* list, const juce::String& uid)
{
    // A missing list gives the same -1 as a null-safe "not found". The base type lets sets, songs,
    // banks, racks, chains and control lists share this one lookup.
    return Int (list != nullptr ? list->IndexOfChildByUidText (uid) : -1);
}

// Unlike FindByUid, this answers -1 and not an empty value for an empty uid or an unsupported
// kind, so callers have a single failure value to test.
ServerValue FindIndexByUid (Server& server, int target, const ServerValue& a1)
{
    if (a1.IsEmpty())
        return Int (-1);
    const auto uid = a1.GetString();
    switch (target)
    {
        case DT_SONG:             return IndexIn (server.GetCurrentSet(), uid);
        case DT_TRACK:            return IndexIn (server.GetSong (-1), uid);
        case DT_RACK:             return IndexIn (server.GetCurrentRackBank(), uid);
        case DT_SIGNAL_CHAIN:     return IndexIn (server.GetRack (-1), uid);
        case DT_STREAM_PROCESSOR: return IndexIn (server.GetSignalChain (-1), uid);
        case DT_LIVE_CONTROL:     return IndexIn (server.GetLiveControlList(), uid);
        case DT_PATTERN:
            // Patterns sit one level below the song, so every track is tried in turn. The answer
            // is the place within the pattern's own track, without saying which track: the third
            // pattern of the second track gives 2.
            if (auto* song = server.GetSong (-1))
                for (int t = 0; t < song->GetCount(); ++t)
                    if (auto* track = song->GetTrack (t))
                        if (const int index = track->IndexOfChildByUidText (uid); index >= 0)
                            return Int (index);
            return Int (-1);
        default:
            return Int (-1);
    }
}

ServerValue FindIndexByName (Server& server, int target, const ServerValue& a1)
{
    if (a1.IsEmpty())
        return {};
    // A library item is found by its file (what a dragged row carries) or its name.
    if (IsSoundItem (target))
        if (auto* sounds = server.GetSoundManager())
            return Int (sounds->FindSoundInSelectedGroupByFileOrName (a1.GetString()));
    // A library kind also arrives here when there is no sound manager, and then ends with an empty
    // value.
    if (target != DT_LIVE_CONTROL)
        return {};
    auto* controls = server.GetLiveControlList();
    return controls != nullptr ? Int (controls->IndexOfChildByName (a1.GetString())) : ServerValue();
}

// The meaning of a1 and a2 depends on the kind: row and column for a song, pitch and position in
// the pattern for a note.
ServerValue FindIndexByXY (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (a1.IsEmpty() || a2.IsEmpty())
        return {};
    if (target == DT_SONG)
    {
        auto* set = server.GetCurrentSet();
        int row = 0, column = 0;
        if (set == nullptr || ! ReadIndex (a1, row) || ! ReadIndex (a2, column))
            return Int (-1);
        // The request names the row first but GetSongIndexAt takes the column first, so a1 = 2 and
        // a2 = 5 become GetSongIndexAt (5, 2).
        return Int (set->GetSongIndexAt (column, row));
    }
    if (target == DT_NOTE)
    {
        auto* pattern = server.GetPattern (-1);
        // Arguments of the wrong type give an empty value, while the right types with unusable
        // numbers give -1 below.
        if (pattern == nullptr || ! ArgIsInt (a1) || ! ArgIsReal (a2))
            return {};
        // Pitches run from 0 to 127: 127 is looked up, 128 and -1 are turned away. NaN and
        // infinite positions are stopped here before they reach the pattern's search.
        if (! juce::isPositiveAndBelow (a1.GetInt(), 128) || ! std::isfinite (a2.GetDouble()))
            return Int (-1);
        return Int (pattern->FindNoteAtPitch (a1.GetInt(), a2.GetDouble(), 0));
    }
    return {};
}

//==================================================================================================
// DF_LIST_INDEX

/** Reads the index a1 names (its int, else the list's selected index); true when a move to a2
    is asked for. */
bool ReadMove (const ServerValue& a1, const ServerValue& a2, int selected, int& from, int& to)
{
    // An empty a1 means the selected item. One that is given but cannot be read becomes -1, so
    // that a bad argument does not move the selected item instead.
    from = selected;
    if (! a1.IsEmpty() && ! ReadIndex (a1, from))
        from = -1;
    // The caller may use to only when this returns true; otherwise it need not hold a requested
    // destination.
    return ! a2.IsEmpty() && ReadIndex (a2, to);
}

// Answers the index the song had before the move: moving song 1 to place 3 answers 1. The track,
// rack, list and library moves below do the same.
ServerValue MoveSong (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* set = server.GetCurrentSet();
    if (set == nullptr)
        return {};
    int from = 0, to = 0;
    const bool move = ReadMove (a1, a2, set->GetSelectedChildIndex(), from, to);
    // MoveChild has the last word, and the views hear only of a move that it reports as done.
    if (move && set->GetSong (from) != nullptr && from >= 0 && to >= 0 && set->MoveChild (from, to))
        NotifyViews (server, DT_SONG, DF_LIST_INDEX);
    return Int (from);
}

ServerValue MoveTrack (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return {};
    int from = 0, to = 0;
    const bool move = ReadMove (a1, a2, song->GetSelectedChildIndex(), from, to);
    // from is -1 after an unreadable a1, so it is tested before the lookup.
    auto* track = from >= 0 ? song->GetTrack (from) : nullptr;
    if (move && track != nullptr && ! track->IsMasterTrack())
    {
        // Normal tracks stay in front of send tracks. With 5 normal tracks, a normal one may go
        // only to an index below 5 and a send track only to 5 or above; the master track does not
        // move at all.
        const int normal = song->CountNormalTracks();
        const bool allowed = track->IsSendTrack() ? to >= normal : to < normal;
        if (allowed && song->MoveChildRequest (from, to))
        {
            // The bus is reconnected once the new track order stands, and before the views are
            // told about it.
            server.GetCurrentSet()->ReconnectMasterBus();
            NotifyViews (server, DT_TRACK, DF_LIST_INDEX);
        }
    }
    return Int (from);
}

ServerValue MoveRack (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* bank = server.GetCurrentRackBank();
    // Without a bank there is no order to change: a lone rack answers 0, no rack an empty value.
    if (bank == nullptr)
    {
        auto* rack = server.GetRack (-1);
        return rack != nullptr ? Int (0) : ServerValue();
    }
    int from = 0, to = 0;
    const bool move = ReadMove (a1, a2, bank->GetSelectedChildIndex(), from, to);
    auto* rack = from >= 0 ? bank->GetRack (from) : nullptr;
    // The master rack keeps the last place: a destination must be an ordinary rack's.
    auto* there = to >= 0 ? bank->GetRack (to) : nullptr;
    // Without a requested move, to may still be 0 and there the first rack; testing move first
    // keeps that lookup without effect.
    if (move && rack != nullptr && ! rack->IsMasterRack() && there != nullptr && ! there->IsMasterRack()
        && bank->MoveChildRequest (from, to))
        NotifyViews (server, DT_RACK, DF_LIST_INDEX);
    return Int (from);
}

// Shared by the chains of a rack and the slots of a chain. With notifyAlways, which the slots use,
// a request with both indices in range notifies the views even if the list declines the move.
ServerValue MoveInList (Server& server, int target, ChildListData* list, const ServerValue& a1, const ServerValue& a2, bool notifyAlways)
{
    if (list == nullptr)
        return {};
    int from = 0, to = 0;
    const bool move = ReadMove (a1, a2, list->GetSelectedChildIndex(), from, to);
    if (move && from >= 0 && from < list->GetCount() && to >= 0 && to < list->GetCount())
    {
        const bool moved = list->MoveChildRequest (from, to);
        if (moved || notifyAlways)
            NotifyViews (server, target, DF_LIST_INDEX);
    }
    return Int (from);
}

// Moves a pad together with its notes in the pattern. Unlike the other moves it answers the
// selected index as it stands afterwards, which after a move is the pad's new place.
ServerValue MoveDrumSound (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* sampler = server.GetCurrentDrumSampler();
    if (sampler == nullptr)
        return {};

    // Without an integer a2 this is a plain read of the selected pad.
    if (ArgIsInt (a2))
    {
        const int from = ArgIsInt (a1) ? a1.GetInt() : sampler->GetSelectedSoundIndex();
        const int count = sampler->GetNumSounds();
        // Only an existing pad moves; the sampler takes a destination outside the kit as the last pad.
        if (juce::isPositiveAndBelow (from, count))
        {
            // In a kit of 16 pads, a destination of 40 or -1 becomes 15.
            const int to = juce::isPositiveAndBelow (a2.GetInt(), count) ? a2.GetInt() : count - 1;
            // The note rows must move before the pads do: GetSoundNote goes by pad index, and
            // after MoveSound the same indices can stand for other pads.
            if (auto* pattern = server.GetPattern (-1))
                pattern->MoveNoteRow (sampler->GetSoundNote (from), sampler->GetSoundNote (to));
            sampler->MoveSound (from, to);
            // The selection follows the moved pad, and the return value below relies on that.
            sampler->SetSelectedSoundIndex (to);
        }
        NotifyViews (server, DT_DRUM_SOUND, DF_REMOVE);
    }
    return Int (sampler->GetSelectedSoundIndex());
}

/** A library item within the shown category (and the kind's category of that name); a
    destination past the end is the last place. */
ServerValue MoveSound (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* sounds = server.GetSoundManager();
    if (sounds == nullptr)
        return {};
    const int from = ArgIsInt (a1) ? a1.GetInt() : sounds->GetSelectedSoundIndex();
    if (ArgIsInt (a2) && from >= 0 && sounds->GetSound (from) != nullptr)
    {
        int to = a2.GetInt();
        // The last place is found by stepping up from an item known to exist until the next one is
        // missing: with items 0 to 6, from = 2 and a2 = 50 end at 6.
        if (to < 0 || sounds->GetSound (to) == nullptr)
            for (to = from; sounds->GetSound (to + 1) != nullptr;)
                ++to;
        sounds->MoveSoundInGroup (sounds->GetCategory(), from, to);
        NotifyViews (server, target, DF_LIST_INDEX);
    }
    return Int (from);
}

ServerValue ListIndex (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // Taken before the move so that the snapshot holds the old order. A plain read of an index
    // leaves the undo history alone.
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_UNDO);

    switch (target)
    {
        case DT_SONG:             return MoveSong (server, a1, a2);
        case DT_TRACK:            return MoveTrack (server, a1, a2);
        case DT_RACK:             return MoveRack (server, a1, a2);
        case DT_SIGNAL_CHAIN:     return MoveInList (server, DT_SIGNAL_CHAIN, server.GetRack (-1), a1, a2, false);
        case DT_STREAM_PROCESSOR: return MoveInList (server, DT_STREAM_PROCESSOR, server.GetSignalChain (-1), a1, a2, true);
        case DT_DRUM_SOUND:       return MoveDrumSound (server, a1, a2);
        case DT_INSTRUMENT_PLUGIN:
        case DT_AUDIO_EFFECT_PLUGIN:
        case DT_MIDI_EFFECT_PLUGIN:
            return MoveSound (server, target, a1, a2);
        case DT_CLIP_SCENE:
            // Scenes need both indices as integers; there is no fallback to a selected scene, and
            // the answer is empty whether or not one moved.
            if (auto* song = server.GetSong (-1); song != nullptr && ArgIsInt (a1) && ArgIsInt (a2))
            {
                const int count = song->GetClipSceneList()->GetCount();
                // Both ends must name an existing scene: with 4 scenes, only 0 to 3 pass.
                if (juce::isPositiveAndBelow (a1.GetInt(), count) && juce::isPositiveAndBelow (a2.GetInt(), count))
                    song->MoveClipSlot (a1.GetInt(), a2.GetInt());
                NotifyViews (server, DT_CLIP_SCENE, DF_LIST_INDEX);
            }
            return {};
        default:
            return {};
    }
}


//==================================================================================================
// DF_PROPERTIES (the lesson steps' data is the lesson family's)

ServerValue Properties (Server& server, int target, const ServerValue& a1)
{
    int index = -1;
    switch (target)
    {
        case DT_VST_DIRECTORY:
        {
            auto* library = server.GetSoundManager();
            if (library == nullptr || a1.IsEmpty())
                return {};
            const auto folders = library->GetVstScanDirectories();
            // An index outside the list gives an empty string and not an empty value, which is
            // kept for a missing library or argument.
            return ServerValue::FromString (ReadIndex (a1, index) && juce::isPositiveAndBelow (index, folders.size()) ? folders[index]
                                                                                                                   : juce::String());
        }
        case DT_SHARED_PLUGIN:
        {
            auto& sets = server.GetSetManager();
            // Without an index, the set manager's current mode serves as the slot number.
            if (a1.IsEmpty())
                index = sets.GetMode();
            else if (! ReadIndex (a1, index))
                return {};
            auto* slot = sets.GetCollectedProcessorSlot (index);
            return slot != nullptr ? ObjectValue (slot) : ServerValue();
        }
        default:
            return {};
    }
}
} // namespace

void RegisterFindingHandlers (Server& server)
{
    // Capturing this reference binds the lambdas to the Server itself and not to a local variable,
    // so they stay valid after the function returns, for as long as the server lives.
    auto& s = server;
    s.RegisterHandler (DF_FIND_BY_UID, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
                       { return FindByUid (s, target, a1, a2); });
    s.RegisterHandler (DF_FIND_INDEX_BY_UID, [&s] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&)
                       { return FindIndexByUid (s, target, a1); });
    s.RegisterHandler (DF_FIND_INDEX_BY_NAME, [&s] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&)
                       { return FindIndexByName (s, target, a1); });
    s.RegisterHandler (DF_FIND_INDEX_BY_XY, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
                       { return FindIndexByXY (s, target, a1, a2); });
    s.RegisterHandler (DF_LIST_INDEX, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
                       { return ListIndex (s, target, a1, a2); });
    s.RegisterHandler (DF_PROPERTIES, [&s] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&)
                       { return Properties (s, target, a1); });
}
