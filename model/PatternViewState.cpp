// How a pattern's editors show it: the beat and pitch windows, zoom and grid settings.

#include "model/PatternData.h"

#include "app/GridHelpers.h"
#include "app/NumericHelpers.h"
#include "model/TrackData.h"
#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
// With lo above hi the result is lo, so inverted bounds still give a defined value, where
// juce::jlimit expects them in order.
double clampTo (double x, double lo, double hi) noexcept { return juce::jmax (lo, juce::jmin (x, hi)); }
} // namespace

// The stored window can lie outside the bounds, since UpdateViewportBounds changes them without
// moving it and SetEditorWidth may stretch the end past them. Clamping on read hides that from
// callers.
double PatternData::GetViewportStart() const noexcept { return clampTo (viewportStart, viewportLowerBound, viewportUpperBound); }
double PatternData::GetViewportEnd() const noexcept { return clampTo (viewportEnd, viewportLowerBound, viewportUpperBound); }

void PatternData::SetViewportStart (double x)
{
    if (! std::isfinite (x) || x == viewportStart)
        return;

    if (x < 0.0 && IsAudioPatternWithPlayer())
        x = 0.0;
    viewportStart = clampTo (x, viewportLowerBound, viewportUpperBound);
}

void PatternData::SetViewportEnd (double x)
{
    if (std::isfinite (x))
        viewportEnd = clampTo (x, viewportLowerBound, viewportUpperBound);
}

// A negative bound becomes 0. Only the window's start is pushed along; the end keeps its value.
void PatternData::SetViewportLowerBound (double x)
{
    if (! std::isfinite (x))
        return;

    viewportLowerBound = juce::jmax (0.0, x);
    if (viewportStart < viewportLowerBound)
        viewportStart = viewportLowerBound;
}

void PatternData::SetViewportUpperBound (double x)
{
    if (! std::isfinite (x) || IsNearlyEqual (x, viewportUpperBound))
        return;

    viewportUpperBound = x;
    if (viewportEnd > viewportUpperBound)
        viewportEnd = viewportUpperBound;
}

// Moves the window to start at x and keeps its length. With an upper bound of 16 and a window of 4
// beats, x = 14 would end at 18, so the start falls back to 12.
void PatternData::ViewportMove (double x)
{
    if (! std::isfinite (x))
        return;

    const double length = viewportEnd - viewportStart;
    if (IsAudioPatternWithPlayer())
        x = clampTo (x, 0.0, viewportUpperBound - length);
    // A window longer than the bounds starts at the lower bound, and its end then lies past the
    // upper one.
    if (x + length > viewportUpperBound)
        x = juce::jmax (viewportLowerBound, viewportUpperBound - length);

    viewportStart = x;
    viewportEnd = x + length;
}

// The first matching case wins: the loop range, the audio length at the current tempo, or the note
// content. When none applies, the old bounds stay. The window itself isn't moved, which is why
// SetRecording resets it right after this call.
void PatternData::UpdateViewportBounds()
{
    if (auto* track = GetParentTrack(); track != nullptr && track->HasTypeFlag64())
    {
        viewportLowerBound = loopStart;
        viewportUpperBound = loopEnd;
    }
    else if (IsAudioPatternWithPlayer())
    {
        viewportLowerBound = 0.0;
        viewportUpperBound = player->GetLengthInBeats (tempo, player->IsTimeStretching());
    }
    else if (HasNotes())
    {
        viewportLowerBound = 0.0;
        // Whichever reaches further counts: with loopEnd 4, a length of 16 and loopPlayStart 2 the
        // bound is 18.
        viewportUpperBound = juce::jmax (loopEnd, GetLength() + loopPlayStart);
    }
}

void PatternData::SetStepSequencerViewportStart (double x)
{
    if (std::isfinite (x))
        stepViewportStart = clampTo (x, viewportLowerBound, viewportUpperBound);
}

void PatternData::SetStepSequencerViewportEnd (double x)
{
    if (std::isfinite (x))
        stepViewportEnd = clampTo (x, viewportLowerBound, viewportUpperBound);
}

// Multiplies the window's length by k, so k below 1 zooms in and k above 1 zooms out. Returns the
// resulting length, or the current one when the zoom is refused.
double PatternData::ZoomHorizontal (double k)
{
    const double start = viewportStart, end = viewportEnd;
    const double length = end - start;
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (! (k > 0.0) || ! std::isfinite (k))
        return length;

    if (k > 1.0 && length >= 7200.0)
        return length;
    if (k < 1.0 && length < 0.125)
        return 0.125;

    // The anchor keeps its relative place in the window. For window 4..12, focusBeat 6 and k = 0.5
    // the result is 5..9, with the focus still a quarter of the way in. A focus outside the window
    // gives way to the centre.
    const double a = (focusBeat >= start && focusBeat <= end) ? focusBeat : start + length * 0.5;

    const double newStart = clampTo (a - (a - start) * k, viewportLowerBound, viewportUpperBound);
    double newEnd = a + (end - a) * k;
    // A MIDI pattern may zoom out past its content, so the bound grows first; after the clamp
    // below, newEnd could no longer exceed it.
    if (patternType == midiPattern && newEnd > viewportUpperBound)
        SetViewportUpperBound (newEnd);
    newEnd = clampTo (newEnd, viewportLowerBound, viewportUpperBound);

    // Clamping can collapse the window to nothing; the old one is then kept.
    if (! (newStart < newEnd))
        return length;

    viewportStart = newStart;
    viewportEnd = newEnd;
    return newEnd - newStart;
}

void PatternData::SetEditorWidth (int pixels)
{
    const int width = juce::jmax (100, pixels);
    if (width == editorWidth)
        return;

    // Keeps the beats per pixel constant: 8 beats on 800 pixels become 10 beats on 1000. The first
    // call has no earlier width to scale from and just stores the new one.
    const double length = viewportEnd - viewportStart;
    if (editorWidth > 0 && length > 0.0 && ! IsDrumPattern())
        viewportEnd = viewportStart + length * width / editorWidth;

    editorWidth = width;
}

//==============================================================================
int PatternData::stepToEnabledRow (int row, int direction, int lowest, int highest) const noexcept
{
    // The first allowed row from row in the direction, within lowest..highest; -1 when none.
    for (int r = row; r >= lowest && r <= highest; r += direction)
        if (IsRowEnabled (r))
            return r;
    // Also reached when lowest is above highest, because the loop then never runs.
    return -1;
}

void PatternData::SetLowNote (int n)
{
    if (n == lowNote)
        return;

    // The search for an allowed row continues in the direction of the change. Under scale lock, a
    // step of one onto a disallowed row thus goes on to the next allowed one instead of returning
    // to where it began.
    const int direction = n > lowNote ? 1 : -1;
    const int row = stepToEnabledRow (juce::jlimit (lowNoteBound, juce::jmax (lowNoteBound, highNoteBound), n),
                                      direction, lowNoteBound, highNoteBound);
    // With no allowed row on that side, the low note stays where it was.
    if (row >= 0)
        lowNote = row;
    CountVisibleRows();
}

void PatternData::SetHighNote (int n)
{
    if (n == highNote)
        return;

    highNote = juce::jlimit (lowNoteBound, juce::jmax (lowNoteBound, highNoteBound), n);
    CountVisibleRows();
}

// The two bounds are limited to the MIDI range but not ordered against each other, so code that
// passes them to jlimit first raises the upper one to at least the lower. The visible window isn't
// moved here.
void PatternData::SetLowNoteBound (int n) { lowNoteBound = juce::jlimit (0, 127, n); }
void PatternData::SetHighNoteBound (int n) { highNoteBound = juce::jlimit (0, 127, n); }

// Must run after each change of lowNote or highNote, since row heights and scale-locked moves use
// the stored visibleRows.
int PatternData::CountVisibleRows()
{
    // Both ends are included: 48..59 is 12 rows.
    int rows = highNote - lowNote + 1;
    if (IsScaleLockActive())
    {
        rows = 0;
        for (int r = lowNote; r <= highNote; ++r)
            if (IsRowEnabled (r))
                ++rows;
    }

    // Zoom and height divide by the row count: a window without allowed rows still shows one.
    visibleRows = juce::jmax (1, rows);
    return visibleRows;
}

// Signed distance from a to b in allowed rows, leaving out a and including b. If only 60, 62 and
// 64 are allowed, 60 to 64 gives 2 and 64 to 60 gives -2. Equal rows give 0.
int PatternData::CountEnabledRows (int a, int b) const noexcept
{
    if (! IsScaleLockActive())
        return b - a;

    int count = 0;
    // Going down, r - 1 shifts the range to b..a-1, so the starting row is left out in both
    // directions.
    for (int r = juce::jmin (a, b) + 1; r <= juce::jmax (a, b); ++r)
        if (IsRowEnabled (a < b ? r : r - 1))
            ++count;
    return a < b ? count : -count;
}

// The counterpart of CountEnabledRows: turns a number of allowed rows into a semitone offset. From
// row 60 with 62 and 64 allowed, n = 2 gives 4.
int PatternData::OffsetByEnabledRows (int row, int n) const noexcept
{
    if (! IsScaleLockActive())
        return n;

    const int direction = n < 0 ? -1 : 1;
    int offset = 0, passed = 0;
    // The step limit ends the search when fewer than the requested rows are allowed; otherwise the
    // loop could run forever.
    for (int steps = 0; passed < std::abs (n) && steps < 127; ++steps)
    {
        offset += direction;
        if (IsRowEnabled (row + offset))
            ++passed;
    }
    return offset;
}

int PatternData::FindNearestEnabledRow (int row, bool upward) const noexcept
{
    if (! IsScaleLockActive())
        return row;

    // Drum patterns reverse the direction, so upward means towards lower note numbers there.
    const int direction = (upward != IsDrumPattern()) ? 1 : -1;
    int r = row;
    while (! IsRowEnabled (r) && r >= 1 && r <= 126)
        r += direction;
    // The search stops at 0 or 127; if that row isn't allowed either, the row passed in is
    // returned unchanged.
    return IsRowEnabled (r) ? r : row;
}

void PatternData::MoveNoteWindow (int top)
{
    if (top == highNote)
        return;

    if (IsScaleLockActive())
    {
        highNote = juce::jmin (127, FindNearestEnabledRow (top, top < highNote));
        lowNote = highNote + OffsetByEnabledRows (highNote, -visibleRows);
        if (lowNote < 0)
        {
            lowNote = 0;
            highNote = OffsetByEnabledRows (0, visibleRows);
        }
    }
    else
    {
        // The span is kept and the window stays within 0..127, regardless of the note bounds. With
        // a span of 11, top = 5 gives 0..11.
        const int span = highNote - lowNote;
        highNote = juce::jlimit (juce::jmin (span, 127), 127, top);
        lowNote = highNote - span;
    }

    CountVisibleRows();
    NotifyGui (DT_PATTERN, DF_VIEWPORT_NOTE_LOW);
}

// Linking narrows both the bounds and the window to the kit's sounds: base note 36 with 16 sounds
// gives 36..51, and an empty kit shows just the base row. Unlinking opens the bounds but leaves
// the window alone.
void PatternData::SetDrumKitLink (bool on)
{
    drumKitLink = on;
    if (on)
    {
        const int n = drumSoundCount();
        lowNoteBound = lowNote = juce::jlimit (0, 127, drumBaseNote);
        highNoteBound = highNote = juce::jlimit (0, 127, n < 1 ? drumBaseNote : drumBaseNote + n - 1);
    }
    else
    {
        lowNoteBound = 0;
        highNoteBound = 127;
    }
    CountVisibleRows();
}

//==============================================================================
void PatternData::SetEditorHeight (int pixels)
{
    if (pixels == editorHeight)
        return;

    largestRowHeight = WindowScheme::GetCurrentMetrics().pianoRollLargestRowHeight;
    smallestRowHeight = largestRowHeight / 4;

    // Growing stores the new height before the row height is computed, so rows get taller up to
    // their limit. Shrinking computes it from the old height, so rows keep their size and fewer
    // fit: 20 rows on 400 pixels become 15 on 300.
    if (pixels > editorHeight)
        editorHeight = juce::jmax (100, pixels);

    const double rowHeight = juce::jlimit ((double) smallestRowHeight, (double) largestRowHeight,
                                           (double) editorHeight / juce::jmax (1, visibleRows));
    editorHeight = juce::jmax (100, pixels);

    if (! IsDrumPattern() && rowHeight > 0.0)
    {
        // From the high note down, over allowed rows, until the rows fill the height.
        double filled = 0.0;
        int row = highNote;
        for (int r = highNote; r >= lowNoteBound; --r)
        {
            if (! IsRowEnabled (r))
                continue;
            row = r;
            filled += rowHeight;
            // Rounding absorbs small floating-point errors in the sum, which could otherwise add
            // one row too many.
            if (std::lround (filled) >= editorHeight)
                break;
        }
        lowNote = row;
    }

    CountVisibleRows();
}

void PatternData::ZoomInVertical()
{
    const long rowHeight = std::lround ((double) editorHeight / juce::jmax (1, visibleRows));
    if (rowHeight > largestRowHeight || visibleRows <= 3)
        return;

    // Each edge moves inward by one allowed row. Both are found before either is stored, so the
    // window shrinks on both sides or not at all.
    const int low = stepToEnabledRow (lowNote + 1, 1, lowNoteBound, highNoteBound);
    const int high = stepToEnabledRow (highNote - 1, -1, lowNoteBound, highNoteBound);
    if (low >= 0 && high >= 0 && low < high)
    {
        lowNote = low;
        highNote = high;
    }
    CountVisibleRows();
}

void PatternData::ZoomOutVertical()
{
    const long rowHeight = std::lround ((double) editorHeight / juce::jmax (1, visibleRows));
    if (rowHeight < smallestRowHeight)
        return;

    const int low = stepToEnabledRow (lowNote - 1, -1, lowNoteBound, highNoteBound);
    const int high = stepToEnabledRow (highNote + 1, 1, lowNoteBound, highNoteBound);
    // Unlike zooming in, each edge moves on its own: when one has reached its bound, the other can
    // still widen the window.
    if (low >= 0)
        lowNote = low;
    if (high >= 0)
        highNote = high;
    CountVisibleRows();
}

void PatternData::ZoomVertical (double k)
{
    // A non-finite factor has no usable conversion to int below.
    if (! std::isfinite (k))
        return;

    int c = (int) std::lround ((highNote - lowNote) * k * 0.5);
    if (k > 1.0)
        c = -c;

    const int top = juce::jmax (lowNoteBound, highNoteBound);
    lowNote = juce::jlimit (lowNoteBound, top, lowNote + c);
    highNote = juce::jlimit (lowNoteBound, top, highNote - c);
    CountVisibleRows();
}

// Needs existing note rows; SetRecording checks HasNotes() first. Without any time extent in the
// notes the view stays as it is.
void PatternData::ZoomToFitNotes (bool withTime)
{
    const auto bounds = notes->GetNoteBounds();
    if (! (bounds.end > bounds.start))
        return;

    if (withTime)
    {
        // A tenth of the span is added on each side: notes over 4..14 show as 3..15, within the
        // bounds.
        const double span = bounds.end - bounds.start;
        viewportStart = juce::jmax (viewportLowerBound, bounds.start - 0.1 * span);
        viewportEnd = juce::jmin (viewportUpperBound, bounds.end + 0.1 * span);
    }

    int low = bounds.lowRow, high = bounds.highRow;
    if (high - low <= 11)
    {
        // Widens a small pitch range to about an octave around its centre: 60..64 gives extend = 4
        // and so 56..68. The two-row margin below then makes it 54..70.
        const int extend = (low - high + 12) / 2;
        low -= extend;
        high += extend;
    }

    const int top = juce::jmax (lowNoteBound, highNoteBound);
    low = juce::jlimit (lowNoteBound, top, low - 2);
    high = juce::jlimit (lowNoteBound, top, high + 2);

    // Each edge looks for an allowed row in the direction it is moving, judged against the old
    // window, with drum patterns reversed.
    lowNote = FindNearestEnabledRow (low, ! (low < lowNote));
    highNote = FindNearestEnabledRow (high, ! (high < highNote));
    CountVisibleRows();
}

//==============================================================================
void PatternData::SetDefaultNoteSize (double x) noexcept
{
    // Must stay positive: addRecordedNote gives this length to recorded notes that have none.
    if (x > 0.0 && std::isfinite (x))
        defaultNoteSize = x;
}

void PatternData::SetGridSize (double x) noexcept
{
    if (x > 0.0 && std::isfinite (x))
        gridSize = x;
}

double PatternData::GetBarLength() const noexcept
{
    return GetBarLengthInBeats (timeSignatureNumerator, timeSignatureDenominator);
}

void PatternData::SetShowCurveEditor (bool on)
{
    if (on == showCurveEditor)
        return;

    showCurveEditor = on;
    // Hiding the editor also resets the automation's selected child; showing it leaves the
    // selection alone.
    if (! on)
        automation->SetSelectedChild (-1);
}
