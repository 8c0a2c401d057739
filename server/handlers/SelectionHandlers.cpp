/*
 * Changes and reports what is selected in the set, from songs, tracks, patterns and notes to
 * automation points, drum sounds and the sound library. RegisterSelectionHandlers ties each
 * function number to a dispatcher that switches on the target. The select helpers fetch the owner
 * from the server, where -1 asks for the current object, check the arguments, change the model and
 * then report the selection, so a call without a usable index is a plain query. Two kinds of state
 * are involved: a selected index kept by a list, and a flag kept by each pattern, note, control or
 * point.
 */
#include "server/handlers/SelectionHandlers.h"

#include "app/OptionsData.h"
#include "instruments/DrumKitList.h"
#include "instruments/DrumSampler.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationPointData.h"
#include "model/AutomationSetData.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneListData.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/SoundManager.h"
#include "server/DataTypes.h"
#include "server/handlers/HandlerSupport.h"
#include "server/handlers/SelectionLookups.h"
#include "server/Server.h"

namespace
{
using namespace HandlerSupport;
using namespace SelectionLookups;

ServerValue Int (int value) { return ServerValue::FromInt (value); }

// True for 0 to 127, the range of MIDI note numbers.
bool IsPitch (int pitch) noexcept { return juce::isPositiveAndBelow (pitch, 128); }

/** The int an index argument holds, when it holds one within the int range. */
//==================================================================================================
// DF_SELECT

ServerValue SelectSong (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    // No set means no selection, which the index-returning helpers here report as -1.
    auto* set = server.GetCurrentSet();
    if (set == nullptr)
        return Int (-1);

    int index = 0;
    // An index beyond the songs names none: the set would otherwise lose its current song.
    if (ReadIndex (a1, index) && index < set->GetCount())
    {
        // Worked out before SelectSong runs; afterwards the index would equal the selected one in
        // any case and no view would hear of the change.
        const bool quiet = ArgIsTrue (a2) || index == set->GetSelectedChildIndex();
        set->SelectSong (index);
        if (! quiet)
        {
            auto* song = set->GetSong (-1);
            if (song != nullptr && GetOptions().song_auto_play.load())
                song->Play (false);
            // Sent whether or not auto play started the song, so the play state on show matches
            // the newly selected song.
            if (song != nullptr)
                server.NotifyGui (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (song->IsPlaying()), {});
            // The selected track, rack, chain and slot are looked up through the current song, so
            // a change of song changes them all and each kind gets its own notice.
            for (auto [target, function] : { std::pair { DT_SONG, DF_SELECT }, { DT_SONG, DF_ACTIVE }, { DT_TRACK, DF_SELECT },
                                             { DT_RACK, DF_SELECT }, { DT_SIGNAL_CHAIN, DF_SELECT }, { DT_STREAM_PROCESSOR, DF_SELECT } })
                NotifyViews (server, target, function);
        }
    }
    return Int (set->GetSelectedChildIndex());
}

ServerValue SelectTrack (Server& server, const ServerValue& a1)
{
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return Int (-1);
    int index = 0;
    if (ReadIndex (a1, index))
    {
        // Picking a track ends the master bus selection. Otherwise a DT_RACK select would go on
        // answering 0 for the master rack.
        server.GetCurrentSet()->SetMasterBusSelected (false);
        // Held only for the change of track, until the end of this block, so code that takes the
        // same lock does not run in the middle of it.
        const ServerLock::ScopedLockType controlInput (server.GetControlInputLock());
        song->SetSelectedChild (index);
    }
    return Int (song->GetSelectedChildIndex());
}

// Takes the pattern's index on the current track in a1, its new selected state in a2, and in a3
// whether to clear the song's other pattern selections first.
ServerValue SelectPattern (Server& server, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    auto* song = server.GetSong (-1);
    auto* track = server.GetTrack (-1);
    if (song == nullptr || track == nullptr)
        return Int (-1);
    // Both arguments must be present. On a track of 4 patterns the indices 0 to 3 pass; with
    // anything else the call only reports the current index.
    if (ArgIsInt (a1) && ArgIsBoolOrInt (a2) && juce::isPositiveAndBelow (a1.GetInt(), track->GetCount()))
    {
        // Has to come before SelectPattern, since it would clear the new selection too.
        if (ArgIsBoolOrInt (a3) && a3.GetBool())
            song->DeselectAllPatterns();
        track->SelectPattern (a1.GetInt(), a2.GetBool());
        NotifyViews (server, DT_PATTERN, DF_SELECT);
    }
    return Int (track->GetSelectedChildIndex());
}

// Selects a clip by scene index on the current track; a2 is passed along as the clip's selected
// state.
ServerValue SelectClip (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* song = server.GetSong (-1);
    auto* track = server.GetTrack (-1);
    if (song == nullptr || track == nullptr)
        return Int (-1);
    // Scenes outside the track's slots name no clip.
    if (ArgIsInt (a1) && ArgIsBoolOrInt (a2) && a1.GetInt() >= -1 && a1.GetInt() < track->GetClipSlotCount())
    {
        // Clears the clips of the whole song, not just this track's, and must run before the new
        // index is set. With 8 slots the indices -1 to 7 get this far.
        song->DeselectAllClips();
        track->SetSelectedClipIndex (a1.GetInt(), a2.GetBool());
        NotifyViews (server, DT_CLIP_PATTERN, DF_SELECT);
    }
    return Int (track->GetSelectedClipIndex());
}

// A note is named by its pitch in a1 and its position among the notes of that pitch in a2. The
// answer is a flag rather than an index, and empty when there is no such note.
ServerValue SelectNote (Server& server, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    auto* pattern = server.GetPattern (-1);
    if (pattern == nullptr)
        return {};

    if (ArgIsInt (a1) && ArgIsInt (a2))
    {
        // The pitch is tested first, so GetNoteAtPitch is asked only about pitches from 0 to 127.
        if (! IsPitch (a1.GetInt()) || pattern->GetNoteAtPitch (a1.GetInt(), a2.GetInt()) == nullptr)
            return {};
        // A missing a3 means select; only an explicit false deselects.
        const bool select = ArgIsBoolOrInt (a3) ? a3.GetBool() : true;
        pattern->SelectNote (a1.GetInt(), a2.GetInt(), select);
        NotifyViews (server, DT_NOTE, DF_SELECT);
        // Looked up again instead of keeping a pointer across SelectNote, so the answer comes from
        // the note now found at that place.
        auto* note = pattern->GetNoteAtPitch (a1.GetInt(), a2.GetInt());
        return note != nullptr ? ServerValue::FromBool (note->IsSelected()) : ServerValue();
    }

    // Without both ints the question is about the pattern's current note.
    auto* current = pattern->GetCurrentNote();
    return current != nullptr ? ServerValue::FromBool (current->IsSelected()) : ServerValue();
}

// Any non-empty a1 selects the master rack; its value is not looked at. The answer is 0 when the
// master bus is selected and -1 when it is not, as if it were a list of one.
ServerValue SelectMasterRack (Server& server, const ServerValue& a1)
{
    auto* set = server.GetCurrentSet();
    if (set == nullptr)
        return Int (-1);
    if (! a1.IsEmpty())
    {
        set->SetMasterBusSelected (true);
        // The song's own selections are dropped, so that the master bus does not share the
        // selection with a track's contents. Track views are told for the same reason.
        if (auto* song = server.GetSong (-1))
            song->DeselectAll();
        NotifyViews (server, DT_TRACK, DF_SELECT);
        NotifyViews (server, DT_GLOBAL_MASTER_RACK, DF_SELECT);
    }
    return Int (set->IsMasterBusSelected() ? 0 : -1);
}

// Needs both the control's index in a1 and its new state in a2; with either missing the call only
// reports the list's selected index.
ServerValue SelectLiveControl (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* controls = server.GetLiveControlList();
    if (controls == nullptr)
        return Int (-1);
    int index = 0;
    if (ReadIndex (a1, index) && ! a2.IsEmpty())
        if (auto* control = controls->GetControl (index); control != nullptr && index >= 0)
        {
            control->SetSelected (a2.GetBool());
            // Only a control that ends up selected becomes the list's current one. Switching a
            // control off leaves the list's index where it was.
            if (control->IsSelected())
                controls->SetSelectedChild (index);
            NotifyViews (server, DT_LIVE_CONTROL, DF_SELECT);
        }
    return Int (controls->GetSelectedChildIndex());
}

// The target names a kind of point, and CurveOfPoint gives the kind of curve that holds it. The
// point is then sought on the current curve of that kind.
ServerValue SelectPoint (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* curve = server.GetAutomationCurve (CurveOfPoint (target), -1);
    if (curve == nullptr)
        return Int (-1);
    int index = 0;
    if (ReadIndex (a1, index) && ! a2.IsEmpty() && index >= 0)
        if (auto* point = curve->GetPoint (index))
        {
            point->SetSelected (a2.GetBool());
            // As with live controls, the flag and the curve's index are separate: deselecting
            // point 2 clears its flag but does not move the index.
            if (point->IsSelected())
                curve->SetSelectedChild (index);
        }
    return Int (curve->GetSelectedChildIndex());
}

// An index of -1 is accepted and leaves no curve selected. A true a2 holds back the DF_SELECT
// notice but not the DF_FOCUS one.
ServerValue SelectCurve (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* automation = CurveSetOf (server, target);
    if (automation == nullptr)
        return Int (-1);

    int index = 0;
    if (ReadIndex (a1, index) && index >= -1 && index < automation->GetCount())
    {
        // Compared before anything is set. Rack curves use it to skip both the change and the
        // notices when the same curve is picked again.
        const bool changed = index != automation->GetSelectedChildIndex();
        if (target == DT_RACK_AUTOMATION_CURVE)
        {
            if (changed)
            {
                automation->SetSelectedChild (index);
                NotifyViews (server, DT_TRACK, DF_FOCUS);
                if (! ArgIsTrue (a2))
                    NotifyViews (server, target, DF_SELECT);
            }
        }
        else
        {
            // Pattern and drum sound curves are set and announced even when the index is the same
            // as before.
            automation->SetSelectedChild (index);
            NotifyViews (server, DT_PATTERN, DF_FOCUS);
            if (! ArgIsTrue (a2))
                NotifyViews (server, target, DF_SELECT);
        }
    }
    return Int (automation->GetSelectedChildIndex());
}

ServerValue SelectDrumSound (Server& server, const ServerValue& a1)
{
    auto* sampler = server.GetCurrentDrumSampler();
    if (sampler == nullptr)
        return Int (-1);
    int index = 0;
    // An index outside the sampler's sounds is ignored, so the selected sound stays and its index
    // is returned.
    if (ReadIndex (a1, index) && juce::isPositiveAndBelow (index, sampler->GetNumSounds()))
    {
        sampler->SetSelectedSoundIndex (index);
        NotifyViews (server, DT_DRUM_SOUND, DF_SELECT);
    }
    return Int (sampler->GetSelectedSoundIndex());
}

/** The kit list's entry of the selected drum sampler's kit; an index loads that kit in the
    background, as a load by path does. */
ServerValue SelectDrumKit (Server& server, const ServerValue& a1)
{
    auto* kits = server.GetDrumKitList();
    auto* sampler = server.GetCurrentDrumSampler();
    if (kits == nullptr || sampler == nullptr)
        return Int (-1);
    int index = 0;
    if (ReadIndex (a1, index) && juce::isPositiveAndBelow (index, kits->GetNumKits()))
        if (auto* generator = server.GetGenerator())
        {
            // Comes before the load request, so that the undo point holds the kit being replaced.
            TakeUndoPoint (server, DT_DRUM_KIT, DF_UNDO);
            generator->SetLoadRequest (kits->GetKitFile (index).getFullPathName());
            NotifyViews (server, DT_DRUM_KIT, DF_SELECT);
            // The requested index is returned directly, because the load runs in the background
            // and the sampler may still name its old kit.
            return Int (index);
        }
    // Reached for a plain query, an index outside the list or a missing generator. A sampler
    // without a kit file gives -1.
    const auto kit = sampler->GetKitFile();
    return Int (kit == juce::File() ? -1 : kits->IndexOfKitFile (kit));
}

/** The program of the selected slot (DT_PLUGIN_PROGRAM) or of the selected drum sound's slot:
    an index within the plug-in's programs loads it, on the slot's job queue. */
ServerValue SelectProgram (Server& server, int target, const ServerValue& a1)
{
    auto* slot = target == DT_PLUGIN_PROGRAM ? server.GetStreamProcessor (-1) : server.GetDrumSoundStreamProcessor (-1);
    if (slot == nullptr)
        return Int (-1);
    int index = 0;
    if (ReadIndex (a1, index) && juce::isPositiveAndBelow (index, slot->GetNumPrograms()))
    {
        slot->RequestProgram (index);
        NotifyViews (server, target, DF_SELECT);
    }
    // The program is loaded on a queue, so right after a request this can still be the program
    // from before it.
    return Int (slot->GetCurrentProgram());
}

ServerValue SelectSwingPreset (Server& server, const ServerValue& a1)
{
    auto* set = server.GetCurrentSet();
    if (set == nullptr)
        return Int (-1);
    auto& presets = set->GetSwingPresetList();
    if (ArgIsInt (a1))
    {
        // Negative ints are passed on as well, but they name no preset: the song then keeps its
        // swing and no view is told.
        presets.SelectPreset (a1.GetInt());
        if (auto* preset = a1.GetInt() >= 0 ? presets.GetPreset (a1.GetInt()) : nullptr)
        {
            if (auto* song = server.GetSong (-1))
                song->ApplySwingPreset (preset);
            NotifyViews (server, DT_SWING_PRESET, DF_SELECT);
            // Applying a preset touches the song's swing, so the views of the song's swing state
            // are told as well as those of the preset list.
            NotifyViews (server, DT_SONG, DF_SWING_ACTIVE);
        }
    }
    return Int (presets.GetCurrentIndex());
}

/** The sound library's selections: the quarantine list's, the current kind's category or
    genre, and the current list's item. The library ignores them while its loader runs. */
ServerValue SelectInLibrary (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* library = server.GetSoundManager();
    if (library == nullptr)
        return Int (-1);
    int index = 0;
    // Read once for all three branches. When no index is given, each of them falls through to
    // reporting its present selection.
    const bool given = ReadIndex (a1, index);
    if (target == DT_QUARANTINED_PLUGIN)
    {
        // The range begins at -1, so the quarantine list can be left without a selection.
        if (given && index >= -1 && index < library->GetQuarantinedCount())
            library->SetQuarantinedSelection (index);
        return Int (library->GetQuarantinedSelection());
    }
    if (IsSoundCategoryList (target))
    {
        const bool genre = target == DT_GENRE_SOUND_CATEGORY;
        if (given && index >= -1)
            genre ? library->SelectGenre (index) : library->SelectGroup (index);
        // Here the notice must be asked for with an explicit false in a2. An empty a2 stays
        // silent, unlike in SelectCurve, where only true does.
        if (! a2.IsEmpty() && ! a2.GetBool())
            NotifyViews (server, target, DF_SELECT);
        return Int (genre ? library->GetSelectedGenreIndex() : library->GetSelectedCategoryGroup());
    }
    // The order matters: SelectSound is called only for an index that differs from the present
    // one, and views are told only when it reports success.
    if (given && index >= -1 && index != library->GetSelectedSoundIndex() && library->SelectSound (index))
        NotifyViews (server, target, DF_SELECT);
    return Int (library->GetSelectedSoundIndex());
}

// Sends a DF_SELECT call to the helper for its target. Short cases are handled in place, and a
// target with no selection here gives -1.
ServerValue Select (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    switch (target)
    {
        case DT_SONG:         return SelectSong (server, a1, a2);
        case DT_TRACK:        return SelectTrack (server, a1);
        case DT_PATTERN:      return SelectPattern (server, a1, a2, a3);
        case DT_CLIP_PATTERN: return SelectClip (server, a1, a2);
        case DT_CLIP_SCENE:
        {
            auto* song = server.GetSong (-1);
            if (song == nullptr)
                return Int (-1);
            auto* scenes = song->GetClipSceneList();
            // With 5 scenes the indices -1 to 4 are accepted, -1 leaving no scene selected.
            if (ArgIsInt (a1) && a1.GetInt() >= -1 && a1.GetInt() < scenes->GetCount())
            {
                scenes->SetSelectedChild (a1.GetInt());
                NotifyViews (server, DT_CLIP_SCENE, DF_SELECT);
            }
            return Int (scenes->GetSelectedChildIndex());
        }
        case DT_NOTE: return SelectNote (server, a1, a2, a3);
        case DT_RACK:
        {
            auto* set = server.GetCurrentSet();
            // While the master bus is selected its rack stands in for the rack list: the answer is
            // 0 and a1 is not applied. Selecting a track ends this state.
            if (set != nullptr && set->IsMasterBusSelected())
                return Int (0);
            return server.SelectInList (DT_RACK, server.GetCurrentRackBank(), a1, a2);
        }
        case DT_SIGNAL_CHAIN:       return server.SelectInList (DT_SIGNAL_CHAIN, server.GetRack (-1), a1, a2);
        case DT_STREAM_PROCESSOR:   return server.SelectInList (DT_STREAM_PROCESSOR, server.GetSignalChain (-1), a1, a2);
        case DT_DRUM_SOUND_STREAM_PROCESSOR:
        {
            // This chain belongs to the current drum sound, not to the selected rack.
            auto* chain = SignalChainData::OfDrumSound (server.GetDrumSound (ServerValue::FromInt (-1)));
            if (chain == nullptr)
                return Int (-1);
            int index = 0;
            if (ReadIndex (a1, index))
                chain->SetSelectedChild (index);
            return Int (chain->GetSelectedChildIndex());
        }
        case DT_GLOBAL_MASTER_RACK: return SelectMasterRack (server, a1);
        case DT_LIVE_CONTROL:       return SelectLiveControl (server, a1, a2);
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_DRUM_SOUND_AUTOMATION_POINT:
            return SelectPoint (server, target, a1, a2);
        case DT_PATTERN_AUTOMATION_CURVE:
        case DT_RACK_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
            return SelectCurve (server, target, a1, a2);
        case DT_DRUM_SOUND:    return SelectDrumSound (server, a1);
        case DT_DRUM_KIT:      return SelectDrumKit (server, a1);
        case DT_SWING_PRESET:  return SelectSwingPreset (server, a1);
        case DT_PLUGIN_PROGRAM:
        case DT_DRUM_SOUND_PLUGIN_PROGRAM:
            return SelectProgram (server, target, a1);
        case DT_QUARANTINED_PLUGIN:
        case DT_AUDIO_FILE_SOUND:
            return SelectInLibrary (server, target, a1, a2);
        default:
            // The sound library's kinds are recognised by test functions instead of case labels,
            // so they are checked after the fixed targets.
            if (IsSoundCategoryList (target) || IsSoundItem (target))
                return SelectInLibrary (server, target, a1, a2);
            return Int (-1);
    }
}

//==================================================================================================
// DF_IS_SELECTED and DF_ANY_CHILDREN_SELECTED

ServerValue IsIndex (const ServerValue& a1, ChildListData* list)
{
    // Compares the given index with the one the list holds as selected. An index of 2 against a
    // selected 2 gives true; a missing list or unreadable index gives empty, not false.
    int index = 0;
    if (list == nullptr || ! ReadIndex (a1, index))
        return {};
    return ServerValue::FromBool (index == list->GetSelectedChildIndex());
}

// An absent object gives an empty value, so callers can tell it from one that is there but not
// selected.
ServerValue FlagOf (const ServerObject* object)
{
    return object != nullptr ? ServerValue::FromBool (object->IsSelected()) : ServerValue();
}

// Lists with a single selected child are answered by comparing indices, through IsIndex. Objects
// that can be selected several at a time are answered from their own flag, through FlagOf. Nothing
// is changed and no view is told.
ServerValue IsSelected (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    int index = 0;
    switch (target)
    {
        case DT_SONG:             return IsIndex (a1, server.GetCurrentSet());
        case DT_TRACK:            return IsIndex (a1, server.GetSong (-1));
        case DT_RACK:             return IsIndex (a1, server.GetCurrentRackBank());
        case DT_SIGNAL_CHAIN:     return IsIndex (a1, server.GetRack (-1));
        case DT_STREAM_PROCESSOR: return IsIndex (a1, server.GetSignalChain (-1));
        case DT_PATTERN_AUTOMATION_CURVE:
        case DT_RACK_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
            return IsIndex (a1, CurveSetOf (server, target));
        case DT_DRUM_SOUND:
        {
            auto* sampler = server.GetCurrentDrumSampler();
            if (sampler == nullptr || ! ReadIndex (a1, index))
                return {};
            return ServerValue::FromBool (index == sampler->GetSelectedSoundIndex());
        }
        case DT_PATTERN:
        {
            auto* track = server.GetTrack (-1);
            if (track == nullptr || ! ReadIndex (a1, index) || index < 0)
                return {};
            return FlagOf (track->GetTimelinePattern (index));
        }
        case DT_CLIP_PATTERN:
        {
            auto* track = server.GetTrack (-1);
            // The slot count is the upper bound, the same one SelectClip uses.
            if (track == nullptr || ! ReadIndex (a1, index) || index < 0 || index >= track->GetClipSlotCount())
                return {};
            return FlagOf (track->GetClipPattern (index));
        }
        case DT_NOTE:
        {
            auto* pattern = server.GetPattern (-1);
            int i = 0;
            // Here a1 is the pitch and a2 the position at that pitch, matching SelectNote.
            if (pattern == nullptr || ! ReadIndex (a1, index) || ! ReadIndex (a2, i) || ! IsPitch (index))
                return {};
            return FlagOf (pattern->GetNoteAtPitch (index, i));
        }
        case DT_LIVE_CONTROL:
        {
            auto* controls = server.GetLiveControlList();
            if (controls == nullptr || ! ReadIndex (a1, index) || index < 0)
                return {};
            return FlagOf (controls->GetControl (index));
        }
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_DRUM_SOUND_AUTOMATION_POINT:
        {
            auto* curve = server.GetAutomationCurve (CurveOfPoint (target), -1);
            if (curve == nullptr || ! ReadIndex (a1, index) || index < 0)
                return {};
            return FlagOf (curve->GetPoint (index));
        }
        default:
            return {};
    }
}

// Looks at timeline patterns, not at clips. The track is tested in the loop condition, so null
// simply gives false.
bool AnyPatternSelected (const TrackData* track)
{
    for (int i = 0; track != nullptr && i < track->GetCount(); ++i)
        if (auto* pattern = track->GetTimelinePattern (i); pattern != nullptr && pattern->IsSelected())
            return true;
    return false;
}

// For questions whose negative answer is an empty value rather than false.
ServerValue TrueOrEmpty (bool on) { return on ? ServerValue::FromBool (true) : ServerValue(); }

ServerValue AnyChildrenSelected (Server& server, int target, const ServerValue& a1)
{
    switch (target)
    {
        case DT_SONG:
        {
            auto* song = server.GetSong (a1);
            bool any = false;
            // Stops at the first track that has a selected pattern, since one is enough for the
            // answer.
            for (int t = 0; song != nullptr && t < song->GetCount() && ! any; ++t)
                any = AnyPatternSelected (song->GetTrack (t));
            return TrueOrEmpty (any);
        }
        case DT_TRACK:
            return TrueOrEmpty (AnyPatternSelected (server.GetTrack (a1)));
        case DT_PATTERN:
        case DT_CLIP_PATTERN:
        {
            auto* pattern = server.GetPatternOfKind (target, a1);
            if (pattern == nullptr)
                return {};
            // Unlike the other targets, an existing pattern with no selected notes answers false.
            // Empty means here that the pattern was not found.
            NoteList selected;
            pattern->CollectSelectedNotes (selected);
            return ServerValue::FromBool (! selected.isEmpty());
        }
        case DT_LIVE_CONTROL_SURFACE:
        {
            auto* controls = server.GetLiveControlList();
            bool any = false;
            for (int i = 0; controls != nullptr && i < controls->GetCount() && ! any; ++i)
                any = controls->GetControl (i) != nullptr && controls->GetControl (i)->IsSelected();
            return TrueOrEmpty (any);
        }
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_DRUM_SOUND_AUTOMATION_POINT:
        case DT_PATTERN_AUTOMATION_CURVE:
        case DT_RACK_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
        {
            // Points and curves share this case. CurveOfPoint gives 0 for a target that is not a
            // point kind, and the target is then itself the curve kind.
            const int curveKind = CurveOfPoint (target) != 0 ? CurveOfPoint (target) : target;
            auto* automation = CurveSetOf (server, curveKind);
            // An empty a1 keeps the -1, which stands for the selected curve, as does any negative
            // index. Something in a1 that cannot be read as an index ends the call with an empty
            // value.
            int index = -1;
            if (! a1.IsEmpty() && ! ReadIndex (a1, index))
                return {};
            auto* curve = automation != nullptr ? automation->GetCurve (index < 0 ? automation->GetSelectedChildIndex() : index) : nullptr;
            bool any = false;
            for (int i = 0; curve != nullptr && i < curve->GetCount() && ! any; ++i)
                any = curve->GetPoint (i) != nullptr && curve->GetPoint (i)->IsSelected();
            return TrueOrEmpty (any);
        }
        default:
            return {};
    }
}

//==================================================================================================
// DF_SELECT_ALL, DF_DESELECT_ALL, DF_SELECTED_PATTERNS_ON_SAME_TRACK

ServerValue SelectAll (Server& server, int target)
{
    switch (target)
    {
        case DT_SONG:
            if (auto* song = server.GetSong (-1))
                for (int t = 0; t < song->GetCount(); ++t)
                    if (auto* track = song->GetTrack (t))
                        for (int i = 0; i < track->GetCount(); ++i)
                        {
                            // Sets the pattern's own flag and also goes through the track, which
                            // keeps a selected index of its own.
                            track->GetTimelinePattern (i)->SetSelected (true);
                            track->SelectPattern (i, true);
                        }
            NotifyViews (server, DT_SONG, DF_SELECT);
            return {};
        case DT_TRACK:
            if (auto* track = server.GetTrack (-1))
                track->SelectAllPatterns();
            NotifyViews (server, DT_PATTERN, DF_FOCUS);
            return {};
        case DT_PATTERN:
        case DT_NOTE:
            // Both targets select the notes inside the current pattern; selecting the patterns
            // themselves is the DT_TRACK case.
            if (auto* pattern = server.GetPattern (-1))
                pattern->SelectAllNotes();
            NotifyViews (server, DT_NOTE, DF_SELECT);
            NotifyViews (server, DT_NOTE, DF_SELECT_ALL);
            return {};
        case DT_PATTERN_AUTOMATION_CURVE:
        case DT_RACK_AUTOMATION_CURVE:
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
            if (auto* curve = server.GetAutomationCurve (target, -1))
                for (int i = 0; i < curve->GetCount(); ++i)
                    if (auto* point = curve->GetPoint (i))
                    {
                        // Each point is flagged and made the current one in turn, so the last one
                        // stays current: with 4 points the curve's selected index ends at 3.
                        point->SetSelected (true);
                        curve->SetSelectedChild (i);
                    }
            NotifyViews (server, target, DF_SELECT);
            return {};
        default:
            return {};
    }
}

ServerValue DeselectAll (Server& server, int target)
{
    switch (target)
    {
        case DT_PATTERN:
            // A recording song keeps its pattern selection. The notice below is sent either way.
            if (auto* song = server.GetSong (-1); song != nullptr && ! song->IsRecording())
                song->DeselectAllPatterns();
            NotifyViews (server, DT_PATTERN, DF_SELECT);
            return {};
        case DT_NOTE:
            if (auto* pattern = server.GetPattern (-1))
                pattern->DeselectAllNotes();
            NotifyViews (server, DT_NOTE, DF_SELECT);
            return {};
        case DT_LIVE_CONTROL:
        case DT_LIVE_CONTROL_SURFACE:
            if (auto* controls = server.GetLiveControlList())
                controls->DeselectAll();
            NotifyViews (server, DT_LIVE_CONTROL, DF_SELECT);
            return {};
        case DT_PATTERN_AUTOMATION_POINT:
        case DT_RACK_AUTOMATION_POINT:
        case DT_DRUM_SOUND_AUTOMATION_POINT:
            if (auto* curve = server.GetAutomationCurve (CurveOfPoint (target), -1))
            {
                // The curve's index and the points' flags are separate state, so both have to be
                // cleared.
                curve->SetSelectedChild (-1);
                for (int i = 0; i < curve->GetCount(); ++i)
                    if (auto* point = curve->GetPoint (i))
                        point->SetSelected (false);
            }
            return {};
        default:
            return {};
    }
}

// Has three answers: empty when no timeline pattern is selected, true when the selected ones share
// a track, false when they do not.
ServerValue SelectedPatternsOnSameTrack (Server& server)
{
    auto* song = server.GetSong (-1);
    const TrackData* first = nullptr;
    for (int t = 0; song != nullptr && t < song->GetCount(); ++t)
        if (auto* track = song->GetTrack (t))
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* pattern = track->GetTimelinePattern (i); pattern != nullptr && pattern->IsSelected())
                {
                    // The first selected pattern fixes the track and later ones are compared with
                    // it. With selections on tracks 0 and 2, the search ends with false on
                    // reaching track 2.
                    if (first == nullptr)
                        first = track;
                    else if (first != track)
                        return ServerValue::FromBool (false);
                }
    return first != nullptr ? ServerValue::FromBool (true) : ServerValue();
}
} // namespace

void RegisterSelectionHandlers (Server& server)
{
    // The lambdas keep a reference to the server, so it must outlive the handlers registered here.
    // Each one passes on only the arguments its function uses.
    auto& s = server;
    s.RegisterHandler (DF_SELECT, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
                       { return Select (s, target, a1, a2, a3); });
    s.RegisterHandler (DF_IS_SELECTED, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
                       { return IsSelected (s, target, a1, a2); });
    s.RegisterHandler (DF_ANY_CHILDREN_SELECTED, [&s] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&)
                       { return AnyChildrenSelected (s, target, a1); });
    s.RegisterHandler (DF_SELECT_ALL, [&s] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&)
                       { return SelectAll (s, target); });
    s.RegisterHandler (DF_DESELECT_ALL, [&s] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&)
                       { return DeselectAll (s, target); });
    s.RegisterHandler (DF_SELECTED_PATTERNS_ON_SAME_TRACK, [&s] (int, int, const ServerValue&, const ServerValue&, const ServerValue&)
                       { return SelectedPatternsOnSameTrack (s); });
}
