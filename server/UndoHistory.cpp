/*
 * Keeps undo and redo steps in one ring of kCapacity slots instead of two stacks. SetUndoPoint and
 * SetWholeObjectUndoPoint turn a coming edit into an action and hand it to Add, so they have to be
 * called before the edit. Undo and Redo both go through RestoreCurrent, which swaps the slot's
 * action for its inverse; the same slot thus serves both directions in turn. The indexes current,
 * oldest and newest bound the walk, canUndo and canRedo tell whether a step is left, and restoring
 * keeps a restore from recording itself.
 */
#include "server/UndoHistory.h"

#include "platform/Log.h"
#include "platform/Threading.h"
#include "server/AutomationCurveListUndo.h"
#include "server/AutomationPointListUndo.h"
#include "server/ClipPatternGridUndo.h"
#include "server/DrumKitUndo.h"
#include "server/LiveControlListUndo.h"
#include "server/RackChainListUndo.h"
#include "server/Server.h"
#include "server/ServerNames.h"
#include "server/SignalChainUndo.h"
#include "server/SongListUndo.h"
#include "server/TimelinePatternGridUndo.h"
#include "server/TrackListUndo.h"

#include <algorithm>
#include <initializer_list>

UndoHistory::UndoHistory()
{
    Clear();
}

UndoHistory::~UndoHistory() = default;

// Leaves current at -1, so the next Add lands in slot 0. The flags fall first, which makes
// GetCurrent return null before the actions are released.
void UndoHistory::Clear()
{
    SetCanUndo (false);
    SetCanRedo (false);
    current = -1;
    oldest = 0;
    newest = 0;
    restoring = false;

    for (int i = actions.size(); --i >= 0;)
        actions.remove (i);
    actions.clear();
}

// Only a change of the flag is announced. The message is the same one SetCanRedo sends and carries
// no arguments.
void UndoHistory::SetCanUndo (bool flag)
{
    if (canUndo == flag)
        return;
    canUndo = flag;
    NotifyGui (DT_GLOBAL, DF_UNDO, {}, {}, {});
}

void UndoHistory::SetCanRedo (bool flag)
{
    if (canRedo == flag)
        return;
    canRedo = flag;
    NotifyGui (DT_GLOBAL, DF_UNDO, {}, {}, {});
}

// Filters property changes only; snapshot requests (DF_UNDO) do not pass through it. For a kind or
// function that is not listed, SetUndoPoint records nothing.
bool UndoHistory::IsUndoableChange (int kind, int function) noexcept
{
    auto in = [function] (std::initializer_list<int> functions)
    {
        return std::find (functions.begin(), functions.end(), function) != functions.end();
    };

    switch (kind)
    {
        case DT_SONG:
            return in ({ DF_NAME, DF_SOLO, DF_MUTE, DF_BPM, DF_COLOR, DF_SNAP_TO_GRID, DF_PLAY_START_MARKER, DF_START_REGION,
                         DF_END_REGION, DF_LOOP, DF_TIME_SIGNATURE_NUMERATOR, DF_TIME_SIGNATURE_DENOMINATOR,
                         DF_QUANTIZE_STRENGTH, DF_MOVE_REGION, DF_SCALE_LOCK_ACTIVE, DF_SCALE_LOCK_KEY, DF_SCALE_LOCK_MODE,
                         DF_OVERDUB, DF_SWING_ACTIVE, DF_SWING_STRENGTH, DF_QUANTIZE_ON_RECORD, DF_PAN_LOGARITHMIC });
        case DT_TRACK:
            return in ({ DF_NAME, DF_POST_GAIN, DF_PRE_GAIN, DF_SOLO, DF_MUTE, DF_MIDI_INPUT_CHANNEL, DF_MIDI_OUTPUT_CHANNEL,
                         DF_INPUT_CHANNEL, DF_OUTPUT_CHANNEL, DF_MONITOR, DF_ARM_RECORD, DF_MIDI_INPUT_DEVICE_SLOT,
                         DF_OUTPUT_TARGET, DF_HEIGHT, DF_FILTER_LOW_HIGH_CUT, DF_FILTER_LOW_CUT, DF_FILTER_HIGH_CUT, DF_ICON,
                         DF_SEND_AMOUNT, DF_PAN_LOGARITHMIC });
        case DT_PATTERN:
        case DT_CLIP_PATTERN:
            return in ({ DF_NAME, DF_POST_GAIN, DF_BPM, DF_TRANSPOSE, DF_COLOR, DF_DEFAULT_SIZE, DF_ARM_RECORD, DF_SNAP_TO_GRID,
                         DF_PLAY_START_MARKER, DF_START_REGION, DF_END_REGION, DF_ACTIVE, DF_LAUNCH_BEAT, DF_LOOP,
                         DF_MOVE_REGION, DF_TIMESTRETCH, DF_SCALE_LOCK_ACTIVE, DF_PRESERVE_PITCH, DF_FADE_IN, DF_FADE_OUT });
        case DT_STREAM_PROCESSOR:
            return in ({ DF_NAME, DF_POST_GAIN, DF_PRE_GAIN, DF_WET_DRY_MIX, DF_BYPASS, DF_ACTIVE });
        case DT_DRUM_SOUND:
            return in ({ DF_NAME, DF_POST_GAIN, DF_SOLO, DF_MUTE, DF_BYPASS, DF_BPM, DF_START_REGION, DF_END_REGION, DF_LINKED,
                         DF_PITCH_WHEEL, DF_TIMESTRETCH, DF_FILTER_LOW_HIGH_CUT, DF_FILTER_LOW_CUT, DF_FILTER_HIGH_CUT,
                         DF_PAN_LOGARITHMIC });
        case DT_CLIP_SCENE:
            return in ({ DF_NAME, DF_COLOR, DF_START_REGION, DF_END_REGION, DF_FOLLOW_PLAY_CURSOR, DF_LOOP_COUNT });
        default:
            return false;
    }
}

// Takes just a kind: the object comes from the server's lookups at the moment of the call, so the
// selection at that time decides what is captured. On null the caller leaves the ring as it is.
UndoAction::Ptr UndoHistory::CreateSnapshot (int kind) const
{
    auto* server = ServerInstance.load();
    if (server == nullptr)
        return nullptr;

    // A missing list gives no action: an empty one would take a ring slot and evict a real step.
    auto make = [] (auto* object, auto construct) -> UndoAction::Ptr
    {
        return object != nullptr ? construct (object) : nullptr;
    };

    auto* pattern = server->GetPattern (-1);

    switch (kind)
    {
        case DT_TRACK:
            return make (server->GetSong (-1), [] (SongData* s) { return new TrackListUndo (s); });
        case DT_PATTERN:
            return make (server->GetSong (-1), [] (SongData* s) { return new TimelinePatternGridUndo (s); });
        case DT_NOTE:
            return make (pattern, [] (PatternData* p) { return new NoteEditorUndo (p); });
        case DT_STREAM_PROCESSOR:
            return make (server->GetSignalChain (-1), [] (SignalChainData* c) { return new SignalChainUndo (c); });
        case DT_PATTERN_AUTOMATION_POINT:
            return make (server->GetPatternAutomationCurve (-1), [] (AutomationCurveData* c) { return new AutomationPointListUndo (c); });
        case DT_RACK_AUTOMATION_POINT:
            return make (server->GetRackAutomationCurve (-1), [] (AutomationCurveData* c) { return new AutomationPointListUndo (c); });
        case DT_DRUM_SOUND_AUTOMATION_POINT:
            return make (server->GetDrumSoundAutomationCurve (-1), [] (AutomationCurveData* c) { return new AutomationPointListUndo (c); });
        case DT_PATTERN_AUTOMATION_CURVE:
            return make (pattern != nullptr ? pattern->GetAutomationSet() : nullptr,
                         [] (AutomationSetData* s) { return new AutomationCurveListUndo (s); });
        case DT_RACK_AUTOMATION_CURVE:
        {
            auto* rack = server->GetRack (-1);
            return make (rack != nullptr ? rack->GetAutomationSet() : nullptr,
                         [] (AutomationSetData* s) { return new AutomationCurveListUndo (s); });
        }
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
            return make (server->GetDrumSoundAutomationSet(), [] (AutomationSetData* s) { return new AutomationCurveListUndo (s); });
        case DT_DRUM_SOUND:
        case DT_DRUM_KIT:
        {
            auto* generator = server->GetGenerator();
            // Either one is enough: a null pattern is passed on as long as there is a current drum
            // sampler.
            if (pattern == nullptr && server->GetCurrentDrumSampler() == nullptr)
                return nullptr;
            return new DrumKitUndo (pattern, generator);
        }
        case DT_DRUM_SOUND_STREAM_PROCESSOR:
        {
            auto* sound = server->GetDrumSound (ServerValue::FromInt (-1));
            return make (SignalChainData::OfDrumSound (sound),
                         [] (SignalChainData* c) { return new SignalChainUndo (c); });
        }
        case DT_CLIP_PATTERN:
        case DT_CLIP_SCENE:
            return make (server->GetSong (-1), [] (SongData* s) { return new ClipPatternGridUndo (s); });
        default:
            return nullptr;
    }
}

// Handles kinds that CreateSnapshot does not know. Its cases have to match the test in
// SetWholeObjectUndoPoint: a kind missing there would be sent to CreateSnapshot and record
// nothing.
UndoAction::Ptr UndoHistory::CreateWholeObjectSnapshot (int kind) const
{
    auto* server = ServerInstance.load();
    if (server == nullptr)
        return nullptr;

    switch (kind)
    {
        case DT_SONG:
            if (auto* set = server->GetCurrentSet())
                return new SongListUndo (set);
            return nullptr;
        case DT_RACK:
            // The track list's snapshot holds the rack bank and what aims at its racks.
            return CreateSnapshot (DT_TRACK);
        case DT_SIGNAL_CHAIN:
        case DT_AUDIO_EFFECT_SIGNAL_CHAIN:
            if (auto* rack = server->GetRack (-1))
                return new RackChainListUndo (rack, server->GetSong (-1));
            return nullptr;
        case DT_LIVE_CONTROL:
            if (auto* list = server->GetLiveControlList())
                return new LiveControlListUndo (list);
            return nullptr;
        default:
            return nullptr;
    }
}

void UndoHistory::SetWholeObjectUndoPoint (int kind)
{
    if (kind != DT_SONG && kind != DT_RACK && kind != DT_SIGNAL_CHAIN && kind != DT_AUDIO_EFFECT_SIGNAL_CHAIN && kind != DT_LIVE_CONTROL)
    {
        SetUndoPoint (kind, DF_UNDO, {}, {});
        return;
    }
    // Checked here as well, because this path reaches Add without passing through SetUndoPoint.
    // Nothing merges on it either: two calls in quick succession make two steps.
    if (restoring || IsAudioThread())
        return;

    if (auto action = CreateWholeObjectSnapshot (kind))
    {
        LogLine ("Undo point set " + GetDataTypeName (kind) + " " + GetDataFunctionName (DF_UNDO));
        Add (action);
    }
}

void UndoHistory::SetUndoPoint (int kind, int function, const ServerValue& a1, const ServerValue& a2)
{
    // Changes made in the engine block (learned controllers, live controls) are no edits to
    // undo, and making the point would allocate there.
    if (restoring || IsAudioThread())
        return;

    auto* previous = GetCurrent();
    UndoAction::Ptr action;

    if (function == DF_UNDO)
    {
        // Note edits fall into a snapshot of the same pattern that is less than 1500 ms old, so a
        // quick run of them undoes as one step. Other snapshot kinds do not merge.
        if (kind == DT_NOTE && previous != nullptr)
            if (auto* server = ServerInstance.load())
                if (previous->IsSamePattern (server->GetPattern (-1)))
                    return;

        action = CreateSnapshot (kind);
    }
    else
    {
        // The window counts from the action's creation, not from the last change. A steady
        // four-second gain change on one track therefore makes three points, at about 0, 1.5 and 3
        // seconds.
        if (previous != nullptr && previous->IsSameTarget (kind, function, a1))
            return;

        if (! IsUndoableChange (kind, function))
            return;

        action = CreatePropertyUndo (kind, function, a1, a2);
    }

    if (action == nullptr)
        return;

    LogLine ("Undo point set " + GetDataTypeName (kind) + " " + GetDataFunctionName (function));
    Add (action);
}

void UndoHistory::Add (UndoAction::Ptr action)
{
    if (action == nullptr)
        return;

    // Read before the flag is raised below; false means that the history was empty or fully
    // undone.
    const bool couldUndo = canUndo;

    current = current + 1 >= kCapacity ? 0 : current + 1;
    // Overwriting a slot drops its reference to the old action, and with it the objects that only
    // this action kept alive.
    if (current < actions.size())
        actions.set (current, action.get());
    else
        actions.add (action.get());

    // Cuts off the redo steps beyond this one. With slots 0 to 4 filled and two steps undone,
    // current is 2; the new action takes slot 3, and slot 4 stays in the array but Redo stops at
    // 3.
    newest = current;

    if (actions.size() >= kCapacity)
        oldest = current + 1 >= kCapacity ? 0 : current + 1;

    // After everything was undone the old slots hold redo forms; undoing must stop at the new
    // action, or it would re-apply edits the user took back.
    if (! couldUndo)
        oldest = current;

    SetCanUndo (true);
    SetCanRedo (false);
}

// The pointer is borrowed: the ring owns the action, and a later Add or Clear may release it.
UndoAction* UndoHistory::GetCurrent() const
{
    return canUndo ? actions[current].get() : nullptr;
}

void UndoHistory::RestoreCurrent()
{
    // This reference keeps the action alive when its slot is overwritten below.
    UndoAction::Ptr action = actions[current];
    // Built before the restore, while the state it has to capture still exists.
    auto inverse = action->CreateInverse();

    // While this is set, both ways of setting an undo point return at once, so changes made by the
    // restore add no steps.
    restoring = true;
    action->Restore();
    restoring = false;

    if (inverse != nullptr)
        actions.set (current, inverse.get());
}

void UndoHistory::Undo()
{
    if (! canUndo || actions[current] == nullptr)
        return;

    RestoreCurrent();

    // At the oldest step current stays where it is and only the flag falls, so the next Redo
    // starts at this very slot.
    if (current == oldest)
        SetCanUndo (false);
    else
        current = current - 1 < 0 ? kCapacity - 1 : current - 1;

    SetCanRedo (true);
}

// Mirrors Undo over the same slots. With actions in slots 0, 1 and 2, three undos restore 2, 1 and
// 0 and leave current at 0; three redos then restore 0, 1 and 2, and the third finds current equal
// to newest and clears canRedo.
void UndoHistory::Redo()
{
    if (! canRedo)
        return;

    // While a step can be undone, current names the last one still applied, so redo moves on
    // first. After a full undo it already names the step to redo.
    if (canUndo)
        current = current + 1 >= kCapacity ? 0 : current + 1;

    if (newest == current)
        SetCanRedo (false);

    if (actions[current] == nullptr)
        return;

    RestoreCurrent();
    SetCanUndo (true);
}
