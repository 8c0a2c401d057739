/*
 * Draws the selected automation curve over its view and turns mouse and touch gestures into server
 * calls on the curve's points. Painting rasterizes the curve, and FindPointAt searches that same
 * raster, so a press is judged against what was last drawn. mouseDown picks a point or a mode,
 * mouseDrag updates the preview or the line being drawn, and mouseUp sends the result and resets
 * the gesture. UpdateGui decides from server notifications whether the editor shows. Horizontal
 * positions are kept in beats and become pixels through the owner's viewport.
 */
#include "views/song/AutomationCurveEditor.h"

#include "app/DrawingHelpers.h"
#include "app/NumericHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/ServerGridHelpers.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/TrackData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

#include <cmath>

AutomationCurveEditor::AutomationCurveEditor (int type)
{
    SetCurveType (type);
    margin = GetDrawingMetrics().border;
    setOpaque (false);
    // The shell's background drawing of the other curves goes through the same raster.
    RegisterAutomationCurveDrawing();
}

// Here the owner kind is the one whose viewport and grid snap apply, so drum sound curves use the
// pattern and rack curves the song. An unlisted type keeps the previous kinds.
void AutomationCurveEditor::SetCurveType (int type)
{
    curveType = type;
    switch (type)
    {
        case DT_PATTERN_AUTOMATION_CURVE: ownerKind = DT_PATTERN; pointType = DT_PATTERN_AUTOMATION_POINT; break;
        case DT_DRUM_SOUND_AUTOMATION_CURVE: ownerKind = DT_PATTERN; pointType = DT_DRUM_SOUND_AUTOMATION_POINT; break;
        case DT_RACK_AUTOMATION_CURVE: ownerKind = DT_SONG; pointType = DT_RACK_AUTOMATION_POINT; break;
        default: break;
    }
}

void AutomationCurveEditor::SetTrackIndex (int index)
{
    if (index != trackIndex)
        trackIndex = index;
}

// Takes a fraction measured from the top, the reverse of what YToValue returns, so a curve value v
// has to be passed as 1 - v. With height 120 and margin 10, 0.25 gives y = 35, and YToValue (35)
// gives 0.75.
int AutomationCurveEditor::ValueToY (double p) const
{
    return margin + juce::roundToInt ((getHeight() - 2 * margin) * p);
}

// Returns 1 at the top margin and 0 at the bottom one. Positions outside are clamped, so a drag
// beyond the editor stays within 0 to 1, and a height with no room between the margins gives 0.
double AutomationCurveEditor::YToValue (int y) const
{
    const int span = getHeight() - 2 * margin;
    if (span <= 0)
        return 0.0;
    const int clamped = juce::jlimit (margin, getHeight() - margin, y);
    return 1.0 - (double) (clamped - margin) / (double) span;
}

// Sets index to -1 and returns null when the owner, its set or a selection is missing. Rack curves
// come from this editor's own track, not from the selected one.
AutomationCurveData* AutomationCurveEditor::FindSelectedCurve (int& index) const
{
    index = -1;
    AutomationSetData* set = nullptr;
    switch (curveType)
    {
        case DT_PATTERN_AUTOMATION_CURVE:
            if (auto* pattern = GetPattern (-1))
                set = pattern->GetAutomationSet();
            break;
        case DT_RACK_AUTOMATION_CURVE:
            if (auto* track = GetTrack (trackIndex))
                if (auto* rack = track->GetOutputRack())
                    set = rack->GetAutomationSet();
            break;
        case DT_DRUM_SOUND_AUTOMATION_CURVE:
            // The selected drum sound's set, as the server finds it.
            index = CallServerDirect (curveType, DF_SELECT).GetInt();
            return index >= 0 ? GetCurrentDrumSoundAutomationCurve() : nullptr;
        default:
            break;
    }
    if (set == nullptr)
        return nullptr;
    index = set->GetSelectedChildIndex();
    return index >= 0 ? set->GetCurve (index) : nullptr;
}

//==============================================================================
void AutomationCurveEditor::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // An undo may change the curve without any of the notifications listed below, so it repaints
    // at once and leaves visibility alone.
    if (n.target == DT_GLOBAL && n.function == DF_UNDO)
    {
        repaint();
        return;
    }
    static const int targets[] = { DT_SONG, DT_TRACK, DT_PATTERN, DT_PATTERN_AUTOMATION_POINT, DT_RACK_AUTOMATION_POINT,
                                   DT_PATTERN_AUTOMATION_CURVE, DT_RACK_AUTOMATION_CURVE, DT_CLIP_PATTERN,
                                   DT_DRUM_SOUND_AUTOMATION_CURVE, DT_DRUM_SOUND_AUTOMATION_POINT };
    static const int functions[] = { DF_ADD, DF_REMOVE, DF_SELECT, DF_SHOW_PATTERN_EDITOR, DF_RECORD, DF_SHOW_TRACKS,
                                     DF_SHOW_CURVE_EDITOR };
    // Target and function are tested separately, so any listed target combined with any listed
    // function passes.
    if (std::find (std::begin (targets), std::end (targets), n.target) == std::end (targets)
        || std::find (std::begin (functions), std::end (functions), n.function) == std::end (functions))
        return;

    // The pattern editors share one editor between pattern and drum-sound curves.
    if ((curveType == DT_PATTERN_AUTOMATION_CURVE && n.target == DT_DRUM_SOUND_AUTOMATION_CURVE)
        || (curveType == DT_DRUM_SOUND_AUTOMATION_CURVE && n.target == DT_PATTERN_AUTOMATION_CURVE))
        SetCurveType (n.target);

    // Asked after the possible change of type above, so the answer belongs to the curve type now
    // being edited.
    if (! CallServerDirect (curveType, DF_SHOW_CURVE_EDITOR).GetBool())
    {
        setVisible (false);
        return;
    }
    bool visible = CallServerDirect (curveType, DF_SELECT).GetInt() >= 0;
    // Each track can have its own rack curve editor, and the selected curve shows only in the one
    // whose track is selected.
    if (visible && curveType == DT_RACK_AUTOMATION_CURVE)
        visible = CallServerDirect (DT_TRACK, DF_SELECT).GetInt() == trackIndex;
    setVisible (visible);
    // The argument false raises the editor without taking the keyboard focus.
    toFront (false);
    repaint();
}

//==============================================================================
void AutomationCurveEditor::paint (juce::Graphics& g)
{
    const double start = CallServerDirect (ownerKind, DF_VIEWPORT_START).GetDouble();
    const double end = CallServerDirect (ownerKind, DF_VIEWPORT_END).GetDouble();
    // Written as a negation so that a NaN range is turned away along with an empty or reversed
    // one, before it is used as a divisor.
    if (! (end - start > 0.0))
        return;
    // A view from beat 4 to 12 in a width of 800 gives 100 pixels per beat, so beat 6 is drawn at
    // x = 200.
    const double pixelsPerBeat = getWidth() / (end - start);
    const auto& roles = GetDrawingPalette().GetRoles();

    int referenceFunction = 0;
    int index = -1;
    if (auto* curve = FindSelectedCurve (index))
    {
        // The raster is rebuilt under the lock that FindPointAt takes to read it. The drag offset
        // affects the drawing alone, so points being moved are previewed while the model stays as
        // it is.
        const juce::ScopedLock sl (lock);
        RasterizeAutomationCurve (*curve, pixelsPerBeat, start, getLocalBounds(), raster);
        painted = true;
        DrawAutomationCurveRaster (g, index, raster, getLocalBounds(), true, dragOffset);
        referenceFunction = curve->GetFunction();
    }

    // A reference line is drawn for gain, pan, solo and mute. Without a selected curve the
    // function stays 0 and matches none of them.
    g.setColour (roles.lightGrey);
    if (referenceFunction == DF_POST_GAIN || referenceFunction == DF_PRE_GAIN)
    {
        // Unity gain on the gain scale.
        const int y = (int) ((1.0 - GainToPosition (1.0, 0.8, -50.0)) * getHeight());
        g.drawHorizontalLine (y, 0.0f, (float) getWidth());
    }
    else if (referenceFunction == DF_PAN_LOGARITHMIC || referenceFunction == DF_SOLO || referenceFunction == DF_MUTE)
        g.drawHorizontalLine ((int) (getHeight() / 2.0), 0.0f, (float) getWidth());

    if (mode == Mode::rangeSelect)
    {
        // The range is held in beats, so its start stays on the same beat if the view scrolls
        // during the drag.
        int x1 = juce::roundToInt ((rangeStart - start) * pixelsPerBeat);
        int x2 = juce::roundToInt ((rangeEnd - start) * pixelsPerBeat);
        if (x1 != x2)
        {
            // A drag to the left puts the end before the start; the swap keeps the width positive.
            if (x2 < x1)
                std::swap (x1, x2);
            g.setColour (roles.highlight.withMultipliedAlpha (0.4f));
            g.fillRect (x1, 0, x2 - x1, getHeight());
        }
    }

    if (auto* curve = GetAutomationCurve (curveType))
    {
        const auto origin = curve->GetDragOrigin(), position = curve->GetDragPosition();
        // The line being drawn shows once it has some width in beats. Its heights are curve values
        // with 1 at the top, hence the 1 - y for ValueToY.
        if (! IsNearlyEqual (origin.x, position.x))
        {
            g.setColour (roles.accent.contrasting (1.0f).withAlpha (0.5f));
            g.drawLine ((float) ((origin.x - start) * pixelsPerBeat), (float) ValueToY (1.0 - origin.y),
                        (float) ((position.x - start) * pixelsPerBeat), (float) ValueToY (1.0 - position.y), 3.0f);
        }
    }
}

// Returns the index of the point near the position, or -1, also before the first paint. Selected
// points are searched first and win even over a nearer unselected one: with a radius of 8, a
// selected point 6 away beats another 1 away.
int AutomationCurveEditor::FindPointAt (int x, int y) const
{
    const juce::ScopedLock sl (lock);
    if (! painted)
        return -1;
    const int fullRadius = GetDrawingMetrics().extraRowHeight / 2;
    const auto distance = [x, y] (int px, int py) { return std::sqrt ((double) (x - px) * (x - px) + (double) (y - py) * (y - py)); };

    double radius = fullRadius;
    int found = -1;
    for (const auto& s : raster.GetSelectedPoints())
    {
        const double d = distance (s.x, s.y);
        // The radius shrinks to each hit, so the nearest point remains; of two equally near, the
        // later one wins.
        if (d <= radius)
        {
            radius = d;
            found = s.pointIndex;
        }
    }
    if (found >= 0)
        return found;

    radius = fullRadius;
    RasterColumn c;
    for (int column = juce::roundToInt ((double) x - fullRadius); column < juce::roundToInt ((double) x + fullRadius); ++column)
    {
        // A column that the raster does not supply or that holds no point is passed over.
        if (! raster.GetColumn (column, c) || ! c.hasPoint)
            continue;
        const int cx = column * raster.GetColumnWidth();
        const double d1 = distance (cx, c.firstY);
        if (d1 <= radius)
        {
            radius = d1;
            found = c.firstPointIndex;
        }
        // A column offers its first and last point. At equal heights the distances are equal too,
        // and the <= below would hand the hit to the last point, so the second test is skipped.
        if (c.lastY != c.firstY)
        {
            const double d2 = distance (cx, c.lastY);
            if (d2 <= radius)
            {
                radius = d2;
                found = c.lastPointIndex;
            }
        }
    }
    return found;
}

//==============================================================================
double AutomationCurveEditor::BeatAt (int x) const
{
    // Uses the viewport stored by ReadView, which must have run before. With a view from 4 to 12
    // and a width of 800, x = 200 gives beat 6. A zero width gives the start of the view instead
    // of a division by zero.
    return getWidth() > 0 ? viewStart + x * (viewEnd - viewStart) / getWidth() : viewStart;
}

double AutomationCurveEditor::SnappedBeatAt (int x) const
{
    // The snap setting is asked at each call, so a change during a drag takes effect at once.
    const bool snap = CallServerDirect (ownerKind, DF_SNAP_TO_GRID).GetBool();
    return DragBeatValue (ownerKind, -1, x, getWidth(), false, nullptr, snap, true, false);
}

void AutomationCurveEditor::ReadView()
{
    viewStart = CallServerDirect (ownerKind, DF_VIEWPORT_START).GetDouble();
    viewEnd = CallServerDirect (ownerKind, DF_VIEWPORT_END).GetDouble();
}

// Ends the gesture without sending anything. The picked point is kept, since the next press that
// is not a touch sets it again.
void AutomationCurveEditor::EndGesture()
{
    rangeStart = rangeEnd = 0.0;
    mode = Mode::idle;
    dragOffset = {};
    repaint();
}

void AutomationCurveEditor::mouseDown (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A press handled as a touch ends here, so it neither picks a point nor moves the focus.
    if (TouchDown (e, ownerKind))
    {
        mode = Mode::idle;
        repaint();
        return;
    }
    CallServer (pointType, DF_FOCUS);
    pickedPoint = FindPointAt (e.x, e.y);
    mode = Mode::idle;
    dragOffset = {};
    // Must come before BeatAt, which would otherwise work with the viewport of an earlier gesture.
    ReadView();
    rangeStart = rangeEnd = BeatAt (e.x);

    // A double click or paint click starts a line on empty ground and removes a point it hits.
    // With shift held, the line starts as a curve.
    if (IsDoubleClick (e, lastClick) || IsPaintClick (e))
    {
        CallServer (pointType, DF_DESELECT_ALL);
        if (pickedPoint < 0)
        {
            const double beat = SnappedBeatAt (e.x);
            const double value = YToValue (e.y);
            CallServer (pointType, e.mods.isShiftDown() ? DF_CURVE_START : DF_LINE_START, ServerValue::FromDouble (beat),
                        ServerValue::FromDouble (value));
            mode = Mode::drawLine;
        }
        else
        {
            CallServer (pointType, DF_REMOVE, ServerValue::FromInt (pickedPoint));
            // The removed point's index now names another point, which the release must not pick.
            pickedPoint = -1;
            mode = Mode::idle;
        }
        repaint();
    }
    else if (IsLeftClick (e))
    {
        // A press on empty ground starts a range. A press on a point stays idle, because only a
        // drag or the release tells a move from a click; whether the point was selected is noted
        // now, before either changes it.
        if (pickedPoint < 0)
            mode = Mode::rangeSelect;
        else
            pickedWasSelected = CallServerDirect (pointType, DF_IS_SELECTED, ServerValue::FromInt (pickedPoint)).GetBool();
    }
}

void AutomationCurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Once the drag is handled as a touch, the mouse gesture is dropped and the parent repainted
    // along with the editor.
    if (TouchDragged (e, getWidth()))
    {
        EndGesture();
        if (auto* parent = getParentComponent())
            parent->repaint();
        return;
    }
    if (mode == Mode::idle && pickedPoint >= 0)
    {
        // Dragging an unselected point drops the other selection first, while dragging a selected
        // one keeps the group. A multi-select click keeps it in both cases.
        if (! pickedWasSelected && ! IsMultiSelectClick (e))
            CallServer (pointType, DF_DESELECT_ALL);
        CallServer (pointType, DF_SELECT, ServerValue::FromInt (pickedPoint), ServerValue::FromBool (true));
        mode = Mode::movePoints;
        return;
    }
    switch (mode)
    {
        case Mode::rangeSelect:
            // Read again at each step because the view may have scrolled since the press.
            ReadView();
            rangeEnd = BeatAt (e.x);
            break;
        case Mode::movePoints:
            // An offset in pixels for the preview; the move itself is sent on release.
            dragOffset = { e.getDistanceFromDragStartX(), e.getDistanceFromDragStartY() };
            break;
        case Mode::drawLine:
            CallServer (pointType, DF_LINE_DRAG, ServerValue::FromDouble (SnappedBeatAt (e.x)), ServerValue::FromDouble (YToValue (e.y)));
            break;
        case Mode::idle:
            return;
    }
    repaint();
}

void AutomationCurveEditor::mouseUp (const juce::MouseEvent& e)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (TouchUp())
    {
        // A curve selection is among the notifications UpdateGui acts on, so the editor's
        // visibility is worked out afresh.
        NotifyGui (curveType, DF_SELECT);
        EndGesture();
        return;
    }
    const bool multi = IsMultiSelectClick (e);
    switch (mode)
    {
        case Mode::idle:
            if (! multi)
                CallServer (pointType, DF_DESELECT_ALL);
            // A plain click selects the point. A multi-select click toggles it: a point selected
            // at the press gets false, another gets true.
            if (pickedPoint >= 0)
                CallServer (pointType, DF_SELECT, ServerValue::FromInt (pickedPoint), ServerValue::FromBool (! (multi && pickedWasSelected)));
            CallServer (curveType, DF_COMMIT_CHANGE);
            break;
        case Mode::rangeSelect:
            if (! multi)
                CallServer (pointType, DF_DESELECT_ALL);
            // A click on empty ground without a drag arrives here too, with equal start and end,
            // after clearing the selection unless it was a multi-select click.
            CallServer (pointType, DF_LASSO_START, ServerValue::FromDouble (rangeStart));
            CallServer (pointType, DF_LASSO_END, ServerValue::FromDouble (rangeEnd));
            break;
        case Mode::movePoints:
        {
            // The snap argument that SnappedBeatAt fills from the grid setting is false here. The
            // beat is then held at 0 or above, so points cannot be dragged to a negative position.
            const double beat = DragBeatValue (ownerKind, -1, e.x, getWidth(), false, nullptr, false, true, false);
            CallServer (pointType, DF_POSITION_XY, {}, ServerValue::FromDouble (juce::jmax (0.0, beat)),
                        ServerValue::FromDouble (YToValue (e.y)));
            break;
        }
        case Mode::drawLine:
            // The line is completed only if the release lies farther sideways from the press than
            // the threshold, in either direction. With a threshold of 4, a distance of 4 sends
            // nothing and 5 does.
            if (pickedPoint < 0 && std::abs (e.getDistanceFromDragStartX()) > GetDrawingMetrics().dragThreshold)
                CallServer (pointType, DF_LINE_END, ServerValue::FromDouble (SnappedBeatAt (e.x)),
                            ServerValue::FromDouble (YToValue (e.y)));
            break;
    }
    // Comes last because it clears the range that the lasso calls above still read.
    EndGesture();
}
