/*
 * Answers whether the selection can take a paste or be edited, duplicates objects in place, and
 * carries out the copy, cut and paste of a drag. RegisterPasteCheckHandlers binds a lambda to each
 * function id, and the lambda hands the target to a free function that switches on it. The paste
 * questions read the set manager's copy buffer, while the drag steps work on the buffer from
 * GetClipCopyBuffer. The cut and paste handlers share one DragState, through which the paste
 * learns that the cut has already taken the undo point. An unknown target gets the empty value,
 * not false.
 */
#include "server/handlers/PasteCheckHandlers.h"

#include "instruments/DrumSampler.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneListData.h"
#include "model/CopyBuffer.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/SoundManager.h"
#include "server/DataTypes.h"
#include "server/handlers/ClipboardOperations.h"
#include "server/handlers/HandlerSupport.h"
#include "server/handlers/SelectionLookups.h"
#include "server/Server.h"
#include "server/UndoHistory.h"

#include <memory>

namespace
{
using namespace HandlerSupport;
using SelectionLookups::ReadIndex;

// Gives an explicit false as well as true, so a caller can tell a plain no from the empty value of
// a question that does not apply.
ServerValue Flag (bool on) { return ServerValue::FromBool (on); }
/** True, or the empty value where the tables answer empty rather than false. */
ServerValue TrueOrEmpty (bool on) { return on ? ServerValue::FromBool (true) : ServerValue(); }

//==================================================================================================
// DF_CAN_PASTE.

/** The copied pattern suits the track: a drum pattern a drum-sampler track, a MIDI pattern an
    instrument track that is no drum track, an audio pattern with a player an audio track. */
bool PatternSuitsTrack (const PatternData& pattern, const TrackData& track)
{
    // The drum test comes first, so a drum pattern is judged by the sampler alone and never
    // reaches the type tests below.
    if (pattern.IsDrumPattern())
        return track.UsesDrumSampler();
    if (pattern.GetPatternType() == PatternData::midiPattern)
        return track.IsInstrumentTrack() && ! track.IsDrumTrack();
    // What is left must be audio with a player. An audio pattern without one suits no track at
    // all.
    return pattern.IsAudioPatternWithPlayer() && track.IsAudioTrack();
}

// Serves both timeline and clip patterns, so the target is passed on to CanPasteAs, which decides
// whether the buffer can become that kind. Only the first copied pattern is compared with the
// track; any further ones are not looked at.
ServerValue CanPastePattern (Server& server, int target)
{
    auto& buffer = server.GetSetManager().GetCopyBuffer();
    auto* track = server.GetTrack (-1);
    auto* first = buffer.GetPattern (0);
    // The null tests stand before the calls on track and first, and the short circuit of && relies
    // on that order.
    return TrueOrEmpty (buffer.CanPasteAs (target) && track != nullptr && first != nullptr && ! track->IsFrozen()
                        && track->IsNormalTrack() && PatternSuitsTrack (*first, *track));
}

// Compares the two types as bit masks. The paste needs a common audio or instrument bit: an
// audio-only chain against an instrument-only rack gives 0 and the empty answer, and a match in
// other bits alone does not count.
ServerValue CanPasteChain (Server& server)
{
    auto& buffer = server.GetSetManager().GetCopyBuffer();
    // The cast turns both a missing object and one of another class into null, so the single test
    // below covers both.
    auto* chain = dynamic_cast<SignalChainData*> (buffer.GetFirstObject (DT_SIGNAL_CHAIN));
    auto* rack = server.GetRack (-1);
    if (chain == nullptr || rack == nullptr)
        return {};
    const int shared = rack->GetRackType() & chain->GetChainType();
    return TrueOrEmpty ((shared & (RackData::audioRack | RackData::instrumentRack)) != 0);
}

// Argument a1 names the place to be filled and a2 may give its index in the chain. The answer
// depends on where that index lies relative to the chain's instrument.
ServerValue CanPasteSlot (Server& server, const ServerValue& a1, const ServerValue& a2)
{
    auto* slot = server.GetSetManager().GetCopyBuffer().GetStreamProcessor();
    auto* chain = server.GetSignalChain (-1);
    // A processor found at a1 means the place is taken, and only a free place accepts a paste.
    if (slot == nullptr || chain == nullptr || server.GetStreamProcessor (a1) != nullptr)
        return {};

    // The chain's selected child is the default position. A given a2 replaces it, and one that
    // cannot be read as an index refuses the paste instead of falling back to the selection.
    int index = chain->GetSelectedChildIndex();
    if (! a2.IsEmpty() && ! ReadIndex (a2, index))
        return {};
    // Without a position there is nothing to compare with the instrument, so every processor type
    // is accepted here.
    if (index < 0)
        return Flag (true);

    // The instrument divides the chain. With the instrument at index 2, type 2 fits at 0 and 1,
    // type 4 only at 2, and type 3 from 3 upwards.
    const int instrument = chain->GetInstrumentIndex();
    switch (slot->GetProcessorType())
    {
        case 2:  return TrueOrEmpty (index < instrument);
        case 3:  return TrueOrEmpty (index > instrument);
        case 4:  return TrueOrEmpty (index == instrument);
        default: return {};
    }
}

// The form of a no differs by target. Patterns, chains and slots answer empty, while tracks and
// the targets that ask only the buffer can answer false.
ServerValue CanPaste (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto& buffer = server.GetSetManager().GetCopyBuffer();
    switch (target)
    {
        case DT_TRACK:
            // A buffer holding something other than tracks gives the empty value; false is kept
            // for a track buffer with nothing in it.
            return buffer.GetType() == DT_TRACK ? Flag (! buffer.IsEmpty()) : ServerValue();
        case DT_PATTERN:
        case DT_CLIP_PATTERN:
            return CanPastePattern (server, target);
        case DT_SIGNAL_CHAIN:
            return CanPasteChain (server);
        case DT_STREAM_PROCESSOR:
            return CanPasteSlot (server, a1, a2);
        // These targets depend on the buffer alone and not on the selection, so its verdict is
        // passed on, false included.
        case DT_SONG: case DT_NOTE: case DT_RACK: case DT_LIVE_CONTROL: case DT_SCENE: case DT_SIGNAL_CHAIN_PROGRAM:
        case DT_DRUM_SOUND_STREAM_PROCESSOR: case DT_CLIP_SCENE:
            return Flag (buffer.CanPasteAs (target));
        default:
            return IsSoundCategoryList (target) ? Flag (buffer.CanPasteAs (target)) : ServerValue();
    }
}

//==================================================================================================
// DF_CAN_EDIT.

bool CategoryListHoldsSounds (Server& server, int target)
{
    // Stops at the first category that holds a sound, so a long list is walked to its end only
    // when nothing has been found. A missing library or a list without categories counts as
    // holding none.
    auto* library = server.GetSoundManager();
    if (library == nullptr)
        return false;
    for (int i = 0; i < library->GetCategoryCount (target); ++i)
        if (library->GetGroupSoundCount (target, i) > 0)
            return true;
    return false;
}

// A yes is true and a no is the empty value, except for DT_GLOBAL, which reports a real false.
// Patterns, clips and notes are looked up through the selection and ignore a1, while songs,
// tracks, racks and slots are found by it.
ServerValue CanEdit (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    switch (target)
    {
        case DT_SONG:  return TrueOrEmpty (server.GetSong (a1) != nullptr);
        case DT_TRACK: return TrueOrEmpty (server.GetTrack (a1) != nullptr);
        case DT_PATTERN:
        {
            auto* track = server.GetTrack (-1);
            return TrueOrEmpty (track != nullptr && track->GetTimelinePattern (-1) != nullptr);
        }
        case DT_CLIP_PATTERN:
        {
            auto* track = server.GetTrack (-1);
            return TrueOrEmpty (track != nullptr && track->GetClipPattern (-1) != nullptr);
        }
        case DT_NOTE:
        {
            auto* pattern = server.GetPattern (-1);
            return TrueOrEmpty (pattern != nullptr && pattern->GetCurrentNote() != nullptr);
        }
        case DT_RACK:
        {
            auto* rack = server.GetRack (a1);
            return TrueOrEmpty (rack != nullptr && ! rack->IsMasterRack());
        }
        case DT_SIGNAL_CHAIN:
        {
            auto* chain = server.GetSignalChain (a1);
            return TrueOrEmpty (chain != nullptr && ! chain->IsChainTypeFlag16());
        }
        case DT_STREAM_PROCESSOR: return TrueOrEmpty (server.GetStreamProcessor (a1) != nullptr);
        case DT_AUDIO_EFFECT_STREAM_PROCESSOR:
        {
            auto* slot = server.GetStreamProcessor (a1);
            // Type 3 is the kind that CanPasteSlot places behind the instrument.
            return TrueOrEmpty (slot != nullptr && slot->GetProcessorType() == 3);
        }
        case DT_DRUM_SOUND_STREAM_PROCESSOR: return TrueOrEmpty (server.GetDrumSoundStreamProcessor (a1) != nullptr);
        case DT_DRUM_SOUND:
        {
            auto* sound = server.GetDrumSound (a1);
            return TrueOrEmpty (sound != nullptr && sound->GetFirstSample() != nullptr);
        }
        // The two targets share one live-control list, and its existence is enough. No single
        // control is looked up, so a1 has no effect.
        case DT_LIVE_CONTROL:
        case DT_SCENE:
            return TrueOrEmpty (server.GetLiveControlList() != nullptr);
        case DT_INSTRUMENT_PLUGIN: case DT_AUDIO_EFFECT_PLUGIN: case DT_MIDI_EFFECT_PLUGIN: case DT_DRUM_AUDIO_FILE_SOUND:
        case DT_AUDIO_FILE_SOUND:
            // Index 0 of the current category list is the list of everything, which is not edited.
            return TrueOrEmpty (server.GetSoundManager() != nullptr && server.GetSoundManager()->GetSelectedIndex() > 0);
        case DT_GLOBAL:
            // With a2 set this question is also the setter: it stores the value, tells the views
            // and then reads the stored state back. Without a2 it only reads.
            if (ArgIsSet (a2))
            {
                server.SetEditingAllowed (a2.GetBool());
                server.NotifyGui (DT_GLOBAL, DF_CAN_EDIT, ServerValue::FromBool (a2.GetBool()), {}, {});
            }
            return Flag (server.GetEditingAllowed());
        default:
            return IsSoundCategoryList (target) ? TrueOrEmpty (CategoryListHoldsSounds (server, target)) : ServerValue();
    }
}

//==================================================================================================
// DF_DUPLICATE.

void DuplicateDrumSound (Server& server, const ServerValue& a1)
{
    // Everything that can refuse the call is checked before the undo point, so a refused call
    // leaves the history as it was.
    auto* sampler = server.GetCurrentDrumSampler();
    // The integer test must precede GetInt. With four sounds, indices 0 to 3 pass, while -1 and 4
    // are refused.
    if (sampler == nullptr || ! ArgIsInt (a1) || ! juce::isPositiveAndBelow (a1.GetInt(), sampler->GetNumSounds()))
        return;
    // The row goes with the pad: the copy's row is the source row's copy, the rows above move up.
    TakeUndoPoint (server, DT_DRUM_SOUND, DF_UNDO);
    // Read before DuplicateSound changes the sampler, so that this is still the source pad's note.
    const int row = sampler->GetSoundNote (a1.GetInt());
    sampler->DuplicateSound (a1.GetInt());
    // Only notes 0 to 127 have a row to copy. With a note outside that range, or without a
    // selected pattern, the pad is still duplicated and the pattern stays as it is.
    if (auto* pattern = server.GetPattern (-1); pattern != nullptr && juce::isPositiveAndBelow (row, 128))
        pattern->DuplicateNoteRow (row);
    NotifyViews (server, DT_DRUM_SOUND, DF_ADD);
}

// The answer is always the empty value; views learn of object copies through NotifyViews. Notes
// are handled apart from the switch, because they act on the pattern named by a1 and use a
// snapshot of that pattern.
ServerValue Duplicate (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    // The loop's notes change pattern a1, which need not be the selected one.
    if (target == DT_NOTE)
    {
        auto* pattern = server.GetPattern (a1);
        // The end position must be a finite real number. Infinity and NaN are turned away before a
        // snapshot is taken.
        if (pattern != nullptr && ArgIsReal (a2) && std::isfinite (a2.GetDouble()))
        {
            // Has to come before the repeat, so that it holds the notes as they were.
            TakeNoteSnapshot (server, pattern);
            pattern->RepeatLoopUntil (a2.GetDouble());
        }
        return {};
    }

    // The snapshot comes only before a change: one of a call that changes nothing would take an
    // undo step of its own.
    switch (target)
    {
        case DT_PATTERN:
            if (auto* song = server.GetSong (-1))
            {
                TakeUndoPoint (server, DT_PATTERN, DF_UNDO);
                song->DuplicateSelectedPatterns();
                // Follows the duplication, so that the viewport is fitted with the copies already
                // in the song.
                song->FitViewportToPatterns();
                NotifyViews (server, DT_PATTERN, DF_PASTE);
            }
            break;
        case DT_DRUM_SOUND:
            // Takes its own undo point once its checks have passed, so none is taken here.
            DuplicateDrumSound (server, a1);
            break;
        case DT_CLIP_SCENE:
            if (auto* song = server.GetSong (-1);
                song != nullptr && ArgIsInt (a1) && juce::isPositiveAndBelow (a1.GetInt(), song->GetClipSceneList()->GetCount()))
            {
                TakeUndoPoint (server, DT_CLIP_SCENE, DF_UNDO);
                song->DuplicateScene (a1.GetInt());
                NotifyViews (server, DT_CLIP_SCENE, DF_PASTE);
            }
            break;
        default:
            break;
    }
    return {};
}

//==================================================================================================
// Dragging.

/** The undo point of the last drag cut, while the drag paste that completes it is to come. */
struct DragState
{
    // Null while no cut is waiting. A drag that ends without a paste leaves it set, so DragPaste
    // compares it with the current history entry before trusting that the cut is still the last
    // step.
    UndoAction::Ptr cutPoint;
};

// The single way in to the drag buffer. CanPaste asks GetCopyBuffer instead, so its answers are
// not about what is being dragged.
CopyBuffer& DragBufferOf (Server& server) { return server.GetSetManager().GetClipCopyBuffer(); }

// Only fills the buffer and leaves the song alone, so it takes no undo point. Patterns come from
// the selection; clips and scenes are named by a1.
ServerValue DragCopy (Server& server, int target, const ServerValue& a1)
{
    auto& buffer = DragBufferOf (server);
    switch (target)
    {
        case DT_PATTERN:
            ClipboardOperations::CopySelectedPatterns (server, buffer, true);
            break;
        case DT_CLIP_PATTERN:
            // A negative or non-integer index copies nothing, and the buffer keeps what it held.
            if (ArgIsInt (a1) && a1.GetInt() >= 0)
                ClipboardOperations::CopyClip (server, buffer, a1.GetInt(), false);
            break;
        case DT_CLIP_SCENE:
            if (ArgIsInt (a1) && a1.GetInt() >= 0)
                ClipboardOperations::CopyClipScene (server, buffer, a1.GetInt());
            break;
        default:
            break;
    }
    return {};
}

ServerValue DragCut (Server& server, DragState& state, int target)
{
    auto& buffer = DragBufferOf (server);
    if (target == DT_PATTERN)
    {
        // The patterns leave at once; the snapshot before it lets one undo give them back,
        // whether the drag ends in a paste or not.
        TakeUndoPoint (server, DT_PATTERN, DF_UNDO);
        // Must run right after TakeUndoPoint and before the cut, while the current entry is the
        // snapshot just taken. Without a history the point stays null, and the paste will take its
        // own.
        auto* history = server.GetUndoHistory();
        state.cutPoint = history != nullptr ? history->GetCurrent() : nullptr;
        ClipboardOperations::CutSelectedPatterns (server, buffer);
        NotifyViews (server, DT_PATTERN, DF_DRAGGING_CUT);
    }
    else if (target == DT_CLIP_PATTERN)
    {
        // A dragged clip stays in its slot until the drop places the copy.
        ClipboardOperations::CopyClip (server, buffer, -1, false);
    }
    return {};
}

// The drop happens only when the buffer holds exactly the kind named by the target, so copied
// patterns cannot be dropped as a scene.
ServerValue DragPaste (Server& server, DragState& state, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto& buffer = DragBufferOf (server);
    if (buffer.GetType() != target || buffer.IsEmpty())
        return {};
    auto* song = server.GetSong (-1);
    if (song == nullptr)
        return {};

    switch (target)
    {
        case DT_PATTERN:
        {
            // The selected track and beat -1.0 stand in for missing arguments. A given argument
            // that cannot be read ends the call before the history or the pending cut is touched.
            int track = song->GetSelectedChildIndex();
            double beat = -1.0;
            if ((! a2.IsEmpty() && ! ReadIndex (a2, track)) || (! a1.IsEmpty() && ! ReadFiniteNumber (a1, beat)))
                return {};
            auto* history = server.GetUndoHistory();
            // True only if the cut's snapshot is still the current entry and can be undone. Cut
            // followed directly by paste adds no second point; after an undo or another edit in
            // between, the entries differ and the paste takes its own.
            const bool completesCut = history != nullptr && state.cutPoint != nullptr && history->CanUndo()
                                      && history->GetCurrent() == state.cutPoint.get();
            if (! completesCut)
                TakeUndoPoint (server, DT_PATTERN, DF_UNDO);
            // Cleared once used, so a second paste from the same buffer counts as a step of its
            // own.
            state.cutPoint = nullptr;
            ClipboardOperations::PastePatterns (server, buffer, track, beat, false);
            break;
        }
        case DT_CLIP_PATTERN:
            TakeUndoPoint (server, DT_CLIP_PATTERN, DF_UNDO);
            // The clip lands where the selected track and the selected scene cross; a1 and a2 are
            // not used.
            ClipboardOperations::PasteClip (server, buffer, song->GetSelectedChildIndex(), song->GetClipSceneList()->GetSelectedChildIndex());
            break;
        case DT_CLIP_SCENE:
            TakeUndoPoint (server, DT_CLIP_SCENE, DF_UNDO);
            if (ArgIsInt (a1) && a1.GetInt() >= 0)
                ClipboardOperations::PasteClipScene (server, buffer, a1.GetInt());
            break;
        default:
            break;
    }
    return {};
}
} // namespace

void RegisterPasteCheckHandlers (Server& server)
{
    auto& s = server;
    // The cut and paste lambdas hold this pointer by value, so one state serves both and lives as
    // long as either handler. Each registration creates its own.
    auto drag = std::make_shared<DragState>();
    s.RegisterHandler (DF_CAN_PASTE, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
                       { return CanPaste (s, target, a1, a2); });
    s.RegisterHandler (DF_CAN_EDIT, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
                       { return CanEdit (s, target, a1, a2); });
    s.RegisterHandler (DF_DUPLICATE, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
                       { return Duplicate (s, target, a1, a2); });
    s.RegisterHandler (DF_DRAGGING_COPY, [&s] (int target, int, const ServerValue& a1, const ServerValue&, const ServerValue&)
                       { return DragCopy (s, target, a1); });
    s.RegisterHandler (DF_DRAGGING_CUT, [&s, drag] (int target, int, const ServerValue&, const ServerValue&, const ServerValue&)
                       { return DragCut (s, *drag, target); });
    s.RegisterHandler (DF_DRAGGING_PASTE, [&s, drag] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&)
                       { return DragPaste (s, *drag, target, a1, a2); });
    s.RegisterHandler (DF_DRAGGING_CLEAR_CLIPBOARD, [&s] (int, int, const ServerValue&, const ServerValue&, const ServerValue&)
                       {
                           // An emptied buffer makes a later DragPaste return before it changes
                           // the song.
                           DragBufferOf (s).Clear();
                           return ServerValue();
                       });
}
