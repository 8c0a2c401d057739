/*
 * Turns mouse, touch, keyboard and menu input over a pattern's note grid into edits on the server,
 * and repaints when the pattern changes. mouseDown records the view, the pitch and the note hit;
 * mouseDrag picks a drag mode from them and, for moves and resizes, keeps only pending offsets and
 * a preview; mouseUp sends the edit and EndGesture clears the state. Arrow keys collect in the
 * same pending offsets and are sent once the keys rest, so a nudge must be committed before a
 * press or a change of pattern reuses those fields. Server notifications and a polled edit counter
 * both lead to repaints.
 */
#include "views/editors/MidiEditorControl.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/NumericHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/ServerGridHelpers.h"
#include "model/NoteArray.h"
#include "model/NoteData.h"
#include "model/SemitoneArray.h"
#include "model/PatternData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/MainWindowContent.h"
#include "ui/PopupWindow.h"
#include "ui/UiClock.h"
#include "views/editors/EditorSkin.h"
#include "views/song/AutomationCurveEditor.h"
#include "views/song/PlayMarkerControl.h"

#include <cmath>

namespace
{
// Beats by which a new note ends short of its full length, so that it does not reach the start of
// a neighbour on the next grid line.
constexpr double noteEndGap = 1e-6;
// Beat offsets up to this size count as zero; it is small enough that it only tells changed from
// unchanged.
constexpr double tiny = 1e-16;
constexpr juce::uint32 deleteGuardMs = 500;

ServerValue Direct (int target, int function, ServerValue a1 = {}, ServerValue a2 = {})
{
    return CallServerDirect (target, function, a1, a2);
}

ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Real (double v) { return ServerValue::FromDouble (v); }
ServerValue Bool (bool v) { return ServerValue::FromBool (v); }

// The three kinds of pattern whose notifications this view treats alike.
bool IsPatternTarget (int target)
{
    return target == DT_PATTERN || target == DT_EMBEDDED_PATTERN_PRESET || target == DT_CLIP_PATTERN;
}

// Both keys must be held, and Alt must not be. The cursor and the release test this, not the
// press, so the choice between copying and moving stays open until the button is let go.
bool IsCopyDrag (const juce::ModifierKeys& mods)
{
    return mods.isShiftDown() && mods.isCtrlDown() && ! mods.isAltDown();
}
} // namespace

// Worked out from the metrics on each call, so a change of scale needs no extra step here. The
// brace list fills the struct by position: its order must follow the order of the members in
// Sizes. The fourth value, for example, is 40 pixels at scale 1 and 60 at scale 1.5.
MidiEditorControl::Sizes MidiEditorControl::GetSizes()
{
    const auto& m = GetDrawingMetrics();
    const int b = m.borderUnit;
    return { m.baseUnit, b, 2 * b, (int) std::lround (40.0 * m.scale), m.controlWidth, m.editorMinimumItemWidth,
             m.minimumNoteWidth, m.editorValueHeight, m.editorHandleSize + 4 * b, m.noteInsetLimit };
}

MidiEditorControl::MidiEditorControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    firstVisible.fill (-1);
    rowColours.fill (GetDrawingPalette().GetColour (5));

    automationEditor = std::make_unique<AutomationCurveEditor> (DT_PATTERN_AUTOMATION_CURVE);
    // Added without being made visible, so the curve editor stays hidden until it is shown on
    // purpose. The play marker is added after it and therefore lies in front.
    addChildComponent (*automationEditor);
    playMarker = std::make_unique<PlayMarkerControl>();
    playMarker->SetMode (DT_PATTERN);
    addAndMakeVisible (*playMarker);
    playMarker->repaint();

    SetTarget (DT_MIDI_SEQUENCER, DF_PROPERTIES, -1);
    SetOwnerComponent (this);
    setWantsKeyboardFocus (true);
    // The control listens to its own keys, which is why keyPressed gets an origin to check. The
    // destructor takes the listener off again.
    addKeyListener (this);
    setOpaque (true);
    // The picture is cached in an image, so a change in the notes shows only after a repaint()
    // call. That is why so many methods here work out which area to repaint.
    setBufferedToImage (true);
    startTimer (changePollTimer, changePollMs);
}

MidiEditorControl::~MidiEditorControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    stopTimer (changePollTimer);
    stopTimer (nudgeCommitTimer);
    removeKeyListener (this);
}

//==============================================================================
// Reading the pattern.

PatternData::Ptr MidiEditorControl::Pattern() const { return PatternData::Ptr (GetPattern (patternIndex)); }

int MidiEditorControl::Kind() const { return GetCurrentPatternKind(); }

// Pixels for one beat: a view of 4 beats on 800 pixels gives 200. An empty or reversed view gives
// 0, so code that divides by the result has to test it first, as HitTestNote and UpdateLasso do.
double MidiEditorControl::PixelsPerBeat (const PatternData& pattern) const
{
    const double length = pattern.GetViewportEnd() - pattern.GetViewportStart();
    return length > 0.0 ? getWidth() / length : 0.0;
}

// The one way from a pixel to a beat for presses, drags and drops, so that they share their
// snapping. With relative set, x is a distance and not a position, as in mouseDrag. A caller that
// also needs the grid in use passes a pointer for it; null skips that.
double MidiEditorControl::BeatOfX (int x, bool relative, bool snap, bool nearest, double* grid) const
{
    double g = 0.0;
    const double beat = DragBeatValue (Kind(), patternIndex, x, getWidth(), relative, &g, snap, nearest, false);
    if (grid != nullptr)
        *grid = g;
    return beat;
}

// Left as a fraction, so the rows fill the height exactly: 300 pixels over 24 rows are 12.5 each,
// and rounding here would add up to 12 pixels over the whole view. No pattern, or no visible rows,
// counts as one row, which avoids a division by zero.
double MidiEditorControl::GetRowHeight() const
{
    auto pattern = Pattern();
    const int rows = pattern != nullptr ? juce::jmax (1, pattern->GetVisibleRowCount()) : 1;
    return getHeight() / (double) rows;
}

// In piano orientation the high note is on top and only enabled rows between it and the pitch take
// up space; otherwise the low note is on top and each semitone counts. With rows of 12.5 pixels, a
// pitch 3 rows down starts at 37 in piano orientation, cut off, and at 38 in the other, rounded.
int MidiEditorControl::RowTop (int pitch) const
{
    auto pattern = Pattern();
    if (pattern == nullptr)
        return 0;
    const double rh = GetRowHeight();
    if (pianoOrientation)
        return (int) (pattern->CountEnabledRows (pitch, pattern->GetHighNote()) * rh);
    return (int) std::lround ((pitch - pattern->GetLowNote()) * rh);
}

// The way back from a pixel to a pitch. With rows of 12.5 pixels, y = 30 is 2.4 rows and so the
// third row from the top. The branch with the low note on top does not limit its result, so a
// pointer dragged outside can give a pitch beyond the view; HitTestNote checks the range for
// itself. No pattern gives 0, which is also a valid pitch.
int MidiEditorControl::PitchAtY (int y) const
{
    auto pattern = GetPattern (-1);
    if (pattern == nullptr)
        return 0;
    const double rh = GetRowHeight();
    const double q = rh > 0.0 ? y / rh : 0.0;
    if (pianoOrientation)
        return pattern->GetHighNote() + pattern->OffsetByEnabledRows (pattern->GetHighNote(), -(int) q);
    return (int) q + pattern->GetLowNote();
}

// The note's place in pixels, with a minimum width so that very short notes can still be seen and
// hit. With withPendingDrag it is the place the note would take if the drag ended now; hit testing
// passes false and works on the stored place.
juce::Rectangle<int> MidiEditorControl::GetNoteRect (const NoteData& note, bool withPendingDrag) const
{
    auto pattern = Pattern();
    if (pattern == nullptr)
        return {};
    const double a = pattern->GetViewportStart();
    const double ppb = PixelsPerBeat (*pattern);
    const double rh = GetRowHeight();
    const auto sizes = GetSizes();
    int x = (int) std::lround ((note.GetStart() - a) * ppb);
    int w = juce::jmax (sizes.Wmin, (int) std::lround ((note.GetEndLimitedStart() - note.GetStart()) * ppb));
    int y = RowTop (note.GetSemitone());
    const int h = (int) std::lround (rh);
    if (withPendingDrag)
    {
        // Rounded once and used for both x and w, so a start resize keeps the right edge still: at
        // 200 pixels a beat, a note at x 200 and 50 wide with 0.125 beats pending becomes x 225
        // and 25 wide. Pulled past the other end, the width turns zero or negative, which
        // UpdateDragPreview skips.
        const int dx = (int) std::lround (ppb * pendingBeats);
        if (dragMode == moveDrag)
        {
            x += dx;
            const int dy = (int) std::lround (pendingRows * rh);
            // Positive rows mean higher pitches, which lie further up only in piano orientation.
            y += pianoOrientation ? -dy : dy;
        }
        else if (dragMode == resizeStartDrag)
        {
            x += dx;
            w -= dx;
        }
        else if (dragMode == resizeEndDrag)
        {
            w += dx;
        }
    }
    return { x, y, w, h };
}

// Finds the note under a point and which part of it was hit. The pitch is filled in even when no
// note is hit, because lesson steps for empty space need the row; the index is set only together
// with a zone.
MidiEditorControl::Hit MidiEditorControl::HitTestNote (juce::Point<int> at) const
{
    Hit hit;
    auto pattern = Pattern();
    hit.pitch = PitchAtY (at.y);
    if (pattern == nullptr)
        return hit;
    const double ppb = PixelsPerBeat (*pattern);
    if (ppb <= 0.0 || hit.pitch < 0 || hit.pitch > 127 || pattern->GetNoteCountAtPitch (hit.pitch) == 0)
        return hit;

    const auto sizes = GetSizes();
    const double a = pattern->GetViewportStart();
    // The span is one grab margin wider on both sides, since a grab zone lies outside its note and
    // the pointer can be on one without being over the note.
    const double from = (at.x - sizes.E) / ppb + a, to = (at.x + sizes.E) / ppb + a;
    const int count = pattern->GetNoteCountAtPitch (hit.pitch);
    bool inside = false;
    const int first = pattern->GetNotes()->FindIndexAt (hit.pitch, from, inside, -1);
    // A negative index from the search skips the loop, which means no hit.
    for (int i = first; i >= 0 && i < count; ++i)
    {
        const auto* note = pattern->GetNoteAtPitch (hit.pitch, i);
        if (note == nullptr)
            continue;
        // Stopping here relies on the notes of a pitch being ordered by start; the ones that
        // follow start further right still.
        if (note->GetStart() >= to)
            break;
        // Selected and unselected notes have different grab margins. The search span above uses
        // the one for selected notes, so that one must not be the smaller.
        const int m = note->IsSelected() ? sizes.E : sizes.e;
        const auto r = GetNoteRect (*note, false);
        const bool inRows = at.y >= r.getY() && at.y < r.getBottom();
        int zone = noZone;
        // Grab zones lie beside the note and take nothing from its body, however narrow it is. The
        // earlier note wins where two compete: if one ends at x 100 where the next begins and the
        // margin is 4, a pointer at 102 grabs the end of the first.
        if (inRows && at.x >= r.getX() - m && at.x < r.getX())
            zone = leftGrabZone;
        else if (inRows && at.x >= r.getRight() && at.x < r.getRight() + m)
            zone = rightGrabZone;
        else if (r.contains (at))
            zone = bodyZone;
        if (zone != noZone)
        {
            hit.zone = zone;
            hit.index = i;
            return hit;
        }
    }
    return hit;
}

//==============================================================================
// Owners.

void MidiEditorControl::SetPatternIndex (int index)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A nudge belongs to the pattern it was started on.
    CommitPendingNudge();
    if (index != patternIndex)
    {
        patternIndex = index;
        firstVisible.fill (-1);
        repaint();
    }
}

void MidiEditorControl::SetRowColour (int pitch, juce::Colour colour)
{
    // Other pitches are ignored. Nothing is repainted here, so a caller can set many rows and
    // repaint once.
    if (juce::isPositiveAndBelow (pitch, 128))
        rowColours[(size_t) pitch] = colour;
}

// Adds to the offsets and shows them without sending anything: two steps of 0.25 beats to the left
// leave -0.5, which later goes out as one move. The moveDrag mode is what makes GetNoteRect apply
// the offsets. The commit timer is not started here; keyPressed does that with StartNudgeTimer.
void MidiEditorControl::NudgeSelection (double beats, int rows)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The pattern is noted at the first step, so that CommitPendingNudge can tell whether the
    // offsets still belong to the current one.
    if (! HasPendingNudge())
        nudgePattern = GetPattern (-1);
    pendingBeats += beats;
    pendingRows += rows;
    dragMode = moveDrag;
    lastNudgeTime = GetUiMilliseconds();
    UpdateDragPreview();
}

// A step left followed by a step right adds up to zero and counts as no nudge, although
// nudgePattern is still set.
bool MidiEditorControl::HasPendingNudge() const noexcept
{
    return nudgePattern != nullptr && (std::abs (pendingBeats) > tiny || pendingRows != 0);
}

// Hands the offsets to the caller and clears them; sending them is then the caller's job. The mode
// and the offsets are shared with mouse drags, so they must be reset together, or the next preview
// would draw the notes displaced.
MidiEditorControl::Nudge MidiEditorControl::TakePendingNudge()
{
    TB_ASSERT_MESSAGE_THREAD;
    Nudge nudge { pendingBeats, pendingRows, nudgePattern };
    nudgePattern = nullptr;
    dragMode = noDrag;
    pendingBeats = 0.0;
    pendingRows = 0;
    ClearDragPreview();
    repaint();
    return nudge;
}

void MidiEditorControl::CommitPendingNudge()
{
    TB_ASSERT_MESSAGE_THREAD;
    stopTimer (nudgeCommitTimer);
    // Tests the pattern and not HasPendingNudge(): after steps that cancel out there is nothing to
    // send, but the mode and the preview still have to be cleared.
    if (nudgePattern == nullptr)
        return;
    // Taken before the calls below, so that a preview built on their notifications does not add
    // the offsets to notes that have already moved.
    const auto nudge = TakePendingNudge();
    // The pattern may have changed since the nudge began; the offsets mean nothing to another.
    if (nudge.pattern != GetPattern (-1))
        return;
    if (std::abs (nudge.beats) > tiny)
        CallServer (DT_NOTE, DF_POSITION_RELATIVE, {}, Real (nudge.beats));
    if (nudge.rows != 0)
        CallServer (DT_NOTE, DF_TRANSPOSE_RELATIVE, {}, Int (nudge.rows), Bool (true));
}

// Starting a running timer begins its wait anew, so each arrow key press puts the commit off. The
// timer keeps firing until CommitPendingNudge stops it.
void MidiEditorControl::StartNudgeTimer() { startTimer (nudgeCommitTimer, nudgeCommitMs); }

//==============================================================================
// Mouse.

void MidiEditorControl::UpdateCursor (const juce::MouseEvent& e)
{
    const auto hit = HitTestNote (e.getPosition());
    // The hot spot is the middle of the picture or its top left corner. A missing picture gives
    // the normal cursor.
    const auto image = [] (const char* name, bool centre) {
        const auto picture = GetEditorImage (name);
        if (! picture.isValid())
            return juce::MouseCursor();
        return juce::MouseCursor (picture, centre ? picture.getWidth() / 2 : 0, centre ? picture.getHeight() / 2 : 0);
    };
    juce::MouseCursor cursor;
    // The first match wins: tools and held modifier keys come before the zones of a note, which
    // decide only when no special mode is on.
    if (IsSplitModeActive() && hit.zone != noZone)
        cursor = image ("split_icon.svg", true);
    else if (IsCopyDrag (e.mods))
        cursor = juce::MouseCursor::CopyingCursor;
    else if (IsMultiSelectClick (e))
        cursor = image ("multi_select_icon.svg", false);
    else if (IsScrollClick (e))
        cursor = image ("scroll_icon.svg", true);
    else if (IsPaintClick (e) || alwaysPaint)
        cursor = image ("paint_icon.svg", false);
    else if (IsPasteModeActive())
    {
        const auto picture = GetEditorImage ("paste_icon.svg");
        cursor = picture.isValid() ? juce::MouseCursor (picture, picture.getWidth() / 2, 0) : juce::MouseCursor();
    }
    else if (hit.zone == leftGrabZone)
        cursor = image ("resize_left_icon.svg", true);
    else if (hit.zone == rightGrabZone)
        cursor = image ("resize_right_icon.svg", true);
    else if (hit.zone == bodyZone)
        cursor = image ("scroll_icon.svg", true);
    setMouseCursor (cursor);
}

void MidiEditorControl::mouseMove (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    UpdateCursor (e);
}

// Decides in a fixed order what the press means: context menu, touch gesture, paste, multiple
// selection, empty space, double click, and last an ordinary press on a note. Each of the earlier
// cases returns, so a later one can rely on the others being ruled out. What is recorded here
// stays fixed for the whole drag.
void MidiEditorControl::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A nudge still waiting for its timer is sent first, so a press never loses it.
    CommitPendingNudge();

    // Cleared only after the nudge has gone out, because the nudge keeps its beats in the same
    // field.
    pendingBeats = 0.0;
    noteStartAtPress = 0.0;
    mouseIsDown = true;
    rollLength = 0.0;
    rollVelocity = 1.0;
    pressPoint = e.getPosition();
    pitchAtPress = PitchAtY (e.y);

    const int kind = Kind();
    viewHighAtPress = Direct (kind, DF_VIEWPORT_NOTE_HIGH).GetInt();
    viewLowAtPress = Direct (kind, DF_VIEWPORT_NOTE_LOW).GetInt();
    viewStartAtPress = Direct (kind, DF_VIEWPORT_START).GetDouble();
    viewEndAtPress = Direct (kind, DF_VIEWPORT_END).GetDouble();
    // The beat under the pointer without snapping: x 200 of 800 in a view from 4 to 12 gives 6. A
    // control without width falls back to the start of the view.
    beatAtPress = getWidth() > 0 ? e.x * (viewEndAtPress - viewStartAtPress) / getWidth() + viewStartAtPress : viewStartAtPress;

    const bool paint = IsPaintClick (e) || alwaysPaint;
    const bool multi = IsMultiSelectClick (e);
    const bool isDouble = IsDoubleClick (e, clickRecord);
    rightPress = IsRightClick (e);
    dragMode = noDrag;
    pendingRows = 0;
    moved = false;

    hitZone = noZone;
    hitPitch = hitIndex = -1;
    // A scroll click leaves the zone empty, so scrolling that begins on a note does not take hold
    // of it.
    if (! IsScrollClick (e))
    {
        const auto hit = HitTestNote (e.getPosition());
        hitZone = hit.zone;
        hitPitch = hit.pitch;
        hitIndex = hit.index;
    }

    lassoStartBeat = lassoEndBeat = beatAtPress;
    lassoStartPitch = lassoEndPitch = pitchAtPress;
    // Kept for the menu's Paste item, which is chosen after the pointer has left this place.
    snappedBeatAtPress = BeatOfX (e.x, false, true, false);

    if (rightPress)
    {
        // No deselect goes out first, unlike for a left press on an unselected note, and the
        // select comes before the menu, which asks whether anything is selected.
        if (hitZone != noZone)
            CallServer (DT_NOTE, DF_SELECT, Int (hitPitch), Int (hitIndex), Bool (true));
        ShowContextMenu();
        return;
    }

    if (TouchDown (e, kind))
    {
        // A second finger (or a scroll click) takes the press: whatever the first finger began
        // is dropped, and the release sends nothing.
        dragMode = noDrag;
        hitZone = noZone;
        ClearDragPreview();
        return;
    }

    if (IsPasteModeActive())
    {
        CallServer (DT_PATTERN, DF_SELECT_MODE, Bool (true));
        CallServer (DT_NOTE, DF_PASTE, {}, Real (BeatOfX (e.x, false, true, true)), Int (pitchAtPress));
        return;
    }

    if (multi)
    {
        // With the multiple selection modifier a lasso begins at once; without it, mouseDrag
        // starts one only after the pointer has moved far enough.
        if (hitZone == noZone)
        {
            dragMode = lassoDrag;
            return;
        }
        const bool selected = Direct (DT_NOTE, DF_IS_SELECTED, Int (hitPitch), Int (hitIndex)).GetBool();
        CallServer (DT_NOTE, DF_SELECT, Int (hitPitch), Int (hitIndex), Bool (! selected));
        RepaintSelectedNotes();
        return;
    }

    if (hitZone == noZone)
    {
        // A plain click on empty space does no more than this, and the mode stays noDrag, so that
        // a following drag can become a lasso. Only a double click or a paint press goes on to add
        // a note.
        CallServer (DT_NOTE, DF_DESELECT_ALL);
        if (! isDouble && ! paint)
            return;
        // The server decides whether the pitch of this row may be used under the scale lock; if
        // not, nothing is added.
        if (! Direct (kind, DF_SCALE_LOCK_TEST_NOTE, {}, Int (PitchAtY (e.y))).GetBool())
            return;
        const bool looping = Direct (kind, DF_LOOP).GetBool();
        // A roll adds nothing yet, because the drag still has to choose the spacing and the
        // velocity; mouseUp adds the notes. Without a roll the note is added now, and the rest of
        // the drag stretches its end as if its right grab zone had been pressed.
        if (rollAllowed && looping)
        {
            dragMode = rollDrag;
        }
        else
        {
            AddNoteAt (e.x, e.y);
            dragMode = resizeEndDrag;
            hitZone = rightGrabZone;
            RepaintSelectedNotes();
        }
        deleteGuardTime = GetUiMilliseconds();
        return;
    }

    if (isDouble)
    {
        // The second click of the double click that added the note must not take it away again;
        // the tick wraps, so the guard compares the time passed.
        if (paint || ElapsedSince (deleteGuardTime, GetUiMilliseconds()) <= deleteGuardMs)
            return;
        CallServer (DT_NOTE, DF_REMOVE, Int (hitPitch), Int (hitIndex));
        // The recorded pitch and index no longer stand for the removed note, so the release must
        // not use them.
        hitZone = noZone;
        return;
    }

    // A note that is already selected keeps the whole selection, so that dragging one note moves
    // them all. A paint press narrows the selection to this note.
    const bool wasSelected = Direct (DT_NOTE, DF_IS_SELECTED, Int (hitPitch), Int (hitIndex)).GetBool();
    if (! wasSelected || paint)
        CallServer (DT_NOTE, DF_DESELECT_ALL);
    CallServer (DT_NOTE, DF_SELECT, Int (hitPitch), Int (hitIndex), Bool (true));
    // These two reads name no note, so they have to follow the select call above.
    velocityAtPress = Direct (DT_NOTE, DF_VELOCITY).GetDouble();
    noteStartAtPress = Direct (DT_NOTE, DF_POSITION_X).GetDouble();
    RepaintSelectedNotes();
    if (IsSplitModeActive())
    {
        const double span = viewEndAtPress - viewStartAtPress;
        // The snapped beat is turned back into pixels, so the line stands where the cut will be
        // made and not right under the pointer.
        splitLineX = span > 0.0 ? (int) std::lround ((BeatOfX (e.x, false, true, true) - viewStartAtPress) * getWidth() / span) : 0;
        repaint (splitLineX, 0, 1, getHeight());
        dragMode = splitDrag;
    }
}

// Adds one note of the grid's length and plays it. With a grid of 0.25, a start of 1.0 gives an
// end of 1.249999. Everything else is deselected first, because callers go on to resize the note
// or set its velocity through calls that name no note.
void MidiEditorControl::AddNoteAt (int x, int y)
{
    const double start = BeatOfX (x, false, true, false);
    const double length = Direct (DT_PATTERN, DF_GRID_SIZE).GetDouble();
    const int pitch = PitchAtY (y);
    CallServer (DT_NOTE, DF_DESELECT_ALL);
    CallServer (DT_NOTE, DF_ADD, Int (pitch), Real (start), Real (start + length - noteEndGap));
    CallServer (DT_NOTE, DF_COMMIT_CHANGE);
    broadcaster.Play (pitch, 127);
}

// Works out the offsets from the press point on each event, so nothing adds up from event to
// event, and then acts by mode. A mode is chosen once, out of noDrag, and holds until the release.
// The event that chooses it applies no offset; the next one does.
void MidiEditorControl::mouseDrag (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! mouseIsDown || rightPress)
        return;
    if (TouchDragged (e, getWidth()))
    {
        repaint();
        return;
    }
    // Two fingers that have not yet shown a pinch or a scroll edit no notes.
    if (GetGesture() != Gesture::none)
        return;
    auto pattern = GetPattern (-1);
    if (pattern == nullptr)
        return;

    const bool multi = IsMultiSelectClick (e);
    const bool paint = IsPaintClick (e);
    const bool split = IsSplitModeActive();
    const bool snap = pattern->GetSnapToGrid();
    const double rh = GetRowHeight();
    // Counted in enabled rows, not semitones, so the preview keeps pace with the rows on screen.
    const int rowsMoved = pattern->CountEnabledRows (PitchAtY (pressPoint.y), PitchAtY (e.y));
    const int dx = e.x - pressPoint.x, dy = e.y - pressPoint.y;
    double g = 0.0;
    const double h = BeatOfX (dx, true, true, true, &g);
    const double ppb = PixelsPerBeat (*pattern);
    const auto sizes = GetSizes();

    // With snapping off the drag still moves in steps, each a 32nd of the grid: 0.0078125 beats
    // for a grid of 0.25.
    if (! snap)
        g /= 32.0;
    double offset = h;
    // Past the middle of a step the offset is chosen so that the note's start lands on the grid,
    // even if it was off it. With a grid of 0.25, 100 pixels a beat, a start at 1.1 and dx = 40,
    // the distance rounds to 0.5 and the start drops back to 1.0, so the offset is 0.4 and the
    // note lands on 1.5. A grid of 0 skips this, as it would divide by it.
    if (g > 0.0 && ppb > 0.0 && PositiveModulo (dx / ppb, g) >= g * 0.5)
        offset = std::round (dx / ppb / g) * g + std::trunc (noteStartAtPress / g) * g - noteStartAtPress;

    // Once set this stays set until the next press, so returning to the press point does not turn
    // a drag back into a click. Up to this distance a shaky click changes nothing.
    if (std::abs (dy) > rh * 0.5 || std::abs (dx) > (snap ? sizes.S : sizes.G))
        moved = true;

    switch (dragMode)
    {
        case noDrag:
            if (multi || split || ! moved)
                break;
            // The zone from the press decides the mode. A paint press on the body has only the
            // velocity drag, and only after more than half a row of vertical movement.
            if (hitZone == noZone)
                dragMode = lassoDrag;
            else if (hitZone == bodyZone)
            {
                if (! paint)
                    dragMode = moveDrag;
                else if (std::abs (dy) > rh * 0.5)
                    dragMode = velocityDrag;
            }
            else if (hitZone == leftGrabZone)
                dragMode = resizeStartDrag;
            else if (hitZone == rightGrabZone)
                dragMode = resizeEndDrag;
            break;
        case lassoDrag:
            UpdateLasso (e);
            break;
        case moveDrag:
            // Snapped offsets stay the same over many mouse events, so the preview is rebuilt only
            // when one changes.
            if (std::abs (offset - pendingBeats) > tiny || rowsMoved != pendingRows)
            {
                pendingBeats = offset;
                pendingRows = rowsMoved;
                UpdateDragPreview();
            }
            break;
        case resizeStartDrag:
        case resizeEndDrag:
            // Both resizes keep the same offset; GetNoteRect and mouseUp decide from the mode
            // which end it belongs to. Vertical movement is ignored.
            if (std::abs (offset - pendingBeats) > tiny)
            {
                pendingBeats = offset;
                UpdateDragPreview();
            }
            break;
        case rollDrag:
            UpdateRoll (dx, dy);
            break;
        case splitDrag:
            if (hitZone != noZone && ppb > 0.0)
            {
                // Repaints the old column before the line moves and the new one after, or the old
                // line would be left standing.
                repaint (splitLineX, 0, 1, getHeight());
                splitLineX = (int) std::lround ((BeatOfX (e.x, false, true, true) - pattern->GetViewportStart()) * ppb);
                repaint (splitLineX, 0, 1, getHeight());
            }
            break;
        case velocityDrag:
            // Sent while dragging, unlike moves and resizes. It is counted from the velocity at
            // the press: with V at 100, a press at 0.5 and 20 pixels up give 0.7.
            CallServer (DT_NOTE, DF_VELOCITY, {}, Real (juce::jlimit (0.0, 1.0, velocityAtPress - dy / (double) sizes.V)));
            break;
        default:
            break;
    }
}

double MidiEditorControl::RollLength (int dx, double barLength)
{
    // Integer division cuts towards zero and so leaves a dead zone: with U at 10, a dx from -9 to
    // 9 is 0 units, which means a single note.
    return RepeatSpacingOfUnits (dx / GetSizes().U, barLength);
}

// Turns drag units into the distance between repeated notes, in beats. To the left lie the whole
// and the half bar, to the right ever closer repeats: 3 units give 0.5, 4 give a third of a beat,
// and more than 6 stay at 0.0625. A result of 0 means no repeats.
double MidiEditorControl::RepeatSpacingOfUnits (int units, double barLength)
{
    double length = 0.0;
    switch (units)
    {
        case -2: length = barLength; break;
        case -1: length = barLength * 0.5; break;
        case 1: length = 2.0; break;
        case 2: length = 1.0; break;
        case 3: length = 0.5; break;
        case 4: length = 1.0 / 3.0; break;
        case 5: length = 0.25; break;
        case 6: length = 0.125; break;
        default: length = units > 6 ? 0.0625 : 0.0; break;
    }
    // The shortest spacing also holds for very short bars, while 0 passes through unchanged
    // because it stands for a single note.
    return length > 0.0 && length < 0.0625 ? 0.0625 : length;
}

void MidiEditorControl::UpdateRoll (int dx, int dy)
{
    const double length = RollLength (dx, GetBarLengthInBeats (Kind()));
    // Starts at full velocity and falls as the pointer goes down; going up leaves it at 1.
    const double velocity = juce::jlimit (0.0, 1.0, 1.0 - dy / (double) GetSizes().V);
    if (std::abs (length - rollLength) <= tiny && std::abs (velocity - rollVelocity) <= tiny)
        return;
    rollLength = length;
    rollVelocity = velocity;
    // Cuts down to a quarter of a beat: 6.3 becomes 6.25. The small addition catches a value that
    // rounding left just below a step, so 2.9999999 gives 3.0 and not 2.75.
    rollStart = std::trunc (beatAtPress / 0.25 + 0.0001) * 0.25;
    rollPitch = PitchAtY (pressPoint.y);
    if (auto pattern = Pattern())
    {
        const int x = (int) std::lround ((rollStart - pattern->GetViewportStart()) * PixelsPerBeat (*pattern));
        // Repaints the row from the roll's start to the right edge, since a new spacing shifts the
        // repeats all along it.
        repaint (x, RowTop (rollPitch), getWidth() - x, (int) std::lround (GetRowHeight()));
    }
}

// Keeps the corners as beats and pitches, the form in which mouseUp sends them, and derives the
// pixel frame from these each time.
void MidiEditorControl::UpdateLasso (const juce::MouseEvent& e)
{
    auto pattern = Pattern();
    if (pattern == nullptr)
        return;
    const double ppb = PixelsPerBeat (*pattern);
    if (ppb <= 0.0)
        return;
    const double a = pattern->GetViewportStart();
    lassoEndBeat = e.x / ppb + a;
    lassoEndPitch = PitchAtY (e.y);

    const int x1 = (int) std::lround ((lassoStartBeat - a) * ppb), x2 = (int) std::lround ((lassoEndBeat - a) * ppb);
    const double rh = GetRowHeight();
    const int y1 = RowTop (lassoStartPitch), y2 = RowTop (lassoEndPitch);
    // One row height is added because RowTop gives the upper edge, and the lasso takes in the
    // whole of the lowest row.
    const int top = juce::jmin (y1, y2), bottom = juce::jmax (y1, y2) + (int) std::lround (rh);
    const juce::Rectangle<int> r (juce::jmin (x1, x2), top, std::abs (x2 - x1), bottom - top);
    if (lasso.getWidth() <= 0)
        repaint (r);
    else
        repaint (lasso.getUnion (r));
    // Kept so that the next step can repaint the old and the new frame together; otherwise traces
    // of the old one would remain.
    lasso = r;
}

// Turns the finished drag into server calls. Touch gestures end first and edit nothing, and a
// right press skips the switch, but both still go through EndGesture.
void MidiEditorControl::mouseUp (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Every release forgets its finger, also one that comes after the gesture has ended.
    const bool touchGesture = TouchUp();
    if (! mouseIsDown)
        return;
    if (touchGesture)
    {
        repaint();
        EndGesture();
        return;
    }

    if (stepSequencerMode)
        SelectDrumSoundAtY (e.y);

    // The modifiers are read at the release, so they may differ from those at the press.
    const bool copy = IsCopyDrag (e.mods);
    const bool multi = IsMultiSelectClick (e);
    const bool paint = IsPaintClick (e) || alwaysPaint;

    if (! rightPress)
    {
        double g = 0.0;
        const double dropBeat = BeatOfX (e.x, false, true, false, &g);
        const int dropPitch = PitchAtY (e.y);
        switch (dragMode)
        {
            case noDrag:
                // A paint click on a note without a drag erases it. Once a drag mode has been
                // chosen, this case is no longer reached.
                if (paint && hitZone != noZone)
                    CallServer (DT_NOTE, DF_REMOVE, Int (hitPitch), Int (hitIndex));
                else if (multi && hitZone == noZone)
                    CallServer (DT_NOTE, DF_DESELECT_ALL);
                break;
            case lassoDrag:
                // Takes in the release point, so the selection ends where the pointer is.
                UpdateLasso (e);
                CallServer (DT_NOTE, DF_LASSO_START, Real (lassoStartBeat), Int (lassoStartPitch), Bool (multi));
                CallServer (DT_NOTE, DF_LASSO_END, Real (lassoEndBeat), Int (lassoEndPitch), Bool (multi));
                break;
            case moveDrag:
                if (copy)
                {
                    // The originals stay where they are, because a move drag has sent nothing
                    // until now. The copy goes to the pointer's own beat and pitch, not to the
                    // pending offset.
                    CallServer (DT_NOTE, DF_COPY);
                    CallServer (DT_NOTE, DF_PASTE, {}, Real (dropBeat), Int (dropPitch));
                }
                else if (auto pattern = GetPattern (-1))
                {
                    const double start = Direct (DT_NOTE, DF_START_POSITION).GetDouble();
                    const int pitch = Direct (DT_NOTE, DF_TRANSPOSE).GetInt();
                    // The pending rows are enabled rows and have to become semitones: where some
                    // rows between are switched off, 3 rows are more than 3 semitones.
                    const int target = pitch + pattern->OffsetByEnabledRows (pitch, pendingRows);
                    CallServer (DT_NOTE, DF_POSITION_XY, Real (start + pendingBeats), Int (target));
                    CallServer (DT_NOTE, DF_COMMIT_CHANGE);
                }
                break;
            case resizeStartDrag:
            case resizeEndDrag:
                // An end that was pressed but not moved sends nothing, so a note just added keeps
                // its grid length.
                if (std::abs (pendingBeats) > 0.0)
                {
                    const int function = dragMode == resizeStartDrag ? DF_START_POSITION : DF_END_POSITION;
                    const double position = Direct (DT_NOTE, function).GetDouble();
                    CallServer (DT_NOTE, function, {}, Real (position + pendingBeats), Real (g));
                    CallServer (DT_NOTE, DF_COMMIT_CHANGE);
                }
                break;
            case rollDrag:
                // No spacing chosen means a single note at the press point. In both branches the
                // velocity follows the add, because it names no note and is meant for the new
                // ones.
                if (rollLength <= 0.0)
                {
                    AddNoteAt (pressPoint.x, pressPoint.y);
                    CallServer (DT_NOTE, DF_VELOCITY, {}, Real (rollVelocity));
                }
                else
                {
                    CallServer (DT_NOTE, DF_ADD_RANGE, Int (rollPitch), Real (rollStart), Real (rollLength));
                    CallServer (DT_NOTE, DF_VELOCITY, {}, Real (rollVelocity));
                    rollLength = 0.0;
                }
                break;
            case splitDrag:
                CallServer (DT_NOTE, DF_SPLIT, {}, Real (BeatOfX (e.x, false, true, true)));
                CallServer (DT_PATTERN, DF_SELECT_MODE);
                break;
            case velocityDrag:
                CallServer (DT_NOTE, DF_VELOCITY, {},
                            Real (juce::jlimit (0.0, 1.0, velocityAtPress - (e.y - pressPoint.y) / (double) GetSizes().V)));
                break;
            default:
                CallServer (DT_NOTE, DF_COMMIT_CHANGE);
                break;
        }
    }
    EndGesture();
}

void MidiEditorControl::ScrollDragged (const juce::MouseEvent& e)
{
    // Hands over the whole distance since the press and the top pitch of that moment, so small
    // errors do not add up from event to event.
    DragNoteViewportBy (Kind(), GetDragFinger(), e.getDistanceFromDragStartY(), getHeight(), viewHighAtPress);
    repaint();
}

// Clears what a drag leaves behind. The drag mode is not reset until the next press; with the
// offsets at zero, a preview built by a later notification still shows the notes in their true
// places.
void MidiEditorControl::EndGesture()
{
    ClearDragPreview();
    pendingBeats = 0.0;
    pendingRows = 0;
    mouseIsDown = false;
    if (lasso.getWidth() > 0)
    {
        lasso = {};
        repaint();
    }
}

void MidiEditorControl::SelectDrumSoundAtY (int y)
{
    const int count = Direct (DT_DRUM_SAMPLER, DF_IS_USED).GetBool() ? Direct (DT_DRUM_SAMPLER, DF_LIST_SIZE).GetInt() : 16;
    // Pitch 36 is sound 0. With 16 sounds, pitch 40 gives 4 and pitch 60 is held at 51, which
    // gives 15. An empty list still gives 0, because the upper limit does not fall below 36.
    const int index = juce::jmax (0, juce::jlimit (36, juce::jmax (36, count + 35), PitchAtY (y)) - 36);
    if (index != Direct (DT_DRUM_SOUND, DF_SELECT).GetInt())
        CallServer (DT_DRUM_SOUND, DF_SELECT, Int (index));
}

//==============================================================================
// The preview.

void MidiEditorControl::ClearDragPreview()
{
    // The areas are repainted before the list is emptied, since it is the only record of where the
    // outlines were.
    for (const auto& entry : preview)
        repaint (entry.area);
    preview.clear();
}

// Rebuilt from the selection each time instead of being shifted, so it serves mouse drags, nudges
// and notes changed by the server alike.
void MidiEditorControl::UpdateDragPreview()
{
    ClearDragPreview();
    auto pattern = Pattern();
    if (pattern == nullptr)
        return;
    const auto sizes = GetSizes();
    const auto accent = GetDrawingPalette().GetRoles().accent;
    NoteList selected;
    pattern->CollectSelectedNotes (selected);
    for (auto* note : selected)
    {
        const auto r = GetNoteRect (*note, true);
        if (r.isEmpty() || ! r.intersects (getLocalBounds()))
            continue;
        preview.push_back ({ accent, { r.getX() - 1, r.getY(), r.getWidth() + 2, r.getHeight() } });
        // With no offset pending, the grab margins beside the note are repainted as well.
        const bool still = std::abs (pendingBeats) <= tiny && pendingRows == 0;
        repaint (still ? preview.back().area.expanded (sizes.E, 0) : preview.back().area);
    }
}

// Repaints one area around all selected notes at their stored places, without pending offsets. The
// current note is widened by the grab margin on both sides. With nothing selected, nothing is
// repainted.
void MidiEditorControl::RepaintSelectedNotes()
{
    auto pattern = Pattern();
    if (pattern == nullptr)
        return;
    const double ppb = PixelsPerBeat (*pattern);
    const double a = pattern->GetViewportStart();
    const int h = (int) std::lround (GetRowHeight());
    const auto sizes = GetSizes();
    NoteList selected;
    pattern->CollectSelectedNotes (selected);
    juce::Rectangle<int> area;
    for (auto* note : selected)
    {
        juce::Rectangle<int> r ((int) std::floor ((note->GetStart() - a) * ppb), RowTop (note->GetSemitone()),
                                (int) std::ceil (note->GetLength() * ppb), h);
        if (note == pattern->GetCurrentNote())
            r = r.expanded (sizes.E, 0);
        area = area.isEmpty() ? r : area.getUnion (r);
    }
    if (! area.isEmpty())
        repaint (area);
}

//==============================================================================
// Keys.

bool MidiEditorControl::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Keys that were pressed in another component are left to that component.
    if (origin != this)
        return false;
    const int code = key.getKeyCode();
    // A key already held is an auto-repeat and is not acted on, so an arrow key held down nudges
    // once. keyStateChanged takes released keys out of the set.
    if (heldKeys.count (code) > 0)
        return false;
    heldKeys.insert (code);

    const auto mods = key.getModifiers();
    const auto text = key.getTextDescription();
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        // An open curve editor takes the key before the notes do, the pattern's before the rack's,
        // so deleting a point does not also delete notes.
        if (Direct (DT_PATTERN_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR).GetBool())
            CallServer (DT_PATTERN_AUTOMATION_POINT, DF_REMOVE);
        else if (Direct (DT_RACK_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR).GetBool())
            CallServer (DT_RACK_AUTOMATION_POINT, DF_REMOVE);
        else
            CallServer (DT_NOTE, DF_REMOVE);
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // One step of the grid in view; Shift divides it by 16, so 0.25 becomes 0.015625.
        double step = GetViewGridSize (Kind(), getWidth());
        if (mods.isShiftDown())
            step /= 16.0;
        NudgeSelection (code == juce::KeyPress::leftKey ? -step : step, 0);
        StartNudgeTimer();
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        int rows = mods.isShiftDown() ? 12 : 1;
        if (code == juce::KeyPress::downKey)
            rows = -rows;
        // Reversed for the step sequencer: there the up key gives -1 row, which suits rows that
        // have the low note on top.
        if (stepSequencerMode)
            rows = -rows;
        NudgeSelection (0.0, rows);
        StartNudgeTimer();
        return true;
    }
    if (text == "ctrl + A")
    {
        CallServer (Kind(), DF_SELECT_ALL);
        return true;
    }
    if (text == "ctrl + V")
    {
        // Pastes at the pointer, not at the last press. The key counts as used even when nothing
        // can be pasted, so it is not passed on.
        if (Direct (DT_NOTE, DF_CAN_PASTE).GetBool())
        {
            const auto at = getMouseXYRelative();
            CallServer (DT_NOTE, DF_PASTE, {}, Real (BeatOfX (at.x, false, true, false)), Int (PitchAtY (at.y)));
        }
        return true;
    }
    if (text == "Q")
    {
        CallServer (DT_NOTE, DF_QUANTIZE, {}, Bool (true));
        return true;
    }
    return false;
}

// Frees released keys so that they can act again; without this each key would work once. The call
// does not say which key went up, so the whole set is checked.
bool MidiEditorControl::keyStateChanged (bool isKeyDown, juce::Component*)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The X11 peer does not always drop an auto-repeat release, so ask which keys are down.
    if (! isKeyDown)
        for (auto it = heldKeys.begin(); it != heldKeys.end();)
            it = juce::KeyPress::isKeyCurrentlyDown (*it) ? std::next (it) : heldKeys.erase (it);
    return false;
}

//==============================================================================
// Timers and the menu.

void MidiEditorControl::timerCallback (int timerId)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (timerId == changePollTimer)
    {
        auto pattern = Pattern();
        if (! isShowing() || pattern == nullptr)
            return;
        // Finds changes that came without a notification. Only a difference counts, so the wrap
        // from 65535 to 0 does no harm. While the view is hidden the count is not stored, so a
        // change made then is noticed once it shows again.
        const int count = pattern->GetEditCounter() & 0xffff;
        if (count != lastChangeCount)
        {
            lastChangeCount = count;
            repaint();
        }
    }
    else if (timerId == nudgeCommitTimer)
    {
        // A tick that comes too soon after the last nudge returns with the timer still running,
        // and a later tick sends the nudge.
        if (ElapsedSince (lastNudgeTime, GetUiMilliseconds()) < (juce::uint32) nudgeCommitMs)
            return;
        CommitPendingNudge();
    }
}

void MidiEditorControl::ClickAndHold()
{
    TB_ASSERT_MESSAGE_THREAD;
    ShowContextMenu();
}

// Builds the menu from the server's present state, so that only items that can act appear. The
// choice arrives later in modalStateFinished, which is why the place and the note of the press are
// kept in members.
void MidiEditorControl::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int kind = Kind();
    const bool anySelected = Direct (kind, DF_ANY_CHILDREN_SELECTED).GetBool();
    const bool canEdit = Direct (DT_NOTE, DF_CAN_EDIT).GetBool();
    const bool canPaste = Direct (DT_NOTE, DF_CAN_PASTE).GetBool();
    const bool snap = Direct (DT_PATTERN, DF_SNAP_TO_GRID).GetBool();

    juce::PopupMenu menu;
    menu.addItem (snapItem, "Snap", true, snap);
    menu.addSeparator();
    if (! anySelected)
        menu.addItem (selectAllItem, "Select All");
    if (canPaste)
    {
        if (! anySelected)
            menu.addSeparator();
        menu.addItem (pasteItem, "Paste");
    }
    if (anySelected && canEdit)
    {
        menu.addSeparator();
        menu.addItem (cutItem, "Cut");
        menu.addItem (copyItem, "Copy");
        menu.addSeparator();
        menu.addItem (deleteItem, "Delete");
    }
    if (GetOptions().lesson_editor_mode.load())
    {
        AddContextMenuItems (menu);
        menu.addItem (lessonRowItem, "Add Lesson Step For Note Row");
        // Follows the zone of the press, as AddNoteLessonStep does when it picks the function.
        const bool onTab = hitZone == leftGrabZone || hitZone == rightGrabZone;
        menu.addItem (lessonNoteItem, onTab ? "Add Lesson Step For Resize Note" : "Add Lesson Step For Note");
    }
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, this, 16);
}

void MidiEditorControl::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    BaseGuiControl::modalStateFinished (result);
    switch (result)
    {
        // The state is read again here, because it may have changed while the menu was open.
        case snapItem: CallServer (DT_PATTERN, DF_SNAP_TO_GRID, {}, Bool (! Direct (DT_PATTERN, DF_SNAP_TO_GRID).GetBool())); break;
        case selectAllItem: CallServer (DT_NOTE, DF_SELECT_ALL); break;
        // Uses the press and not the pointer, which by now is where the menu was.
        case pasteItem: CallServer (DT_NOTE, DF_PASTE, {}, Real (snappedBeatAtPress), Int (pitchAtPress)); break;
        case cutItem: CallServer (DT_NOTE, DF_CUT); break;
        case copyItem: CallServer (DT_NOTE, DF_COPY); break;
        case deleteItem: CallServer (DT_NOTE, DF_REMOVE); break;
        case lessonRowItem: CallServer (DT_LESSON_STEP, DF_ADD, Int (DT_NOTE), Int (DF_PROPERTIES), Int (hitPitch)); break;
        case lessonNoteItem: AddNoteLessonStep(); break;
        default: break;
    }
}

// Records a lesson step for what the press hit: adding a note in empty space, resizing from a grab
// zone, or moving from the body. The second call names no step, so it has to follow the add
// directly.
void MidiEditorControl::AddNoteLessonStep()
{
    if (hitZone == noZone)
    {
        CallServer (DT_LESSON_STEP, DF_ADD, Int (DT_NOTE), Int (DF_ADD), Int (hitPitch));
        const double grid = Direct (Kind(), DF_GRID_SIZE).GetDouble();
        // Keeps a grid of 0 out of the division. With a grid of 0.25, a press at beat 6.3 is
        // recorded as 6.25.
        if (grid > 0.0)
            CallServer (DT_LESSON_STEP, DF_PROPERTIES, Real (std::trunc (beatAtPress / grid) * grid), Real (grid));
        return;
    }
    const int function = hitZone == leftGrabZone ? DF_START_POSITION : hitZone == rightGrabZone ? DF_END_POSITION : DF_POSITION_XY;
    CallServer (DT_LESSON_STEP, DF_ADD, Int (DT_NOTE), Int (function), Int (hitPitch));
    if (auto* note = GetNote (hitPitch, hitIndex))
        CallServer (DT_LESSON_STEP, DF_PROPERTIES, Real (note->GetStart()), Real (note->GetLength()));
}

// Shows where a note lesson step takes place and returns true only if it did. The base class is
// asked first; a step of another kind, a hidden view or a missing pattern gives false.
bool MidiEditorControl::HighlightLessonStep (const LessonStepAddress& step)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (BaseGuiControl::HighlightLessonStep (step))
        return true;
    const int f = step.function;
    if (step.dataType != DT_NOTE || ! isShowing()
        || (f != DF_ADD && f != DF_PROPERTIES && f != DF_POSITION_XY && f != DF_START_POSITION && f != DF_END_POSITION))
        return false;
    auto pattern = Pattern();
    auto* content = GetMainWindowContent();
    if (pattern == nullptr || content == nullptr)
        return false;
    const double a = pattern->GetViewportStart(), ppb = PixelsPerBeat (*pattern);
    if (ppb <= 0.0)
        return false;
    // A step without its own values covers the view: the start falls back to the left edge, the
    // length to the whole visible span, and a negative pitch to the high note.
    const bool isReal = step.data1.GetKind() == ServerValue::kindReal;
    const double start = isReal ? step.data1.GetDouble() : a;
    const double length = step.data2.GetKind() == ServerValue::kindReal ? step.data2.GetDouble()
                                                                          : pattern->GetViewportEnd() - a;
    const int pitch = step.index >= 0 ? step.index : pattern->GetHighNote();
    const double rh = GetRowHeight();
    const auto sizes = GetSizes();
    const int rows = pianoOrientation ? pattern->CountEnabledRows (pitch, pattern->GetHighNote()) : pitch - pattern->GetLowNote();
    const int bandTop = (int) std::lround (rows * rh);
    const juce::Rectangle<int> band (0, bandTop, getWidth(), (int) std::lround (rh) + sizes.B);
    const int x1 = (int) std::lround ((start - a) * ppb), x2 = (int) std::lround ((start + length - a) * ppb);
    const int halfTab = sizes.tabWidth / 2;
    juce::Rectangle<int> area = band;
    juce::Point<int> centre;
    // For a resize the whole row is marked, and the centre points at the grab zone, half a tab
    // outside the note's start or end. The other functions mark only the note's own span, at least
    // one pixel wide.
    if (f == DF_START_POSITION)
        centre = { x1 - halfTab, band.getCentreY() };
    else if (f == DF_END_POSITION)
        centre = { x2 + halfTab, band.getCentreY() };
    else
    {
        area = { x1, band.getY(), juce::jmax (1, x2 - x1), band.getHeight() };
        centre = area.getCentre();
    }
    // Converted to screen coordinates, as the main window's content does not share this control's
    // origin.
    content->ShowLessonHighlight (localAreaToGlobal (area), localPointToGlobal (centre));
    return true;
}

//==============================================================================
// Notifications.

void MidiEditorControl::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! isVisible())
        return;
    // The curve editor gets each notification, before the choices below narrow down what concerns
    // the notes.
    automationEditor->UpdateGui (n);
    const int t = n.target, f = n.function;
    // For changes that move the view or the notes: the preview's areas are in pixels and no longer
    // fit, so they are dropped and not just repainted.
    const auto refresh = [this] {
        ClearDragPreview();
        repaint();
    };
    const auto among = [f] (std::initializer_list<int> functions) {
        return std::find (functions.begin(), functions.end(), f) != functions.end();
    };

    if (f == DF_SHOW_PATTERN_EDITOR)
        repaint();
    else if (t == DT_SONG && among ({ DF_RECORD, DF_SCALE_LOCK_ACTIVE, DF_SCALE_LOCK_KEY, DF_SCALE_LOCK_MODE, DF_SWING_ACTIVE, DF_SWING_STRENGTH }))
        repaint();
    else if (IsPatternTarget (t))
    {
        if (among ({ DF_SELECT, DF_VIEWPORT_START, DF_START_REGION, DF_END_REGION, DF_ZOOM_SELECTED_NOTES_VIEWPORT,
                     DF_VIEWPORT_ZOOM, DF_VIEWPORT_MOVE, DF_GRID_SIZE, DF_START_POSITION, DF_END_POSITION,
                     DF_STEP_SEQUENCER_VIEWPORT_START, DF_SCALE_LOCK_ACTIVE, DF_SCALE_LOCK_KEY, DF_SCALE_LOCK_MODE }))
            refresh();
        else if (among ({ DF_VIEWPORT_NOTE_LOW, DF_VIEWPORT_NOTE_HIGH, DF_ZOOM_IN_PIANO_ROLL, DF_ZOOM_OUT_PIANO_ROLL }))
        {
            // Read again for this view's own pattern index and not taken from the notification.
            lowNote = Direct (Kind(), DF_VIEWPORT_NOTE_LOW, Int (patternIndex)).GetInt();
            highNote = Direct (Kind(), DF_VIEWPORT_NOTE_HIGH, Int (patternIndex)).GetInt();
            refresh();
        }
        else if (among ({ DF_SNAP_TO_GRID, DF_SWING_ACTIVE }))
            repaint();
    }
    else if (t == DT_NOTE)
    {
        if (among ({ DF_ADD, DF_REMOVE, DF_PASTE, DF_SELECT, DF_ACTIVE, DF_QUANTIZE, DF_COMMIT_CHANGE, DF_SCALE_LOCK_ACTIVE,
                     DF_SCALE_LOCK_KEY, DF_SCALE_LOCK_MODE }))
            refresh();
        else if (f == DF_TRANSPOSE)
            repaint();
        else if (f == DF_VELOCITY)
            RepaintSelectedNotes();
        else if (among ({ DF_POSITION_X, DF_START_POSITION, DF_END_POSITION }))
            UpdateDragPreview();
    }
    else if (t == DT_GLOBAL && f == DF_UNDO)
        repaint();
    else if ((t == DT_PATTERN_AUTOMATION_CURVE || t == DT_DRUM_SOUND_AUTOMATION_CURVE)
             && among ({ DF_ADD, DF_REMOVE, DF_SELECT, DF_VIEWPORT_START, DF_VIEWPORT_ZOOM, DF_VIEWPORT_MOVE }))
        repaint();
}

void MidiEditorControl::resized()
{
    TB_ASSERT_MESSAGE_THREAD;
    CallServer (95, DF_WIDTH, {}, Int (getWidth()));
    CallServer (95, DF_HEIGHT, {}, Int (getHeight()));
    // Both overlays cover the whole control, so a given x means the same beat in all three.
    automationEditor->setBounds (getLocalBounds());
    playMarker->setBounds (getLocalBounds());
}
