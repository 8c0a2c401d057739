// The timeline's gestures: hit tests, cursors, presses, drags and releases.

#include "views/song/TimelineControl.h"
#include "views/song/CallArguments.h"

#include "app/NumericHelpers.h"
#include "app/ServerGridHelpers.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/AutoScrollTimer.h"
#include "ui/CommonDialog.h"
#include "ui/SmallDialogs.h"
#include "ui/UiScheme.h"

namespace
{
using namespace CallArguments;

/** The figures of one pattern a gesture needs, read under the lock. */
struct PatternFigures
{
    // Stays false when the song, track or pattern is not found; the other figures are then zeros
    // that mean nothing, so DragPatterns tests this before it computes a delta.
    bool exists = false;
    double start = 0.0, end = 0.0, fadeIn = 0.0, fadeOut = 0.0;
};

PatternFigures ReadPattern (int trackIndex, int patternIndex)
{
    // The figures are copied out under the lock, so the caller can go on to call the server after
    // it is released and holds no pointer into the song.
    const ScopedServerLock sl;
    PatternFigures f;
    auto* song = GetSong (-1);
    auto* track = song != nullptr ? song->GetTrack (trackIndex) : nullptr;
    // An index of -1, the value for no hit, ends here as no pattern, and the cast drops children
    // of the track that are not patterns.
    auto* pattern = track != nullptr && patternIndex >= 0 ? dynamic_cast<PatternData*> (track->GetChild (patternIndex)) : nullptr;
    if (pattern != nullptr)
    {
        f.exists = true;
        f.start = pattern->GetStartBeat();
        f.end = pattern->GetEndBeat();
        f.fadeIn = pattern->GetFadeIn();
        f.fadeOut = pattern->GetFadeOut();
    }
    return f;
}
}

//==============================================================================
double TimelineControl::BeatAt (int x, bool relative, bool snap, bool nearest) const
{
    return DragBeatValue (DT_SONG, -1, x, getWidth(), relative, nullptr, snap, nearest, false);
}

// Subtracts no view start, so it suits beats counted from the left edge; callers pair it with
// BeatAt's relative flag. At 0.05 beats per pixel, beat 4 gives pixel 80.
int TimelineControl::PixelOfBeat (double beat) const
{
    const double bpp = GetBeatsPerPixel (DT_SONG, getWidth());
    return bpp > 0.0 ? juce::roundToInt (beat / bpp) : 0;
}

// Gives a row of the track list, which GetTimelineRow turns into a track. With rows of 60 pixels
// and row 3 at the top, y = 130 gives 2 + 3 = 5. There is no upper limit, so a point below the
// last track gives a row without one.
int TimelineControl::TrackAtY (int y) const
{
    return (rowHeight > 0 ? y / rowHeight : 0) + firstVisibleRow;
}

// Adds the rows the view has scrolled by itself to the rows the pointer has crossed, as both move
// the dragged patterns against the song. A scroll of 1.6 rows with the pointer one row up gives 2
// - 1 = 1.
int TimelineControl::GetTrackDelta() const
{
    return juce::roundToInt (autoScroll != nullptr ? autoScroll->GetScrolled() : 0.0) + dragRows;
}

// Tests a point against one pattern in pixels. A selected pattern has handles for its edges and
// fades; any other is body throughout, so a pattern must be selected before it can be resized or
// faded.
TimelineControl::Hit TimelineControl::HitTestPattern (const View& v, PatternData& pattern, int rowTop, int x, int y) const
{
    Hit hit;
    const double start = pattern.GetStartBeat(), end = pattern.GetEndBeat();
    if (start >= v.end || end <= v.start)
        return hit;
    const int h = style.selectorWidth, E = style.controlHeight, L = style.handleInset, R = rowHeight;
    const double P = v.pixelsPerBeat;
    const int bx = juce::roundToInt ((start - v.start) * P);
    const int w = juce::roundToInt ((end - start) * P);
    const bool selected = pattern.IsSelected();
    // The edge handles of a selected pattern reach outside its box, so the area tested is wider by
    // h on both sides. With h = 10, a box from 100 to 180 is tested from 90 to 190.
    const auto box = selected ? juce::Rectangle<int> (bx - h, rowTop, juce::jmax (0, w + 2 * h), R)
                              : juce::Rectangle<int> (bx, rowTop, w, R);
    const juce::Point<int> at (x, y);
    if (! box.contains (at))
        return hit;
    // The bounds leave out the handle margin, because DragPatterns derives the new start and end
    // from the edges of this rectangle.
    hit.bounds = { bx, rowTop, w, R };
    if (! selected)
    {
        hit.zone = bodyZone;
        return hit;
    }

    // Fade handles are centred on the ends of the fades but kept inside the box. With h = 10, 20
    // pixels per beat and a box of 80, a fade-in of 2 beats starts its handle at 40 - 5 = 35 and a
    // fade-out of 1 beat at 80 - 5 - 20 = 55. Without fades they sit at 0 and 70.
    int fi = juce::jmax (0, (int) (pattern.GetFadeIn() * P) - h / 2);
    int fo = juce::jmin (w - h, w - h / 2 - (int) (pattern.GetFadeOut() * P));
    int fiWidth = juce::jmin (h, h / 2 + fo - fi), foWidth = h;
    // The fades meet, or the box is too narrow for two handles, so one remains. A fade-in keeps
    // its handle at the right end and the fade-out gets width 0, which contains no point; without
    // a fade-in, the fade-out handle goes to the left end.
    if (fi >= fo)
    {
        if (pattern.GetFadeIn() > 0.0)
        {
            fi = w - h;
            fiWidth = h;
            foWidth = 0;
        }
        else
        {
            fiWidth = 0;
            fo = 0;
            foWidth = h;
        }
    }
    const int handleTop = rowTop + R / 2 - E / 2;
    // The order settles overlaps: fade handles come before edge handles, and these before the
    // body, which would otherwise cover the parts of the handles inside the box. A point in the
    // side margin but on no handle keeps noZone.
    if (juce::Rectangle<int> (bx + fi, rowTop, fiWidth, E).contains (at))
        hit.zone = fadeInZone;
    else if (juce::Rectangle<int> (bx + fo, rowTop, foWidth, E).contains (at))
        hit.zone = fadeOutZone;
    else if (juce::Rectangle<int> (bx - h + L, handleTop, h, E).contains (at))
        hit.zone = leftEdgeZone;
    else if (juce::Rectangle<int> (bx + w - L, handleTop, h, E).contains (at))
        hit.zone = rightEdgeZone;
    else if (juce::Rectangle<int> (bx, rowTop, w, R).contains (at))
        hit.zone = bodyZone;
    return hit;
}

// Finds the pattern for presses, cursors and releases. Rows without a track and frozen tracks give
// no hit, so callers treat them like empty space unless they check for frozen themselves.
TimelineControl::Hit TimelineControl::FindPatternAt (int x, int y)
{
    const auto v = ReadView();
    Hit none;
    if (v.IsEmpty() || rowHeight <= 0 || y < 0)
        return none;
    const int row = TrackAtY (y);
    const int rowTop = (row - firstVisibleRow) * rowHeight;
    const ScopedServerLock sl;
    auto* song = GetSong (-1);
    auto* track = song != nullptr ? song->GetTrack (GetTimelineRow (row)) : nullptr;
    if (track == nullptr || track->IsFrozen())
        return none;

    const auto test = [&] (int index) {
        auto* pattern = dynamic_cast<PatternData*> (track->GetChild (index));
        if (pattern == nullptr)
            return none;
        auto hit = HitTestPattern (v, *pattern, rowTop, x, y);
        // The index is set only for a real zone. A point in the empty margin of a selected pattern
        // therefore leaves it at -1, and the search goes on to the pattern beside it.
        if (hit.zone != noZone)
            hit.index = index;
        return hit;
    };
    // The selected pattern is tried first because its handles reach over its neighbours; in plain
    // index order a neighbour's body could take the press meant for a handle. Among the rest, the
    // lowest index wins.
    const int selectedIndex = track->GetSelectedChildIndex();
    if (selectedIndex >= 0)
        if (auto hit = test (selectedIndex); hit.index >= 0)
            return hit;
    for (int i = 0; i < track->GetCount(); ++i)
        if (auto hit = test (i); hit.index >= 0)
            return hit;
    return none;
}

//==============================================================================
const juce::MouseCursor& TimelineControl::GetZoneCursor (int zone)
{
    BuildCursors();
    return cursors->zones[(size_t) juce::jlimit (0, 5, zone)];
}

const juce::MouseCursor& TimelineControl::GetToolCursor (ToolCursor tool)
{
    BuildCursors();
    return cursors->tools[(size_t) tool];
}

void TimelineControl::BuildCursors()
{
    // The cursors are replaced as a whole when the scale changes, so a reference from
    // GetZoneCursor or GetToolCursor should not be kept past the next call to either.
    if (cursors != nullptr && IsNearlyEqual (cursors->scale, style.scale))
        return;
    cursors = std::make_unique<Cursors>();
    cursors->scale = style.scale;
    const auto centred = [] (const juce::String& name) {
        const auto image = GetSchemeImage (name);
        return image.isValid() ? juce::MouseCursor (image, image.getWidth() / 2, image.getHeight() / 2)
                               : juce::MouseCursor (juce::MouseCursor::NormalCursor);
    };
    // The slots follow the values of the Zone enum, which GetZoneCursor uses as the index; a new
    // zone needs a slot here, a larger array and a higher limit there.
    cursors->zones[0] = juce::MouseCursor (juce::MouseCursor::NormalCursor);
    cursors->zones[1] = centred ("resize_left_icon.svg");
    cursors->zones[2] = centred ("resize_right_icon.svg");
    cursors->zones[3] = centred ("fade_in_cursor.png");
    cursors->zones[4] = centred ("fade_out_cursor.png");
    cursors->zones[5] = centred ("scroll_icon.svg");
    cursors->tools[(size_t) ToolCursor::split] = centred ("split_icon.svg");
    const auto paste = GetSchemeImage ("paste_icon.svg");
    // The hot spot is at the top middle of the image, where the other centred cursors have it in
    // the middle; the multi-select cursor below has it in the top left corner.
    cursors->tools[(size_t) ToolCursor::paste] = paste.isValid() ? juce::MouseCursor (paste, paste.getWidth() / 2, 0)
                                                                 : juce::MouseCursor (juce::MouseCursor::NormalCursor);
    const auto multi = GetSchemeImage ("multi_select_icon.svg");
    cursors->tools[(size_t) ToolCursor::multiSelect] = multi.isValid() ? juce::MouseCursor (multi, 0, 0)
                                                                       : juce::MouseCursor (juce::MouseCursor::NormalCursor);
    cursors->tools[(size_t) ToolCursor::scroll] = centred ("scroll_icon.svg");
}

// The first matching case wins: copy, split, paste, multi-select, then the zone under the pointer
// or the scroll cursor. While the pattern editor is shown the tools are passed over and the zone
// cursor is used, even for a scroll click.
void TimelineControl::UpdateCursor (const juce::MouseEvent& e)
{
    editorShown = CallServerDirect (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool();
    if (IsShiftCtrlClick (e) && ! editorShown)
        setMouseCursor (juce::MouseCursor::CopyingCursor);
    else if (IsSplitModeActive() && ! editorShown)
        setMouseCursor (GetToolCursor (ToolCursor::split));
    else if (IsPasteModeActive() && ! editorShown)
        setMouseCursor (GetToolCursor (ToolCursor::paste));
    else if (IsMultiSelectClick (e) && ! editorShown)
        setMouseCursor (GetToolCursor (ToolCursor::multiSelect));
    else if (! IsScrollClick (e) || editorShown)
    {
        // The hit replaces hitZone and hitIndex, the same fields that mouseDown stores for the
        // drag and the release. The tool branches leave them as they were.
        const auto hit = FindPatternAt (e.x, e.y);
        hitZone = hit.zone;
        hitIndex = hit.index;
        setMouseCursor (GetZoneCursor (hit.zone));
    }
    else
        setMouseCursor (GetToolCursor (ToolCursor::scroll));
}

void TimelineControl::mouseMove (const juce::MouseEvent& e)
{
    lastPointer = e.getPosition();
    UpdateCursor (e);
}

void TimelineControl::RepaintColumn (int x)
{
    repaint (x, 0, 1, getHeight());
}

//==============================================================================
void TimelineControl::mouseDown (const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastPointer = e.getPosition();
    editorShown = CallServerDirect (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool();
    // A release that finds the press ended returns before its own clean-up, so each press starts
    // by clearing the pending deltas.
    moveDelta = startDelta = endDelta = 0.0;
    dragRows = 0;
    // Zero stands for no line. mouseDrag and mouseUp tell a split press from a move by splitLineX,
    // so a value left from an earlier press would turn a move into a split.
    pasteLineX = splitLineX = 0;
    fadeInAtDown = fadeOutAtDown = 0.0;
    // Decided once at the press: letting go of the keys during the drag does not turn a copy into
    // a move.
    copyDrag = IsShiftCtrlClick (e) && ! editorShown;
    lassoActive = false;

    pressEnded = false;
    pressIsRight = IsRightClick (e);
    pressIsLeft = IsLeftClick (e);
    pressIsMulti = IsMultiSelectClick (e);
    const bool isDouble = IsDoubleClick (e, lastClick);

    const int track = GetTimelineRow (TrackAtY (e.y));
    const bool frozen = CallServerDirect (DT_TRACK, DF_FREEZE, Int (track)).GetBool();

    // The lasso's fixed corner, kept as a beat without snapping so that it follows the pointer
    // exactly; the paste marker below uses the nearest snapped beat instead.
    downBeat = BeatAt (e.x, false, false, false);
    const auto hit = FindPatternAt (e.x, e.y);
    hitZone = hit.zone;
    hitIndex = hit.index;
    hitRectangle = hit.bounds;
    pasteBeat = BeatAt (e.x, false, true, true);
    CallServer (DT_SONG, DF_PASTE_MARKER, {}, Real (pasteBeat), {});
    downTrack = track;
    // This goes ahead of the pattern calls below, which pass hitIndex, an index within a track,
    // without saying which track.
    CallServer (DT_TRACK, DF_SELECT, Int (track), Flag (true), {});

    if (TouchDown (e, DT_SONG))
    {
        // A second finger (or a scroll click) takes the press: what the first finger began is
        // dropped, and no release commits it.
        touchStartRow = CallServerDirect (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX).GetDouble();
        pressEnded = true;
        moveDelta = startDelta = endDelta = 0.0;
        dragRows = 0;
        lassoActive = false;
        lasso = {};
        repaint();
        return;
    }

    if (pressIsRight)
    {
        // A right click selects what it is on and opens the menu; the press ends there, so its
        // drag and release change nothing.
        pressEnded = true;
        const bool was = CallServerDirect (DT_PATTERN, DF_IS_SELECTED, Int (hitIndex)).GetBool();
        CallServer (DT_PATTERN, DF_SELECT, Int (hitIndex), Flag (true), Flag (! was));
        repaint();
        ShowContextMenu();
        return;
    }

    if (frozen)
    {
        // Nothing but the track's selection happens on a frozen row, its release included.
        pressEnded = true;
        const int mid = getWidth() / 2;
        if (mid - style.controlWidth < e.x && e.x < mid + style.controlWidth)
            ShowDialog (new UnfreezeDialog (-1));
        return;
    }

    if (hitIndex < 0)
    {
        if (isDouble && ! pressIsMulti)
        {
            AddPatternAtDoubleClick (e.x, e.y);
            return;
        }
        // The press only shows the line; the paste itself waits for mouseUp, so the position can
        // still be dragged.
        if (IsPasteModeActive())
        {
            pasteLineX = PixelOfBeat (BeatAt (e.x, true, true, true));
            RepaintColumn (pasteLineX);
            UpdateCursor (e);
            return;
        }
        if (IsSplitModeActive() && ! editorShown)
        {
            CallServer (DT_SONG, DF_SELECT_MODE, Flag (true), {}, {});
            splitLineX = 0;
            UpdateCursor (e);
            repaint();
            return;
        }
        CallServer (DT_TRACK, DF_SELECT, Int (track), Flag (true), {});
        if (editorShown)
        {
            CallServer (DT_PATTERN, DF_DESELECT_ALL);
            CallServer (DT_SONG, DF_SHOW_TRACKS, {}, Flag (true), {});
        }
        return;
    }

    if (IsGlueModeActive())
    {
        CallServer (DT_SONG, DF_GLUE, {}, Flag (true), {});
        return;
    }
    if (isDouble)
    {
        if (editorShown)
            CallServer (DT_SONG, DF_SHOW_TRACKS, {}, Flag (true), {});
        else
            CallServer (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, {}, Flag (true), {});
        editorShown = CallServerDirect (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool();
        return;
    }
    // Must be read before the selection call below, which would make the answer true in any case.
    clickedWasSelected = CallServerDirect (DT_PATTERN, DF_IS_SELECTED, Int (hitIndex)).GetBool();
    // The last flag is held back when the pattern was already selected, so that a press on one of
    // several selected patterns can drag them together. If nothing was dragged, mouseUp sends the
    // call again with the flag set.
    CallServer (DT_PATTERN, DF_SELECT, Int (hitIndex), Flag (true), Flag (! pressIsMulti && ! clickedWasSelected));
    // Fades change in the model during the drag, so the value at the press is kept: DragPatterns
    // adds the whole distance to it, and adding to the current fade would count earlier steps
    // twice.
    if (hitZone == fadeInZone)
        fadeInAtDown = CallServerDirect (DT_PATTERN, DF_FADE_IN, Int (hitIndex)).GetDouble();
    else if (hitZone == fadeOutZone)
        fadeOutAtDown = CallServerDirect (DT_PATTERN, DF_FADE_OUT, Int (hitIndex)).GetDouble();
    repaint();
    if (IsSplitModeActive() && ! editorShown)
    {
        splitLineX = PixelOfBeat (BeatAt (e.x, true, true, true));
        RepaintColumn (splitLineX);
        UpdateCursor (e);
    }
}

void TimelineControl::AddPatternAtDoubleClick (int x, int y)
{
    doubleClickBeat = BeatAt (x, false, true, false);
    const int track = TrackAtY (y);
    if (CallServerDirect (DT_TRACK, DF_FREEZE, Int (track)).GetBool())
        return;
    const int type = CallServerDirect (DT_TRACK, DF_TYPE, Int (track)).GetInt();
    // The type is a set of bits, and this test comes first, so a track with the send or master bit
    // gets nothing whatever other bits it has.
    if ((type & (TrackData::sendKind | TrackData::masterKind)) != 0)
        return;
    if ((type & TrackData::instrumentKind) != 0)
    {
        CallServer (DT_PATTERN, DF_DESELECT_ALL);
        // The start marker follows the new pattern only while the song is stopped.
        if (! CallServerDirect (DT_SONG, DF_PLAY).GetBool())
            CallServer (DT_SONG, DF_PLAY_START_MARKER, {}, Real (doubleClickBeat), {});
        CallServer (DT_PATTERN, DF_ADD, Real (doubleClickBeat), {}, Int (track));
    }
    else if ((type & TrackData::audioKind) != 0)
    {
        CallServer (DT_SONG, DF_SHOW_AUDIO_FILE_BROWSER, {}, Flag (true), {});
    }
}

//==============================================================================
double TimelineControl::ClampSelectionShift (double shift) const
{
    const ScopedServerLock sl;
    auto* song = GetSong (-1);
    if (song == nullptr)
        return shift;
    double smallest = std::numeric_limits<double>::max();
    for (int t = 0; t < song->GetCount(); ++t)
        if (auto* track = song->GetTrack (t))
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* pattern = dynamic_cast<PatternData*> (track->GetChild (i)); pattern != nullptr && pattern->IsSelected())
                    smallest = juce::jmin (smallest, pattern->GetStartBeat());
    if (smallest != std::numeric_limits<double>::max() && smallest + shift < 0.0)
        return -smallest;
    return shift;
}

// Both corners are held as beats and rows and turned into pixels here, so the rectangle stays on
// the song if the view moves. From row 4 up to row 2, with row 1 at the top and rows of 60, it
// starts at y = 60 and is 180 high.
void TimelineControl::UpdateLasso (const juce::MouseEvent& e)
{
    const auto v = ReadView();
    lassoEndBeat = BeatAt (e.x, false, false, false);
    lassoEndTrack = TrackAtY (e.y);
    const int x0 = v.X (downBeat), x1 = v.X (lassoEndBeat);
    const int topRow = juce::jmin (downTrack, lassoEndTrack), bottomRow = juce::jmax (downTrack, lassoEndTrack);
    const auto old = lasso;
    lasso = juce::Rectangle<int> (juce::jmin (x0, x1), (topRow - firstVisibleRow) * rowHeight, std::abs (x1 - x0),
                                  (bottomRow - topRow + 1) * rowHeight);
    // The old area is repainted as well, or a shrinking lasso would leave its former outline
    // behind.
    repaint (old);
    repaint (lasso);
}

void TimelineControl::mouseDrag (const juce::MouseEvent& e)
{
    lastPointer = e.getPosition();
    if (editorShown)
        return;
    if (TouchDragged (e, getWidth()))
    {
        repaint();
        return;
    }
    if (pressEnded)
        return;

    if (hitIndex < 0)
    {
        if (IsPasteModeActive())
        {
            RepaintColumn (pasteLineX);
            pasteLineX = PixelOfBeat (BeatAt (e.x, true, true, true));
            RepaintColumn (pasteLineX);
        }
        else if (lassoActive || std::abs (e.getDistanceFromDragStartX()) > style.minGridPixels)
        {
            lassoActive = true;
            UpdateLasso (e);
        }
        return;
    }
    if (splitLineX > 0)
    {
        RepaintColumn (splitLineX);
        splitLineX = PixelOfBeat (BeatAt (e.x, true, true, true));
        RepaintColumn (splitLineX);
        UpdateCursor (e);
        return;
    }
    DragPatterns (e);
}

void TimelineControl::ScrollDragged (const juce::MouseEvent& e)
{
    if (GetDragFinger() != 0 || rowHeight <= 0)
        return;
    // Worked out from the row at touch down and the whole distance, so steps do not add up errors.
    // Starting at row 4, a drag of 90 pixels down with rows of 60 gives 5.5; the fraction is kept.
    const double first = touchStartRow + (double) e.getDistanceFromDragStartY() / rowHeight;
    CallServer (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, {}, Real (first), {});
}

void TimelineControl::DragPatterns (const juce::MouseEvent& e)
{
    const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
    // Moves and resizes stay pending until release, so these figures are still those of the press,
    // and each step computes its delta afresh from them.
    const auto figures = ReadPattern (downTrack, hitIndex);
    if (! figures.exists)
        return;
    const double P = ReadView().pixelsPerBeat;

    switch (hitZone)
    {
        case bodyZone:
        {
            // The box's left edge is snapped, not the pointer, so it does not matter where the box
            // was grabbed. At 20 pixels per beat from beat 0, a box at 100 dragged by 37 gives
            // beat 6.85; a grid of one beat makes it 7, a move of 2 from start 5.
            const double newStart = BeatAt (hitRectangle.getX() + dx, false, true, true);
            const double move = ClampSelectionShift (newStart - figures.start);
            bool changed = false;
            if (! IsNearlyEqual (move, moveDelta))
            {
                moveDelta = move;
                changed = true;
            }
            // Rounding makes the row change after half a row: 35 pixels with rows of 60 count as
            // one.
            const int rows = juce::roundToInt (dy / (double) juce::jmax (1, rowHeight));
            if (rows != dragRows && ! editorShown)
            {
                dragRows = rows;
                changed = true;
            }
            if (changed)
                repaint();
            break;
        }
        case leftEdgeZone:
        {
            const double newStart = BeatAt (hitRectangle.getX() + dx, false, true, true);
            const double shift = ClampSelectionShift (newStart - figures.start);
            if (! IsNearlyEqual (shift, startDelta) && newStart >= 0.0)
                startDelta = shift;
            repaint();
            break;
        }
        case rightEdgeZone:
        {
            const double newEnd = BeatAt (hitRectangle.getRight() + dx, false, true, true);
            if (! IsNearlyEqual (newEnd - figures.end, endDelta))
                endDelta = newEnd - figures.end;
            repaint();
            break;
        }
        case fadeInZone:
        {
            // The fade is a length, hence the relative beat. At 20 pixels per beat, a fade of 2
            // beats dragged by 30 pixels gives 70 pixels, or 3.5 beats before snapping. The
            // fade-out below subtracts the distance, since it grows to the left.
            const double fade = BeatAt ((int) (P * fadeInAtDown) + dx, true, true, true);
            if (! IsNearlyEqual (fade, figures.fadeIn))
                CallServer (DT_PATTERN, DF_FADE_IN, {}, Real (fade), {});
            repaint();
            break;
        }
        case fadeOutZone:
        {
            const double fade = BeatAt ((int) (P * fadeOutAtDown) - dx, true, true, true);
            if (! IsNearlyEqual (fade, figures.fadeOut))
                CallServer (DT_PATTERN, DF_FADE_OUT, {}, Real (fade), {});
            repaint();
            break;
        }
        default:
            break;
    }
}

void TimelineControl::mouseUp (const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Every release forgets its finger, also one that comes after the gesture has ended.
    if (TouchUp())
    {
        pressEnded = false;
        repaint();
        return;
    }
    if (pressEnded || ! pressIsLeft)
    {
        pressEnded = false;
        return;
    }
    const int row = TrackAtY (e.y);

    if (hitIndex < 0)
    {
        if (IsPasteModeActive())
        {
            RepaintColumn (pasteLineX);
            pasteLineX = 0;
            // The mode ends after this release whether or not there was something to paste.
            if (CallServerDirect (DT_PATTERN, DF_CAN_PASTE).GetBool())
                CallServer (DT_PATTERN, DF_PASTE, {}, Real (BeatAt (e.x, false, true, true)), {});
            CallServer (DT_SONG, DF_SELECT_MODE, Flag (true), {}, {});
            UpdateCursor (e);
        }
        else if (lassoActive)
        {
            // Takes in the release point, as the end beat and row sent below would otherwise be
            // those of the last drag step.
            UpdateLasso (e);
            CallServer (DT_PATTERN, DF_LASSO_START, Real (downBeat), Int (downTrack), Flag (! pressIsMulti));
            CallServer (DT_PATTERN, DF_LASSO_END, Real (lassoEndBeat), Int (lassoEndTrack), Flag (! pressIsMulti));
        }
        else if (FindPatternAt (e.x, e.y).index < 0)
        {
            CallServer (DT_PATTERN, DF_DESELECT_ALL);
            repaint();
        }
    }
    else if (splitLineX == 0)
    {
        double sd = 0.0;
        if (! IsNearlyEqual (startDelta, 0.0) || ! IsNearlyEqual (endDelta, 0.0))
        {
            // What is sent is the drawn box: the deltas as the grid and content limits leave them.
            const ScopedServerLock sl;
            auto* song = GetSong (-1);
            auto* track = song != nullptr ? song->GetTrack (downTrack) : nullptr;
            if (auto* pattern = track != nullptr ? dynamic_cast<PatternData*> (track->GetChild (hitIndex)) : nullptr)
            {
                const auto v = ReadView();
                ComputePatternBounds (v, *pattern, downTrack, &sd);
                const double start = pattern->GetStartBeat(), end = pattern->GetEndBeat(), grid = v.grid;
                // A pattern cannot be shortened below one grid step. From 4 to 8 with grid 1, a
                // delta of -3.5 becomes 1 + 4 - 8 = -3, so the end lands on 5. A pattern already
                // shorter than the grid gets 0 and keeps its end.
                if (endDelta < 0.0 && grid > end - start + endDelta)
                    endDelta = juce::jmin (0.0, grid + start - end);
            }
        }
        const auto figures = ReadPattern (downTrack, hitIndex);
        if (! IsNearlyEqual (startDelta, 0.0))
        {
            // A left edge held at the content start has nothing to send.
            startDelta = 0.0;
            if (! IsNearlyEqual (sd, 0.0))
                CallServer (DT_PATTERN, DF_START_POSITION, {}, Real (figures.start + sd), {});
            repaint();
        }
        else if (! IsNearlyEqual (endDelta, 0.0))
        {
            const double delta = endDelta;
            endDelta = 0.0;
            CallServer (DT_PATTERN, DF_END_POSITION, {}, Real (figures.end + delta), {});
            repaint();
        }
        else if (! IsNearlyEqual (moveDelta, 0.0) || GetTrackDelta() != 0)
        {
            // The deltas are copied and cleared before the server is called. GetPatternBounds adds
            // them to selected patterns, so a paint after the model has changed would otherwise
            // show the move twice.
            const double move = moveDelta;
            const int rows = GetTrackDelta();
            moveDelta = 0.0;
            dragRows = 0;
            CallServer (DT_TRACK, DF_SELECT, Int (row), Flag (true), {});
            if (copyDrag)
            {
                CallServer (DT_PATTERN, DF_DRAGGING_COPY);
                CallServer (DT_PATTERN, DF_DRAGGING_PASTE, Real (move), Int (rows), {});
            }
            else
            {
                CallServer (DT_PATTERN, DF_POSITION_XY, Real (move), Int (rows), {});
            }
        }
        else if (! pressIsMulti)
        {
            CallServer (DT_PATTERN, DF_SELECT, Int (hitIndex), Flag (true), Flag (true));
        }
        // Also closes a fade drag, whose values were sent step by step and which has no pending
        // delta at release.
        CallServer (DT_TRACK, DF_COMMIT_CHANGE);
    }
    else
    {
        // The split beat is taken afresh from the release point, snapped to the nearest grid
        // position, rather than from the pixel of the drawn line.
        CallServer (DT_PATTERN, DF_SPLIT, {}, Real (BeatAt (e.x, false, true, true)), {});
        CallServer (DT_SONG, DF_SELECT_MODE, Flag (true), {}, {});
        splitLineX = 0;
        UpdateCursor (e);
        repaint();
        CallServer (DT_TRACK, DF_COMMIT_CHANGE);
    }
    if (hitIndex < 0)
        CallServer (DT_TRACK, DF_COMMIT_CHANGE);

    moveDelta = startDelta = endDelta = 0.0;
    dragRows = 0;
    lasso = {};
    lassoActive = false;
    repaint();
}
