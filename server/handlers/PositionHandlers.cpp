/*
 * Moves, resizes and fades songs, patterns, notes, clips, live controls and automation points, and
 * reports where they are and how large. RegisterPositionHandlers binds each function id to a free
 * function that switches on the target, changes the model when an argument is given and then
 * usually reads the result back, so the answer includes any snapping or refusal. Note edits go
 * through CurrentNote, which finds the pattern, its current note and the snap setting together.
 * Moves and resizes mostly act on the whole selection, with one pattern or note as the reference.
 * Surface sizes and the global position have no model object and live in a PositionState shared by
 * the handlers that need it.
 */
#include "server/handlers/PositionHandlers.h"

#include "app/GridHelpers.h"
#include "app/WindowScheme.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/BaseAudioPlayer.h"
#include "model/AutomationCurveData.h"
#include "model/LiveControlData.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/UndoHistory.h"
#include "server/handlers/MixHandlerSupport.h"

namespace PositionFamily
{
using namespace MixArgs;

// The pattern editor's pixel size travels on data type 95, which has no name.
constexpr int kPatternEditorArea = 95;

/** What the handlers keep between calls: the live-control surface size and the DT_GLOBAL
    position. Message thread, under the server lock. */
struct PositionState
{
    // Written through DF_SIZE as a pair or through DF_WIDTH and DF_HEIGHT singly; only the latter
    // two read it back.
    int surfaceWidth = 0, surfaceHeight = 0;
    // Written by PositionXY alone. PositionX and PositionY only read it and ignore a value given
    // with the call.
    int globalX = 0, globalY = 0;
};

ServerValue Real (double x) { return ServerValue::FromDouble (x); }
ServerValue Int (int x) { return ServerValue::FromInt (x); }

// A grid given with the call: any non-finite value or a missing one is no grid.
double GridOf (const ServerValue& a3, bool realOnly)
{
    // Edge sets realOnly for notes but not for patterns, so a finite value that IsReal rejects
    // still serves as a grid for patterns. The result 0.0 stands for no grid.
    if (realOnly && ! IsReal (a3))
        return 0.0;
    return IsFiniteValue (a3) ? a3.GetDouble() : 0.0;
}

bool IsSurface (int target) noexcept { return target == DT_LIVE_CONTROL_SURFACE || target == DT_SCENE_SURFACE; }
// Puts scenes on the same footing as live controls for sizes only; the position functions accept
// DT_LIVE_CONTROL alone.
bool IsControl (int target) noexcept { return target == DT_LIVE_CONTROL || target == DT_SCENE; }

/** The current note and its pattern; the snap of note edits follows the pattern's setting, but
    never on a drum track. */
struct NoteTarget
{
    PatternData* pattern = nullptr;
    // Never set without a pattern, so a caller that has tested the note may use the pattern
    // without a test of its own.
    NoteData* note = nullptr;
    bool snap = false;
};

// Looks everything up through the selection, which is why the note branches have no use for an
// index. The pattern may be present while the note is null.
NoteTarget CurrentNote (Server& s)
{
    NoteTarget t;
    t.pattern = s.GetPattern (-1);
    t.note = t.pattern != nullptr ? t.pattern->GetCurrentNote() : nullptr;
    auto* track = s.GetTrack (-1);
    // Only a track known to be a drum track turns the snap off; a missing track leaves the
    // pattern's setting in force.
    t.snap = t.pattern != nullptr && t.pattern->GetSnapToGrid() && ! (track != nullptr && track->IsDrumTrack());
    return t;
}

void NotifySize (Server& s, const LiveControlData& control)
{
    // The identifier in the third value tells the views which control changed, since the message
    // goes out under DT_LIVE_CONTROL for scenes too.
    s.NotifyGui (DT_LIVE_CONTROL, DF_SIZE, Int (control.GetWidth()), Int (control.GetHeight()),
                 ServerValue::FromString (control.GetUidString()));
}

//==================================================================================================
// A song moved in the set's launch grid; the songs in its way shift along. False when the song,
// the set or the cell is missing or the cell is outside the grid.
bool PlaceInGrid (Server& s, SongData* song, const ServerValue& column, const ServerValue& row)
{
    auto* set = s.GetCurrentSet();
    if (set == nullptr || song == nullptr || ! IsInt (column) || ! IsInt (row))
        return false;
    // The set may refuse the cell, so the views are told only after it has accepted. Callers need
    // not check the result, as they read the song's position again or return nothing.
    if (! set->PlaceSong (song, column.GetInt(), row.GetInt()))
        return false;
    s.NotifyGui (DT_SONG, DF_POSITION_XY);
    return true;
}

//==================================================================================================
ServerValue PositionX (Server& s, PositionState& state, int target, const ServerValue& a1, const ServerValue& a2)
{
    // The position is read after any move, so a refused or adjusted move shows in the answer. No
    // undo point is taken in this function.
    switch (target)
    {
        case DT_SONG:
            if (auto* song = s.GetSong (a1))
            {
                if (! a2.IsEmpty())
                    PlaceInGrid (s, song, a2, ServerValue::FromInt (song->GetY()));
                return Int (song->GetX());
            }
            break;
        case DT_PATTERN:
            if (auto* pattern = s.GetTimelinePattern (a1))
            {
                // The whole selection moves, with the pattern from a1 as its reference. The third
                // argument is true here and false in PositionRelative, where a2 is an offset; the
                // last one, the snap, is off.
                if (IsFiniteValue (a2) && s.GetTrack (-1) != nullptr)
                    if (auto* song = s.GetSong (-1); song != nullptr && song->MoveSelectedPatterns (pattern, a2.GetDouble(), true, false))
                        s.NotifyGui (DT_PATTERN, DF_POSITION_X);
                return Real (pattern->GetStartBeat());
            }
            break;
        case DT_NOTE:
        {
            const auto t = CurrentNote (s);
            if (t.note == nullptr)
                break;
            // The current note is the reference for all selected notes, and t.snap keeps drum
            // tracks free of the grid.
            if (IsFiniteValue (a2))
                t.pattern->MoveSelectedNotes (t.note, a2.GetDouble(), true, t.snap);
            return Real (t.note->GetStart());
        }
        case DT_LIVE_CONTROL:
            if (auto* control = s.GetLiveControl (a1))
            {
                if (! a2.IsEmpty())
                    control->SetGridPosition (a2.GetInt(), control->GetY());
                return Int (control->GetX());
            }
            break;
        case DT_GLOBAL:
            return Int (state.globalX);
        default:
            break;
    }
    return {};
}

// The vertical counterpart: a row for songs and controls, a semitone for notes. Timeline patterns
// have no case here and answer empty; their track is changed through PositionXY.
ServerValue PositionY (Server& s, PositionState& state, int target, const ServerValue& a1, const ServerValue& a2)
{
    switch (target)
    {
        case DT_SONG:
            if (auto* song = s.GetSong (a1))
            {
                if (! a2.IsEmpty())
                    PlaceInGrid (s, song, ServerValue::FromInt (song->GetX()), a2);
                return Int (song->GetY());
            }
            break;
        case DT_NOTE:
        {
            const auto t = CurrentNote (s);
            if (t.note == nullptr)
                break;
            // Both the wanted semitone and the current note's are passed on, so the pattern can
            // work out the interval. With a2 at 64 and the note at 60 the call is TransposeToNote
            // (64, 60), four semitones apart.
            if (IsInt (a2))
                t.pattern->TransposeToNote (a2.GetInt(), t.note->GetSemitone());
            return Int (t.note->GetSemitone());
        }
        case DT_LIVE_CONTROL:
            if (auto* control = s.GetLiveControl (a1))
            {
                if (! a2.IsEmpty())
                    control->SetGridPosition (control->GetX(), a2.GetInt());
                return Int (control->GetY());
            }
            break;
        case DT_GLOBAL:
            return Int (state.globalY);
        default:
            break;
    }
    return {};
}

// Takes two coordinates at once and always returns the empty value. What the arguments mean
// depends on the target: a new place, an offset, or a point's index followed by its place.
ServerValue PositionXY (Server& s, PositionState& state, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    // Stands before the switch so that it holds the state from before the move.
    if (! a2.IsEmpty())
        UndoPoint (s, target, DF_UNDO);

    switch (target)
    {
        case DT_SONG:
            // Always the selected song, whatever a1 names: a1 is the column here.
            if (! a1.IsEmpty() && ! a2.IsEmpty())
                PlaceInGrid (s, s.GetSong (-1), a1, a2);
            break;
        case DT_PATTERN:
        {
            // For patterns the arguments are offsets in beats and tracks, not places. An unusable
            // one counts as 0, so a1 of 2.0 without a2 moves the selection by two beats on its own
            // tracks. The move is skipped if both are 0, but the notification still goes out.
            const double beats = IsReal (a1) && IsFiniteValue (a1) ? a1.GetDouble() : 0.0;
            const int tracks = IsInt (a2) ? a2.GetInt() : 0;
            if (beats != 0.0 || tracks != 0)
                if (auto* song = s.GetSong (-1))
                    song->MoveSelectedPatterns (beats, tracks);
            s.NotifyGui (DT_PATTERN, DF_POSITION_XY);
            break;
        }
        case DT_NOTE:
        {
            const auto t = CurrentNote (s);
            // Both parts must be usable here, otherwise neither is applied. The first is the
            // note's new start and the second its new semitone, and the snap is off for this move.
            if (t.note != nullptr && IsReal (a1) && IsFiniteValue (a1) && IsInt (a2))
            {
                t.pattern->MoveSelectedNotes (t.note, a1.GetDouble(), true, false);
                t.pattern->TransposeToNote (a2.GetInt(), t.note->GetSemitone());
                s.NotifyGui (DT_NOTE, DF_POSITION_X);
            }
            break;
        }
        case DT_LIVE_CONTROL:
            // The selected control is used because a1 is already taken by the column, as with
            // songs.
            if (auto* control = s.GetLiveControl (-1))
                control->SetGridPosition (a1.GetInt(), a2.GetInt());
            break;
        case DT_GLOBAL:
            if (! a1.IsEmpty() && ! a2.IsEmpty())
            {
                state.globalX = a1.GetInt();
                state.globalY = a2.GetInt();
            }
            break;
        case DT_PATTERN_AUTOMATION_POINT: case DT_RACK_AUTOMATION_POINT: case DT_DRUM_SOUND_AUTOMATION_POINT:
            // For automation points a1 is the index, a2 the position and a3 the value. The index
            // only has to find an existing point; the change itself goes to the selected point of
            // the selected curve, so the point must be selected beforehand.
            if (IsReal (a2) && IsReal (a3) && IsFiniteValue (a2) && IsFiniteValue (a3) && s.GetAutomationPoint (target, a1) != nullptr)
                if (auto* curve = s.GetAutomationCurve (target, -1))
                {
                    curve->SetSelectedPointPosition (a2.GetDouble());
                    curve->SetSelectedPointValue (a3.GetDouble());
                    s.NotifyGui (target, DF_POSITION_X);
                }
            break;
        case DT_CLIP_PATTERN:
            // Without two integers nothing moves and no view is told.
            if (IsInt (a1) && IsInt (a2))
            {
                if (auto* song = s.GetSong (-1))
                    song->MoveSelectedClip (a1.GetInt(), a2.GetInt());
                s.NotifyGui (DT_CLIP_PATTERN, DF_POSITION_XY);
            }
            break;
        default:
            break;
    }
    return {};
}

// Moves the selection by the offset a2. A filled a1 means that one object was grabbed: it becomes
// the reference and its new start is the answer. An empty a1 moves the selection without a
// reference and answers empty.
ServerValue PositionRelative (Server& s, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (! a2.IsEmpty())
        UndoPoint (s, target, DF_UNDO);

    if (target == DT_PATTERN)
    {
        auto* song = s.GetSong (-1);
        auto* pattern = a1.IsEmpty() ? nullptr : s.GetTimelinePattern (a1);
        // An a1 that was given but finds no pattern must not be treated as an empty one, so it
        // stops the move.
        if (song != nullptr && IsFiniteValue (a2) && (a1.IsEmpty() || pattern != nullptr))
            if (song->MoveSelectedPatterns (pattern, a2.GetDouble(), false, s.GetSetManager().GetSnapToGrid()))
                s.NotifyGui (DT_PATTERN, DF_START_POSITION);
        return pattern != nullptr ? Real (pattern->GetStartBeat()) : ServerValue();
    }
    if (target == DT_NOTE)
    {
        const auto t = CurrentNote (s);
        if (t.pattern == nullptr)
            return {};
        // For notes a1 only says that a note was grabbed; which one is always the pattern's
        // current note.
        NoteData* grabbed = a1.IsEmpty() ? nullptr : t.note;
        const bool ready = a1.IsEmpty() ? s.GetSong (-1) != nullptr : grabbed != nullptr;
        // The snap needs a grabbed note to align, so a move of the bare selection runs free of the
        // grid.
        if (ready && IsFiniteValue (a2))
            if (t.pattern->MoveSelectedNotes (grabbed, a2.GetDouble(), false, grabbed != nullptr && t.snap))
                s.NotifyGui (DT_NOTE, DF_START_POSITION);
        return grabbed != nullptr ? Real (grabbed->GetStart()) : ServerValue();
    }
    return {};
}

// Moves the start or end edge of the selected patterns or notes to a2. The object found first
// supplies the old edge for snapping and the answer, while the edit reaches the whole selection.
ServerValue Edge (Server& s, int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    if (! a2.IsEmpty())
        UndoPoint (s, target, DF_UNDO);
    // Only the start and end ids are registered for this function, so anything but start is the
    // end.
    const bool start = function == DF_START_POSITION;

    // A clip has no place on the timeline: its start is always beat 0, even if the call asks for
    // another.
    if (target == DT_CLIP_PATTERN && start)
        return Real (0.0);

    if (target == DT_PATTERN || target == DT_CLIP_PATTERN)
    {
        auto* song = s.GetSong (-1);
        auto* pattern = s.GetPattern (a1);
        if (song == nullptr || pattern == nullptr)
            return {};
        if (IsFiniteValue (a2))
        {
            double x = a2.GetDouble();
            // The previous value is the edge being moved and the marker is the opposite one. For a
            // pattern from 4 to 8, moving the start gives 4 and 8, and moving the end gives 8 and
            // 4.
            const double previous = start ? pattern->GetStartBeat() : pattern->GetEndBeat();
            const double marker = start ? pattern->GetEndBeat() : pattern->GetStartBeat();
            // Patterns follow the snap setting of the set manager, while the note branch below
            // follows that of the pattern itself.
            if (s.GetSetManager().GetSnapToGrid())
                x = SnapToGrid (x, previous, marker, GridOf (a3, false));
            start ? song->SetSelectedPatternsStart (x) : song->SetSelectedPatternsEnd (x);
            s.NotifyGui (target, function);
        }
        return Real (start ? pattern->GetStartBeat() : pattern->GetEndBeat());
    }

    if (target == DT_NOTE)
    {
        const auto t = CurrentNote (s);
        if (t.note == nullptr)
            return {};
        if (IsFiniteValue (a2))
        {
            double x = a2.GetDouble();
            const double previous = start ? t.note->GetStart() : t.note->GetEnd();
            const double marker = start ? t.note->GetEnd() : t.note->GetStart();
            // The snap comes before the small step back below; done afterwards, it would put the
            // end on the grid line again.
            if (t.snap)
                x = SnapToGrid (x, previous, marker, GridOf (a3, true));
            // An end on a grid line stays clear of a note starting there.
            start ? t.pattern->ResizeSelectedNotesStart (x) : t.pattern->ResizeSelectedNotesEnd (x - 0.000001);
            s.NotifyGui (DT_NOTE, function);
        }
        // Read back from the note, so the answer need not equal the request: an end asked for at
        // 2.0 is passed on as 1.999999.
        return Real (start ? t.note->GetStart() : t.note->GetEnd());
    }
    return {};
}

ServerValue Fade (Server& s, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    // Recorded under the fade's own id and a1, where the moves above use DF_UNDO without an index.
    if (! a2.IsEmpty())
        UndoPoint (s, target, function, a1);
    // Only timeline patterns have fades here; clips and every other target end with the empty
    // value.
    auto* pattern = target == DT_PATTERN ? s.GetTimelinePattern (a1) : nullptr;
    if (pattern == nullptr)
        return {};
    const bool in = function == DF_FADE_IN;
    if (IsFiniteValue (a2))
    {
        in ? pattern->SetFadeIn (a2.GetDouble()) : pattern->SetFadeOut (a2.GetDouble());
        s.NotifyGui (DT_PATTERN, function);
    }
    return Real (in ? pattern->GetFadeIn() : pattern->GetFadeOut());
}

//==================================================================================================
ServerValue Size (Server& s, PositionState& state, int target, const ServerValue& a1, const ServerValue& a2)
{
    // Read-only for patterns: arguments beyond the index are ignored, and the length is changed
    // through its edges.
    if (target == DT_PATTERN)
    {
        auto* pattern = s.GetPattern (a1);
        return pattern != nullptr ? Real (pattern->GetLength()) : ServerValue();
    }
    if (target == DT_AUDIO_FILE_SOUND)
    {
        // The audio's own length in beats at the song tempo, as it plays (stretched or not).
        auto* pattern = s.GetPattern (a1);
        // A pattern without a player has no audio to measure and answers empty, not 0.
        auto* player = pattern != nullptr ? pattern->GetAudioPlayer() : nullptr;
        return player != nullptr ? Real (player->GetLengthInBeats (player->GetSongTempo(), player->IsTimeStretching()))
                                 : ServerValue();
    }
    if (IsControl (target))
    {
        // With width and height in a1 and a2 there is no room for an index, so the selected
        // control is meant. Both values are required.
        if (! a1.IsEmpty() && ! a2.IsEmpty())
            if (auto* control = s.GetLiveControl (-1))
            {
                control->SetWidth (a1.GetInt());
                control->SetHeight (a2.GetInt());
                NotifySize (s, *control);
            }
        return {};
    }
    if (IsSurface (target))
    {
        if (! a1.IsEmpty() && ! a2.IsEmpty())
        {
            state.surfaceWidth = a1.GetInt();
            state.surfaceHeight = a2.GetInt();
        }
        return {};
    }
    if (target == DT_BUFFER_SIZE)
    {
        auto* engine = s.GetAudioEngine();
        // An integer a1 is handed to the engine as the index of a size; anything else becomes -1.
        // Without an engine the answer is 0.
        return Int (engine != nullptr ? engine->GetBufferSize (IsInt (a1) ? a1.GetInt() : -1) : 0);
    }
    return {};
}

// The targets that have both dimensions come first. After them height applies to tracks only, and
// the switch at the end deals with widths, which there mean durations in beats.
ServerValue WidthOrHeight (Server& s, PositionState& state, int target, int function, const ServerValue& a1, const ServerValue& a2)
{
    const bool width = function == DF_WIDTH;
    if (IsControl (target))
    {
        auto* control = s.GetLiveControl (a1);
        if (control == nullptr)
            return {};
        if (! a2.IsEmpty())
        {
            width ? control->SetWidth (a2.GetInt()) : control->SetHeight (a2.GetInt());
            NotifySize (s, *control);
        }
        return Int (width ? control->GetWidth() : control->GetHeight());
    }
    if (IsSurface (target))
    {
        // A reference to the chosen field, so the write and the answer below use the same one.
        auto& size = width ? state.surfaceWidth : state.surfaceHeight;
        if (! a2.IsEmpty())
            size = a2.GetInt();
        return Int (size);
    }
    if (target == kPatternEditorArea)
    {
        // The editor's size is stored in the pattern itself. It can only be set here, since the
        // answer is empty.
        if (auto* pattern = s.GetPattern (a1); pattern != nullptr && IsInt (a2))
            width ? pattern->SetEditorWidth (a2.GetInt()) : pattern->SetEditorHeight (a2.GetInt());
        return {};
    }

    if (! width)
    {
        if (target != DT_TRACK)
            return {};
        auto* song = s.GetSong (-1);
        if (song != nullptr && IsInt (a2))
        {
            // One index in the song sets the height of its tracks. The answer is not this index
            // but the height that the scheme's metrics give for it, with index 0 used when no song
            // is selected.
            song->SetTrackHeightIndex (a2.GetInt());
            s.NotifyGui (DT_TRACK, DF_HEIGHT);
        }
        // Default metrics for the time when no window scheme exists. It must stay a named local,
        // because metrics below may refer to it.
        const SchemeMetrics fallback;
        auto* scheme = WindowScheme::GetInstance();
        const auto& metrics = scheme != nullptr ? scheme->GetMetrics() : fallback;
        return Int (metrics.GetTrackHeight (song != nullptr ? song->GetTrackHeightIndex() : 0));
    }

    switch (target)
    {
        case DT_SONG:
            if (auto* song = s.GetSong (a1))
                return Real (song->GetLoopEnd() - song->GetLoopStart());
            break;
        case DT_PATTERN: case DT_CLIP_PATTERN:
            if (auto* pattern = s.GetPattern (a1))
                return Real (pattern->GetLength());
            break;
        case DT_NOTE:
        {
            const auto t = CurrentNote (s);
            if (t.note == nullptr)
                break;
            // Gives every selected note the new length, while the answer comes from the current
            // note.
            if (IsFiniteValue (a2))
                t.pattern->SetSelectedNotesLength (a2.GetDouble());
            return Real (t.note->GetLength());
        }
        default:
            break;
    }
    return {};
}

ServerValue DefaultSize (Server& s, int target, const ServerValue& a2)
{
    if (! a2.IsEmpty())
        UndoPoint (s, target, DF_DEFAULT_SIZE);
    if (target == DT_PATTERN || target == DT_CLIP_PATTERN)
    {
        auto* song = s.GetSong (-1);
        if (song == nullptr)
            return {};
        // Pattern sizes are whole numbers, so a real a2 is ignored and the stored size is
        // returned.
        if (IsInt (a2))
            song->SetDefaultPatternSize (a2.GetInt());
        return Int (song->GetDefaultPatternSize());
    }
    if (target == DT_NOTE)
    {
        auto* pattern = s.GetPattern (-1);
        if (pattern == nullptr)
            return {};
        // Zero and negative lengths are ignored, so new notes always have some duration. The
        // answer is then the old size.
        if (IsFiniteValue (a2) && a2.GetDouble() > 0.0)
            pattern->SetDefaultNoteSize (a2.GetDouble());
        return Real (pattern->GetDefaultNoteSize());
    }
    return {};
}

// Moves the selected notes, or one of their edges, in steps of the pattern's grid. A current note
// is required even for plain moves, although only the edge functions use its position.
ServerValue Nudge (Server& s, int target, int function, const ServerValue& a2)
{
    if (target != DT_NOTE)
        return {};
    const auto t = CurrentNote (s);
    if (t.note == nullptr)
        return {};
    // Follows the search for a note, so a call without one leaves the history alone.
    if (! a2.IsEmpty())
        UndoPoint (s, DT_NOTE, DF_UNDO);

    const double grid = t.pattern->GetGridSize();
    if (function == DF_POSITION_PUSH || function == DF_POSITION_PULL)
    {
        // Push and pull act as buttons: a true value triggers one grid step and a false one does
        // nothing.
        if (! a2.GetBool())
            return {};
        // The null reference moves the selection as it stands. With a grid of 0.25, push passes
        // 0.25 and pull -0.25.
        t.pattern->MoveSelectedNotes (nullptr, function == DF_POSITION_PUSH ? grid : -grid, false, false);
        // A push or pull is complete in one call, so the note arrays are rebuilt and the change is
        // committed at once. The nudges below do neither.
        t.pattern->UpdateNoteArrays (true);
        s.NotifyGui (DT_NOTE, DF_POSITION_X);
        s.NotifyGui (DT_NOTE, DF_COMMIT_CHANGE);
        return {};
    }

    if (! IsReal (a2) || ! IsFiniteValue (a2))
        return {};
    // Here a2 counts grid steps and may be negative or fractional: a grid of 0.25 and a2 of -2.0
    // give -0.5 beats.
    const double steps = grid * a2.GetDouble();
    if (function == DF_POSITION_NUDGE)
    {
        t.pattern->MoveSelectedNotes (nullptr, steps, false, false);
        s.NotifyGui (DT_NOTE, DF_POSITION_X);
    }
    else if (function == DF_START_POSITION_NUDGE)
    {
        // The resize takes an absolute position, so the step is added to the current note's edge.
        // A start at 1.0 with a step of -0.25 becomes 0.75, which lengthens the note.
        t.pattern->ResizeSelectedNotesStart (t.note->GetStart() + steps);
        s.NotifyGui (DT_NOTE, DF_START_POSITION);
    }
    else
    {
        t.pattern->ResizeSelectedNotesEnd (t.note->GetEnd() + steps);
        s.NotifyGui (DT_NOTE, DF_END_POSITION);
    }
    return {};
}
} // namespace PositionFamily

void RegisterPositionHandlers (Server& server)
{
    using namespace PositionFamily;
    auto& s = server;
    // One object is shared by every lambda that captures it, so a surface size set through DF_SIZE
    // is what DF_WIDTH reads later. It lives as long as those handlers.
    auto state = std::make_shared<PositionState>();

    s.RegisterHandler (DF_POSITION_X, [&s, state] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return PositionX (s, *state, target, a1, a2);
    });
    s.RegisterHandler (DF_POSITION_Y, [&s, state] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return PositionY (s, *state, target, a1, a2);
    });
    s.RegisterHandler (DF_POSITION_XY, [&s, state] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
        return PositionXY (s, *state, target, a1, a2, a3);
    });
    s.RegisterHandler (DF_POSITION_RELATIVE, [&s] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return PositionRelative (s, target, a1, a2);
    });
    for (int function : { DF_START_POSITION, DF_END_POSITION })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
            return Edge (s, target, id, a1, a2, a3);
        });
    for (int function : { DF_FADE_IN, DF_FADE_OUT })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return Fade (s, target, id, a1, a2);
        });
    s.RegisterHandler (DF_SIZE, [&s, state] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return Size (s, *state, target, a1, a2);
    });
    for (int function : { DF_WIDTH, DF_HEIGHT })
        s.RegisterHandler (function, [&s, state] (int target, int id, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
            return WidthOrHeight (s, *state, target, id, a1, a2);
        });
    s.RegisterHandler (DF_DEFAULT_SIZE, [&s] (int target, int, const ServerValue&, const ServerValue& a2, const ServerValue&) {
        return DefaultSize (s, target, a2);
    });
    // Nudge treats any id it does not test for as the end-edge nudge, so an id added to this list
    // needs a branch of its own there.
    for (int function : { DF_POSITION_PUSH, DF_POSITION_PULL, DF_POSITION_NUDGE, DF_START_POSITION_NUDGE, DF_END_POSITION_NUDGE })
        s.RegisterHandler (function, [&s] (int target, int id, const ServerValue&, const ServerValue& a2, const ServerValue&) {
            return Nudge (s, target, id, a2);
        });
}
