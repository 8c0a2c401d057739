/*
 * Reads an object's viewport, grid and time signature from the command server, through Ask, and
 * sends changes back through CallServer. Beats per pixel links the parts: it comes from the
 * viewport span and a width, ComputeGridSizeForZoom turns it into a grid, and DragBeatValue can
 * snap to that grid. The drag functions take the position at the start of the drag and the whole
 * distance since then, so repeated calls do not add up.
 */
#include "app/ServerGridHelpers.h"

#include "app/DrawingHelpers.h"
#include "app/GridHelpers.h"
#include "app/NumericHelpers.h"
#include "app/SchemeMetrics.h"
#include "model/PatternData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

namespace
{
ServerValue Ask (int kind, int function, ServerValue a1 = {}) { return CallServerDirect (kind, function, a1); }

double Clamp (int kind, double value)
{
    const double lower = Ask (kind, DF_VIEWPORT_LOWER_BOUND).GetDouble(), upper = Ask (kind, DF_VIEWPORT_UPPER_BOUND).GetDouble();
    return upper >= lower ? juce::jlimit (lower, upper, value) : value;
}

// The power of base just below x: base^trunc(log x) for a positive logarithm, else one lower.
double PowerBelow (double base, double x)
{
    // With base 2, 6 has the logarithm 2.58 and gives 4; 0.3 has -1.74 and gives 0.25; 1 has 0 and
    // gives 0.5. The base must be above 1 and x above 0.
    const double l = std::log (x) / std::log (base);
    const double k = l > 0.0 ? std::trunc (l) : std::trunc (l) - 1.0;
    return std::pow (base, k);
}
} // namespace

double GetBarLengthInBeats (int kind)
{
    return GetBarLengthInBeats (Ask (kind, DF_TIME_SIGNATURE_NUMERATOR).GetInt(), Ask (kind, DF_TIME_SIGNATURE_DENOMINATOR).GetInt());
}

double GetBeatsPerPixel (int kind, int width)
{
    if (width <= 0)
        return 0.0;
    return (Ask (kind, DF_VIEWPORT_END).GetDouble() - Ask (kind, DF_VIEWPORT_START).GetDouble()) / width;
}

double ComputeGridSizeForZoom (double bpp, double preferred, int base, bool triplets)
{
    if (bpp <= 0.0)
        return 0.0;
    // A base of 3 stays 3, while 4, 6 and 1 become 2; a base of 1 would make PowerBelow divide by
    // log 1 = 0.
    const double b = (base % 2 != 0 && base > 1) ? (double) base : 2.0;
    const double m = b * GetDrawingMetrics().timelineGridMinimum * bpp;
    const double h = PowerBelow (b, m);

    double grid;
    // A preferred grid wins when it is coarser than h. Below one beat the power is taken again,
    // since triplets need powers of three: for m = 0.2 that is 1/9 instead of 1/8.
    if (preferred > 0.0 && preferred > h)
        grid = preferred;
    else if (h < 1.0)
        grid = PowerBelow (triplets ? 3.0 : 2.0, m);
    else
        grid = h;

    // A grid under 15 pixels is widened one step, with no second check: without triplets, 0.125 at
    // 0.01 beats per pixel is 12.5 pixels and becomes 0.25. One beat goes to the base, so to 3 for
    // a base of 3.
    if (grid / bpp >= 15.0)
        return grid;
    if (triplets && grid < 1.0)
        return 3.0 * grid;
    return grid == 1.0 ? b : 2.0 * grid;
}

double GetGridSizeForZoom (int kind, int index, double bpp, int base)
{
    if (bpp <= 0.0)
        return 0.0;
    if (kind == DT_SONG)
        return ComputeGridSizeForZoom (bpp, 0.0, base, false);
    const auto i = ServerValue::FromInt (index);
    return ComputeGridSizeForZoom (bpp, Ask (kind, DF_GRID_SIZE, i).GetDouble(), base, Ask (kind, DF_USE_TRIPLETS, i).GetBool());
}

double GetViewGridSize (int kind, int width)
{
    if (width < 1)
        return 0.0;
    const double bpp = GetBeatsPerPixel (kind, width);
    if (kind == DT_SONG)
        return ComputeGridSizeForZoom (bpp, 0.0, 2, false);
    return GetGridSizeForZoom (kind, -1, bpp, 2);
}

double DragBeatValue (int kind, int index, int pixel, int width, bool relative, double* gridOut, bool snap, bool nearest, bool stepView)
{
    const bool snapping = snap && Ask (kind, DF_SNAP_TO_GRID).GetBool();
    // The adaptive grid takes the song's numerator as its base whatever the kind, so 3 gives
    // powers of three from one beat up.
    const int numerator = Ask (DT_SONG, DF_TIME_SIGNATURE_NUMERATOR).GetInt();
    const bool steps = stepView && (kind == DT_PATTERN || kind == DT_CLIP_PATTERN);
    const double start = Ask (kind, steps ? DF_STEP_SEQUENCER_VIEWPORT_START : DF_VIEWPORT_START).GetDouble();
    const double end = Ask (kind, steps ? DF_STEP_SEQUENCER_VIEWPORT_END : DF_VIEWPORT_END).GetDouble();
    const double bpp = width > 0 ? (end - start) / width : 0.0;

    double grid;
    if (steps)
        grid = 0.25;
    else if (Ask (kind, DF_ADAPTIVE_GRID).GetBool())
        grid = GetGridSizeForZoom (kind, index, bpp, numerator);
    else
        grid = Ask (kind, DF_GRID_SIZE).GetDouble();
    if (gridOut != nullptr)
        *gridOut = grid;

    double position = pixel * bpp + (relative ? 0.0 : start);
    if (! snapping || grid <= 0.0)
        return position;
    // At 1.3 with a grid of 0.5 the rest is 0.3: nearest gives 1.5, otherwise the result is 1.0. A
    // tie such as 1.25 goes down.
    const double r = PositiveModulo (position, grid);
    if (nearest)
        return r <= grid / 2.0 ? position - r : position + (grid - r);
    return position - r;
}

int GetParentKind (int kind)
{
    switch (kind)
    {
        case DT_SONG: return DT_SET;
        case DT_TRACK: return DT_SONG;
        case DT_PATTERN: return DT_TRACK;
        case DT_NOTE: return DT_PATTERN;
        case DT_PATTERN_AUTOMATION_CURVE: return DT_PATTERN;
        case DT_SIGNAL_CHAIN: return DT_RACK;
        case DT_STREAM_PROCESSOR: return DT_SIGNAL_CHAIN;
        case DT_PLUGIN: return DT_STREAM_PROCESSOR;
        case DT_PLUGIN_PROGRAM: return DT_STREAM_PROCESSOR;
        case DT_LIVE_CONTROL: return DT_LIVE_CONTROL_SURFACE;
        default: return kind;
    }
}

void DragViewportBy (int kind, int sourceIndex, int dx, int width, double start)
{
    if (sourceIndex != 0 || width <= 0)
        return;
    const double span = Ask (kind, DF_VIEWPORT_END).GetDouble() - Ask (kind, DF_VIEWPORT_START).GetDouble();
    CallServer (kind, DF_VIEWPORT_MOVE, {}, ServerValue::FromDouble (Clamp (kind, start - dx * span / width)));
}

void DragViewport (int kind, const juce::MouseEvent& event, int width, double start)
{
    DragViewportBy (kind, event.source.getIndex(), event.getDistanceFromDragStartX(), width, start);
}

void DragNoteViewportBy (int kind, int sourceIndex, int dy, int height, int firstRow)
{
    if (sourceIndex != 0 || height <= 0)
        return;
    auto* pattern = GetPattern (-1);
    if (pattern == nullptr)
        return;
    const int rows = pattern->GetHighNote() - pattern->GetLowNote();
    // The cast keeps the fraction for rounding: 30 of 200 pixels over 24 rows is 3.6, so 4 rows,
    // where integer division would give 3.
    const int target = firstRow + juce::roundToInt ((double) dy * rows / height);
    // True for a target below the first row in a pattern that is not a drum pattern; a drum
    // pattern reverses the flag. An unmoved target counts as not below.
    const bool upward = (target < firstRow) == (! pattern->IsDrumPattern());
    const int row = pattern->FindNearestEnabledRow (target, upward);
    CallServer (kind, DF_VIEWPORT_NOTE_MOVE, {}, ServerValue::FromInt (row));
}

void DragNoteViewport (int kind, const juce::MouseEvent& event, int height, int firstRow)
{
    DragNoteViewportBy (kind, event.source.getIndex(), event.getDistanceFromDragStartY(), height, firstRow);
}

void ZoomViewportAt (int kind, int pixel, double zoom, int width, double start, double end)
{
    if (width <= 0)
        return;
    const double span = juce::jmax (0.125, zoom * (end - start));
    const double u = (double) pixel / width;
    const double v = u * (end - start) + start;
    // Both ends are computed before either is sent. From 0 to 16, pixel 100 of 400 is beat 4; a
    // zoom of 0.5 gives 2 to 10, with beat 4 still a quarter of the way in. If Clamp cuts an end,
    // that beat shifts.
    const double newStart = Clamp (kind, v - span * u), newEnd = Clamp (kind, v + (1.0 - u) * span);
    CallServer (kind, DF_VIEWPORT_START, {}, ServerValue::FromDouble (newStart));
    CallServer (kind, DF_VIEWPORT_END, {}, ServerValue::FromDouble (newEnd));
}

int ComputeTrackHeight()
{
    const auto& m = GetDrawingMetrics();
    if (! Ask (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE).GetBool())
        return m.narrowTrackRowHeight;
    if (! Ask (DT_SONG, DF_SHOW_CLIP_VIEW).GetBool())
        return m.timelineTrackRowHeight;
    int height = m.clipTrackRowHeight;
    if (Ask (DT_TRACK, DF_HEIGHT).GetInt() == m.defaultTrackHeight)
        height += m.extraRowHeight;
    return height;
}

void ToggleClipView()
{
    if (Ask (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool())
        CallServer (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, {}, ServerValue::FromBool (false));
    // The clip view is left by switching the timeline view on, not by setting its own flag to
    // false.
    if (Ask (DT_SONG, DF_SHOW_CLIP_VIEW).GetBool())
        CallServer (DT_SONG, DF_SHOW_TIMELINE_VIEW, {}, ServerValue::FromBool (true));
    else
        CallServer (DT_SONG, DF_SHOW_CLIP_VIEW, {}, ServerValue::FromBool (true));
}
