/*
 * Answers the remove, remove-range, add-range and quarantine commands that
 * RegisterRemovingHandlers binds to the server. Remove asks for an undo point and then branches on
 * the target: the larger model objects go through RemovalSequences, while notes, curves, points,
 * presets, patterns, clips and library items are handled here. The model is changed first and the
 * views are notified afterwards, often even when nothing was found to remove. RemoveRange and
 * AddRange work on one pitch row of the current pattern and take their undo points themselves.
 */
#include "server/handlers/RemovingHandlers.h"

#include "app/OptionsData.h"
#include "instruments/DrumSampler.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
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
#include "server/handlers/RemovalSequences.h"
#include "server/handlers/SelectionLookups.h"
#include "server/Server.h"

#include <limits>

namespace
{
using namespace HandlerSupport;
using namespace SelectionLookups;

// Two integers name a single note; any other arguments mean the selected notes. A pair with a
// pitch such as 128 removes nothing and doesn't fall back to the selection.
void RemoveNotes (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    if (auto* pattern = server.GetPattern (-1))
    {
        if (ArgIsInt (a1) && ArgIsInt (a2))
        {
            // Pitches outside 0..127 name no row.
            if (juce::isPositiveAndBelow (a1.GetInt(), 128))
                pattern->RemoveNoteAt (a1.GetInt(), a2.GetInt());
        }
        else
        {
            pattern->DeleteSelectedNotes();
        }
    }
    NotifyViews (server, DT_NOTE, DF_REMOVE);
}

void RemoveCurve (Server& server, int target, const ServerValue& a1)
{
    if (auto* automation = CurveSetOf (server, target))
    {
        const int index = IndexOr (a1, automation->GetSelectedChildIndex());
        // Also catches the case without a selected curve, where the fallback index may be
        // negative.
        if (juce::isPositiveAndBelow (index, automation->GetCount()))
            automation->RemoveChild (index, false);
    }
    NotifyViews (server, target, DF_REMOVE);
}

void RemovePoints (Server& server, int target, const ServerValue& a1)
{
    if (auto* curve = server.GetAutomationCurve (CurveOfPoint (target), -1))
    {
        int index = -1;
        // An index counts only if a point exists there. Otherwise, as with no index at all, the
        // selected points go.
        if (ReadIndex (a1, index) && curve->GetPoint (index) != nullptr)
            curve->RemoveChild (index, false);
        else
            curve->RemoveSelectedPoints();
    }
    NotifyViews (server, target, DF_REMOVE);
}

void RemovePreset (Server& server, int target, const ServerValue& a1)
{
    // The same code serves both preset lists; only the slot differs, the selected chain's or the
    // drum sound's. Without an index the slot's current program is the one to remove.
    auto* slot = target == DT_PLUGIN_PROGRAM ? server.GetStreamProcessor (-1) : server.GetDrumSoundStreamProcessor (-1);
    if (slot != nullptr)
    {
        const int index = IndexOr (a1, slot->GetCurrentProgram());
        if (index >= 0)
            slot->RequestRemovePreset (index);
    }
    NotifyViews (server, target, DF_REMOVE);
}

void ClearSet (Server& server)
{
    {
        // The inner block frees the control-input lock before the notifications below are queued.
        const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
        // The songs' views hold pointers: they let go before the songs go.
        if (server.GetCurrentSet() != nullptr && server.GetCurrentSet()->GetCount() > 0)
            server.BroadcastRemovalNow (DT_STREAM_PROCESSOR);
        // Runs even when the set holds no songs or there is no current set; only the broadcast
        // above depends on songs.
        server.GetSetManager().ClearSet();
    }
    NotifyViews (server, DT_GLOBAL, DF_SHOW_SET_LIST);
    NotifyViews (server, DT_SET, DF_REMOVE);
    NotifyViews (server, DT_SONG, DF_REMOVE);
}

/** The sound library's lists: a category, an item's file (to the trash, never deleted for
    good), a quarantined plug-in released, a plug-in scan folder. An index only when given. */
void RemoveFromLibrary (Server& server, int target, const ServerValue& a1)
{
    auto* library = server.GetSoundManager();
    int index = -1;
    // Kept apart from the index because -1 is also a legal value for sound items, where it means
    // the selected one. Without this flag a missing argument would look like that request.
    const bool given = ReadIndex (a1, index);
    if (library != nullptr && IsSoundCategoryList (target))
    {
        if (given && juce::isPositiveAndBelow (index, library->GetCategoryCount (target)))
            library->RemoveGroup (target, index);
    }
    else if (library != nullptr && IsSoundItem (target))
    {
        // DeleteSound leaves plug-ins and missing files alone and moves the rest to the trash.
        // The row is one of the shown category; the library deletes by its place among all.
        if (given && index >= -1)
            if (const int all = library->FirstGroupIndexOf (index < 0 ? library->GetSelectedSoundIndex() : index); all >= 0)
                library->DeleteSound (all);
    }
    else if (library != nullptr && target == DT_QUARANTINED_PLUGIN)
    {
        // No fallback to a selection here: without an index in range nothing is released.
        if (given && juce::isPositiveAndBelow (index, library->GetQuarantinedCount()))
            library->UnquarantineSound (index);
    }
    else if (target == DT_VST_DIRECTORY)
    {
        // The options keep the folders by slot; a removed folder leaves its slot empty, and the
        // library scans what the options hold.
        if (a1.GetKind() == ServerValue::kindString)
        {
            auto& folders = GetOptions().vst_scan_directories;
            juce::StringArray list;
            // No early exit, so a folder entered twice is cleared in both slots. Each slot is read
            // again after the change and added even if empty, so the list keeps its positions:
            // folders A, B, C without B become A, empty, C.
            for (int i = 0; i < folders.Size(); ++i)
            {
                if (folders.Get (i) == a1.GetString())
                    folders.Set (i, {});
                list.add (folders.Get (i));
            }
            // The options are changed even without a library; only the rescan list needs one.
            if (library != nullptr)
                library->SetVstScanDirectories (list);
        }
        // Leaves before the shared notification, so a folder removal queues none from here.
        return;
    }
    NotifyViews (server, target, DF_REMOVE);
}

ServerValue Remove (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    juce::ignoreUnused (a3);
    // Has to come before the switch, while the model is still whole. It is asked for whatever the
    // target, before it is known whether anything will be removed.
    TakeUndoPoint (server, RemovalSequences::SnapshotKindOf (target), DF_UNDO);

    switch (target)
    {
        case DT_SONG:
            RemovalSequences::RemoveSong (server, a1);
            return {};

        case DT_TRACK:
            RemovalSequences::RemoveTrack (server, a1);
            return {};

        case DT_PATTERN:
        case DT_AUDIO_FILE_SOUND:
            // Both kinds act on the selection and ignore the arguments; only the notification
            // tells them apart.
            if (auto* song = server.GetSong (-1))
                song->RemoveSelectedPatterns();
            NotifyViews (server, target, DF_REMOVE);
            return {};

        case DT_CLIP_PATTERN:
            if (auto* song = server.GetSong (-1))
                song->RemoveSelectedClips();
            NotifyViews (server, DT_CLIP_PATTERN, DF_REMOVE);
            return {};

        case DT_CLIP_SCENE:
            // A scene needs an explicit integer within the list; there is no fallback to a
            // selected scene.
            if (auto* song = server.GetSong (-1); song != nullptr && ArgIsInt (a1)
                && juce::isPositiveAndBelow (a1.GetInt(), song->GetClipSceneList()->GetCount()))
                song->RemoveClipSlot (a1.GetInt());
            NotifyViews (server, DT_CLIP_SCENE, DF_REMOVE);
            return {};

        case DT_NOTE:
            RemoveNotes (server, a1, a2);
            return {};

        case DT_RACK:
            // The lookup may find no rack; RemoveRack accepts null and the views are notified all
            // the same.
            RemovalSequences::RemoveRack (server, server.GetRack (a1));
            NotifyViews (server, DT_RACK, DF_REMOVE);
            return {};

        case DT_SIGNAL_CHAIN:
            RemovalSequences::RemoveChain (server, a1);
            NotifyViews (server, DT_SIGNAL_CHAIN, DF_REMOVE);
            return {};

        case DT_STREAM_PROCESSOR:
        case DT_DRUM_SOUND_STREAM_PROCESSOR:
            RemovalSequences::RemoveProcessor (server, target, a1);
            // Slots of a drum sound are reported under the plain slot kind too, although the
            // sequence's immediate broadcast used the target as given.
            NotifyViews (server, DT_STREAM_PROCESSOR, DF_REMOVE);
            return {};

        case DT_PLUGIN_PROGRAM:
        case DT_DRUM_SOUND_PLUGIN_PROGRAM:
            RemovePreset (server, target, a1);
            return {};

        case DT_PATTERN_AUTOMATION_CURVE:
        case DT_RACK_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
            RemoveCurve (server, target, a1);
            return {};

        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_DRUM_SOUND_AUTOMATION_POINT:
            RemovePoints (server, target, a1);
            return {};

        case DT_DRUM_SOUND:
        {
            // Held back so that the notification goes out before the sampler's new selection is
            // returned to the caller.
            const auto result = RemovalSequences::RemoveDrumSound (server, a1);
            NotifyViews (server, DT_DRUM_SOUND, DF_REMOVE);
            return result;
        }

        case DT_LIVE_CONTROL:
            if (auto* controls = server.GetLiveControlList())
                controls->RemoveSelectedControls();
            NotifyViews (server, DT_LIVE_CONTROL, DF_REMOVE);
            return {};

        case DT_SWING_PRESET:
            // Without an integer nothing happens, not even a notification. With one the views are
            // told even if it lies outside the list.
            if (ArgIsInt (a1))
            {
                if (auto* set = server.GetCurrentSet();
                    set != nullptr && juce::isPositiveAndBelow (a1.GetInt(), set->GetSwingPresetList().GetNumPresets()))
                    set->GetSwingPresetList().RemovePreset (a1.GetInt());
                NotifyViews (server, DT_SWING_PRESET, DF_REMOVE);
            }
            return {};

        case DT_SET:
            ClearSet (server);
            return {};

        default:
            // A target that no case or test here knows is ignored and gets the same empty answer.
            if (IsSoundCategoryList (target) || IsSoundItem (target) || target == DT_QUARANTINED_PLUGIN || target == DT_VST_DIRECTORY)
                RemoveFromLibrary (server, target, a1);
            return {};
    }
}

// Pitches run from 0 to 127: 60 passes, -1 and 128 don't, nor does a value that isn't an integer.
bool IsPitch (const ServerValue& v) noexcept
{
    return HandlerSupport::ArgIsInt (v) && juce::isPositiveAndBelow (v.GetInt(), 128);
}

// Refuses NaN and both infinities, which would spoil the beat arithmetic in AddRange.
bool IsFiniteReal (const ServerValue& v) noexcept
{
    return HandlerSupport::ArgIsReal (v) && std::isfinite (v.GetDouble());
}

// Clears one pitch row between two beats. All checks come before the undo point, so a refused call
// leaves no empty undo step. Only NaN bounds are refused; infinite ones are passed on.
ServerValue RemoveRange (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    auto* pattern = server.GetPattern (-1);
    if (target != DT_NOTE || ! ArgIsInt (a1) || pattern == nullptr)
        return {};

    // A pitch outside the rows or a NaN bound names no stretch: nothing changes.
    if (! IsPitch (a1) || (ArgIsReal (a2) && std::isnan (a2.GetDouble())) || (ArgIsReal (a3) && std::isnan (a3.GetDouble())))
    {
        NotifyViews (server, DT_NOTE, DF_REMOVE);
        return {};
    }

    TakeUndoPoint (server, DT_NOTE, DF_UNDO);
    // A missing bound opens that side: pitch 60 alone clears its row from beat 0 to the largest
    // double, and with a start of 4 the notes before beat 4 stay.
    const double start = ArgIsReal (a2) ? a2.GetDouble() : 0.0;
    const double end = ArgIsReal (a3) ? a3.GetDouble() : std::numeric_limits<double>::max();
    pattern->RemoveRange (a1.GetInt(), start, end);
    NotifyViews (server, DT_NOTE, DF_REMOVE);
    return {};
}

/** More notes than a row can sensibly hold: a spacing this fine is a slip, not a rhythm. */
constexpr double maxFillNotes = 65536.0;

// Fills one pitch row with evenly spaced notes from a start beat, or clears that stretch when the
// spacing is missing, zero or unusable. One command thus serves for drawing a repeat and for
// wiping it.
ServerValue AddRange (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    // Comes before the other checks, so any set start argument asks for an undo point, even if the
    // call then changes nothing.
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_UNDO);

    auto* pattern = server.GetPattern (-1);
    if (target != DT_NOTE || ! ArgIsInt (a1) || ! ArgIsReal (a2) || pattern == nullptr)
        return {};

    const double spacing = a3.IsEmpty() ? 0.0 : a3.GetDouble();
    // The stretch ends at the loop end for a looping pattern, otherwise at the end of the visible
    // part. The value bounds the note count and the clearing; FillRow isn't given it.
    const double end = pattern->GetLoop() ? pattern->GetLoopEndBeat() : pattern->GetViewportEnd();
    const double start = a2.GetDouble();
    if (IsPitch (a1) && IsFiniteReal (a2))
    {
        // The quotient estimates the notes to write. From beat 0 to 16 a spacing of 0.25 gives 64
        // and is filled; 0.0001 gives 160000, above the limit, and the stretch is cleared instead.
        if (spacing > 0.0 && std::isfinite (spacing) && (end - start) / spacing <= maxFillNotes)
            pattern->FillRow (a1.GetInt(), start, spacing);
        else
            pattern->RemoveRange (a1.GetInt(), start, end);
    }
    NotifyViews (server, DT_NOTE, DF_ADD);
    return {};
}
/** A plug-in of the library's current list set aside (-1: the list's selected item); the views
    hear of it whatever the library made of the index. */
ServerValue Quarantine (Server& server, int target, const ServerValue& a1)
{
    // Audio file sounds are let in besides the library's item kinds. An empty argument ends the
    // call without a notification, so the selected item has to be asked for with an explicit -1.
    if ((! IsSoundItem (target) && target != DT_AUDIO_FILE_SOUND) || a1.IsEmpty())
        return {};
    int index = -1;
    // The index goes to the library as it came, with no translation to a place among all items
    // such as RemoveFromLibrary makes before DeleteSound.
    if (auto* library = server.GetSoundManager(); library != nullptr && ReadIndex (a1, index) && index >= -1)
        library->QuarantineSound (index);
    NotifyViews (server, target, DF_QUARANTINE);
    return {};
}
} // namespace

void RegisterRemovingHandlers (Server& server)
{
    // Capturing this reference by reference binds the lambdas to the server itself, not to a
    // local, so they stay valid after this function returns for as long as the server lives.
    auto& s = server;
    s.RegisterHandler (DF_REMOVE, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
                       { return Remove (s, target, a1, a2, a3); });
    s.RegisterHandler (DF_REMOVE_RANGE, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
                       { return RemoveRange (s, target, a1, a2, a3); });
    s.RegisterHandler (DF_ADD_RANGE, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
                       { return AddRange (s, target, a1, a2, a3); });
    // Only the first argument matters here; the unnamed second integer is ignored by all four
    // handlers.
    s.RegisterHandler (DF_QUARANTINE, [&s] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&)
                       { return Quarantine (s, target, a1); });
}
