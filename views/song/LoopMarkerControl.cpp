/*
 * Edits a loop region by turning mouse gestures into previewed values and then into server calls.
 * mouseDown loads the region and picks the part under the mouse, mouseDrag changes only the local
 * start and end, and mouseUp sends the outcome and reloads. While a button is held, neither
 * painting nor notifications may reload the region, or the preview would be lost. The beat of the
 * press outlives the gesture, because the context menu's choices use it later in
 * modalStateFinished. All values are in beats; BeatToX maps them to pixels through the server's
 * viewport.
 */
#include "views/song/LoopMarkerControl.h"

#include "app/DrawingHelpers.h"
#include "app/NumericHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/ServerGridHelpers.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/MainWindowContent.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"

namespace
{
// Half the marker handle: the grab margin outside each marker.
int GrabMargin() { return GetDrawingMetrics().baseSize / 2; }
int TriangleSize() { return juce::roundToInt (14.0 * GetDrawingMetrics().scale); }

juce::MouseCursor MakeResizeCursor (const char* image)
{
    const auto picture = GetSchemeImage (image);
    if (! picture.isValid())
        return juce::MouseCursor::LeftRightResizeCursor;
    // The hot spot is the picture's centre, so the cursor stays centred on the marker being
    // dragged.
    return juce::MouseCursor (juce::ScaledImage (picture), { picture.getWidth() / 2, picture.getHeight() / 2 });
}
}

LoopMarkerControl::LoopMarkerControl (int newDataType)
{
    TB_ASSERT_MESSAGE_THREAD;
    SetOwnerComponent (this);
    SetTarget (newDataType);
}

LoopMarkerControl::~LoopMarkerControl() = default;

void LoopMarkerControl::SetTarget (int newDataType)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The base target comes first, since LoadRegion addresses the server by dataType.
    BaseGuiControl::SetTarget (newDataType, DF_LOOP, -1);
    LoadRegion();
    resized();
    repaint();
}

double LoopMarkerControl::Read (int readFunction) const
{
    return CallServerDirect (dataType, readFunction).GetDouble();
}

void LoopMarkerControl::LoadRegion()
{
    start = Read (DF_START_REGION);
    end = Read (DF_END_REGION);
}

// Maps a beat linearly across the width: with a viewport from 4 to 20 and 800 pixels, beat 8 lands
// at 4 * 800 / 16 = 200. An empty viewport yields 0 instead of a division by zero. Beats outside
// the viewport give positions outside the component, which callers must expect.
int LoopMarkerControl::BeatToX (double beat) const
{
    const double vs = Read (DF_VIEWPORT_START), ve = Read (DF_VIEWPORT_END);
    if (! (ve > vs))
        return 0;
    return juce::roundToInt ((beat - vs) * getWidth() / (ve - vs));
}

LoopMarkerControl::DragPart LoopMarkerControl::HitTest (int x) const
{
    const int sx = BeatToX (start), ex = BeatToX (end), m = GrabMargin();
    int g = ex - sx;
    // On a narrow region each marker's inner zone shrinks to half of it, so both stay reachable.
    g = g < m ? g / 2 : m;
    // The start is tested first and so wins a tie. With markers at 100 and 106 and a margin of 10,
    // g is 3: 90 to 103 hits the start, 104 to 116 the end, and no part of the region can be
    // grabbed. With markers at 100 and 200, the region answers from 111 to 189.
    if (sx - m <= x && x <= sx + g)
        return startPart;
    if (ex - g <= x && x <= ex + m)
        return endPart;
    if (sx + g <= x && x <= ex - g)
        return regionPart;
    return noPart;
}

void LoopMarkerControl::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    dragging = false;
    // The hit test uses the stored start and end, so they must be current before it runs.
    LoadRegion();
    dragPart = HitTest (event.x);
    pressBeat = DragBeatValue (dataType, -1, event.x, getWidth(), false, nullptr, true, true, false);
    if (event.mods.isPopupMenu())
        ShowContextMenu();
}

void LoopMarkerControl::mouseDrag (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (! event.mods.isLeftButtonDown() || dragPart == noPart)
        return;
    if (! dragging)
    {
        // Up to the threshold the gesture still counts as a click, so a slightly unsteady press
        // places the play start instead of moving the loop.
        if (std::abs (event.getDistanceFromDragStartX()) <= GetDrawingMetrics().dragThreshold)
            return;
        dragging = true;
        if (dragPart == startPart)
            setMouseCursor (MakeResizeCursor ("resize_left_icon.svg"));
        else if (dragPart == endPart)
            setMouseCursor (MakeResizeCursor ("resize_right_icon.svg"));
        else
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    // Nothing is sent during a drag, so s and e remain the region from before it. The distance d
    // is also measured from the press, so each event computes the position afresh and rounding
    // errors do not add up.
    const double s = Read (DF_START_REGION), e = Read (DF_END_REGION);
    const double vs = Read (DF_VIEWPORT_START), ve = Read (DF_VIEWPORT_END);
    const double lb = Read (DF_VIEWPORT_LOWER_BOUND), ub = Read (DF_VIEWPORT_UPPER_BOUND);
    double grid = 0.0;
    const double d = DragBeatValue (dataType, -1, event.getDistanceFromDragStartX(), getWidth(), true, &grid, true, true, false);
    const bool snap = CallServerDirect (dataType, DF_SNAP_TO_GRID).GetBool();
    // With a grid of 0.5, 5.3 becomes 5.5. The check for a positive grid avoids a division by
    // zero.
    const auto snapped = [&] (double q) { return snap && grid > 0.0 ? std::round (q / grid) * grid : q; };

    double newStart = start, newEnd = end;
    // The old position is limited to the viewport and snapped, then the distance is added. With s
    // = 4.3, grid 1 and d = 2, the start moves to 6; with e = 16 and d = 14 it stops at 15, one
    // grid step before the end. The lower bound is applied last and so has the final say. The
    // inner jmax keeps the limits of jlimit in order if the viewport is reversed.
    if (dragPart == startPart)
        newStart = juce::jmax (lb, juce::jmin (e - grid, snapped (juce::jlimit (vs, juce::jmax (vs, ve), s)) + d));
    else if (dragPart == endPart)
        newEnd = juce::jmin (ub, juce::jmax (s + grid, snapped (juce::jlimit (vs, juce::jmax (vs, ve), e)) + d));
    else
    {
        // A move keeps the length and pushes the region back when it passes the upper bound: 8 to
        // 12 moved by 23 with a bound of 32 would be 31 to 35, and becomes 28 to 32.
        const double length = end - start;
        newStart = juce::jmax (lb, s + d);
        newEnd = newStart + length;
        if (newEnd > ub)
        {
            newEnd = ub;
            newStart = ub - length;
        }
    }
    if (IsNearlyEqual (newStart, start) && IsNearlyEqual (newEnd, end))
        return;
    start = newStart;
    end = newEnd;
    repaint();
}

void LoopMarkerControl::mouseUp (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    // JUCE still reports the released button as down in mouseUp, so this tells a left release from
    // a right one.
    if (event.mods.isLeftButtonDown())
    {
        const auto send = [this] (int sendFunction, double beat) {
            CallServer (dataType, sendFunction, {}, ServerValue::FromDouble (beat));
        };
        // Without a real drag the press counts as a click, wherever it landed. A region move sends
        // just the new start.
        if (! dragging)
            send (DF_PLAY_START_MARKER, pressBeat);
        else if (dragPart == startPart)
            send (DF_START_REGION, start);
        else if (dragPart == endPart)
            send (DF_END_REGION, end);
        else if (dragPart == regionPart)
            send (DF_MOVE_REGION, start);
    }
    dragging = false;
    dragPart = noPart;
    // The preview ends here: from now on the server's region is drawn, whatever it made of the
    // value sent.
    LoadRegion();
    repaint();
}

void LoopMarkerControl::DrawMarker (juce::Graphics& g, int x, juce::Colour colour, bool pointsRight) const
{
    const int b = GetDrawingMetrics().border;
    DrawVerticalGlowLine (g, x, b, getHeight() - b, colour);
    // The triangle's upright edge lies on the marker line and its tip points into the region. At
    // scale 1 the tip is 14 pixels from the line and the edge reaches 7 above and below the
    // middle.
    const float mid = getHeight() * 0.5f, half = TriangleSize() * 0.5f, tip = (float) (pointsRight ? x + TriangleSize() : x - TriangleSize());
    juce::Path triangle;
    triangle.addTriangle ((float) x, mid + half, tip, mid, (float) x, mid - half);
    g.setColour (colour);
    g.fillPath (triangle);
}

void LoopMarkerControl::paint (juce::Graphics& g)
{
    const double vs = Read (DF_VIEWPORT_START), ve = Read (DF_VIEWPORT_END);
    if (! (ve > vs))
        return;
    // During a press, start and end may hold unsent drag values that a reload would overwrite.
    if (! isMouseButtonDown())
        LoadRegion();

    const auto& roles = GetDrawingPalette().GetRoles();
    const int b = GetDrawingMetrics().border;
    const int sx = BeatToX (start), ex = BeatToX (end);
    // A region narrower than a pixel gets no fill and no markers; the play start line is drawn
    // regardless.
    if (ex - sx >= 1)
    {
        const auto colour = CallServerDirect (dataType, DF_LOOP).GetBool() ? roles.accent : roles.sliderTrack;
        g.setColour (colour.withAlpha (0.2f));
        g.fillRect (sx, b, ex - sx, getHeight() - 2 * b);
        DrawMarker (g, sx, colour, true);
        DrawMarker (g, ex, colour, false);
    }
    DrawVerticalGlowLine (g, BeatToX (Read (DF_PLAY_START_MARKER)), b, getHeight(), roles.accent);
}

void LoopMarkerControl::ShowContextMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    juce::PopupMenu menu;
    menu.addItem (juce::PopupMenu::Item (TRANS ("Loop"))
                      .setID (loopItem)
                      .setTicked (CallServer (dataType, DF_LOOP).GetBool())
                      .setImage (std::make_unique<juce::DrawableImage> (GetSchemeImage ("loop_icon.svg"))));
    menu.addSeparator();
    // Each marker is offered only where it leaves a region of positive length. For a loop from 4
    // to 8, a press at 2 offers only the start, at 10 only the end, and at 6 both.
    if (end > pressBeat)
        menu.addItem (setStartItem, TRANS ("Set Start Marker"));
    if (start < pressBeat)
        menu.addItem (setEndItem, TRANS ("Set End Marker"));
    menu.addItem (juce::PopupMenu::Item (TRANS ("Snap"))
                      .setID (snapItem)
                      .setTicked (CallServerDirect (dataType, DF_SNAP_TO_GRID).GetBool())
                      .setImage (std::make_unique<juce::DrawableImage> (GetSchemeImage ("quantize_icon.svg"))));
    menu.addSeparator();
    if (dataType == DT_PATTERN && CallServerDirect (DT_PATTERN, DF_TYPE).GetInt() == 2)
    {
        menu.addSeparator();
        menu.addItem (stretchItem, TRANS ("Stretch To Loop Points"));
    }
    AddContextMenuItems (menu);
    if (GetOptions().lesson_editor_mode.load())
    {
        menu.addItem (startLessonItem, TRANS ("Add Loop Start Lesson Step"));
        menu.addItem (endLessonItem, TRANS ("Add Loop End Lesson Step"));
    }
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (menu, this, nullptr, PopupWindow::placeAtMouse);
}

void LoopMarkerControl::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The two lesson items are handled here alone; any other result goes to the base class first,
    // which covers the items added by AddContextMenuItems.
    if (result != startLessonItem && result != endLessonItem)
        BaseGuiControl::modalStateFinished (result);
    // The beat of the original press is used, as the mouse has since moved to the menu item.
    const auto beat = ServerValue::FromDouble (pressBeat);
    switch (result)
    {
        case loopItem:
            CallServer (dataType, DF_LOOP, {}, ServerValue::FromBool (! CallServer (dataType, DF_LOOP).GetBool()));
            break;
        case setStartItem:
            CallServer (dataType, DF_START_REGION, {}, beat);
            CallServer (dataType, DF_COMMIT_CHANGE);
            break;
        case setEndItem:
            CallServer (dataType, DF_END_REGION, {}, beat);
            CallServer (dataType, DF_COMMIT_CHANGE);
            break;
        case snapItem:
            CallServer (dataType, DF_SNAP_TO_GRID, {}, ServerValue::FromBool (! CallServerDirect (dataType, DF_SNAP_TO_GRID).GetBool()));
            break;
        case stretchItem:
            CallServer (DT_PATTERN, DF_BPM, {}, ServerValue::FromBool (true));
            break;
        case startLessonItem:
        case endLessonItem:
            // The new step records which control it refers to: the data type goes in as the
            // parameter, the region function as the value.
            CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (dataType),
                        ServerValue::FromInt (result == startLessonItem ? DF_START_REGION : DF_END_REGION));
            break;
        default: break;
    }
    LoadRegion();
    repaint();
}

void LoopMarkerControl::ServerValueChanged (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // This target is not in the list below, so it is handled first. A repaint is enough, as paint
    // reloads the region when no button is held.
    if (n.target == DT_AUDIO_FILE_SOUND && n.function == DF_ADD)
    {
        repaint();
        return;
    }
    if (n.target != DT_SONG && n.target != DT_TRACK && n.target != DT_PATTERN && n.target != DT_GLOBAL
        && n.target != DT_CLIP_PATTERN)
        return;
    switch (n.function)
    {
        case DF_UNDO: case DF_LOAD: case DF_SELECT: case DF_VIEWPORT_START: case DF_START_REGION:
        case DF_END_REGION: case DF_RECORD: case DF_LOOP: case DF_ZOOM_SELECTED_NOTES_VIEWPORT:
        case DF_SHOW_TRACKS: case DF_VIEWPORT_ZOOM: case DF_VIEWPORT_MOVE: case DF_GRID_SIZE:
        case DF_CENTER_REGION: case DF_START_POSITION: case DF_END_POSITION: case DF_TIMESTRETCH:
        case DF_SHOW_CLIP_VIEW:
            // A notification arriving in the middle of a gesture still repaints, but must leave
            // the preview alone.
            if (! isMouseButtonDown())
                LoadRegion();
            resized();
            repaint();
            break;
        default: break;
    }
}

bool LoopMarkerControl::HighlightLessonStep (const LessonStepAddress& step)
{
    if (step.dataType != dataType || ! isShowing())
        return false;
    if (step.function != DF_LOOP && step.function != DF_START_REGION && step.function != DF_END_REGION)
        return false;

    LoadRegion();
    const int handle = GetDrawingMetrics().baseSize, sx = BeatToX (start), ex = BeatToX (end);
    juce::Rectangle<int> area;
    if (step.function == DF_START_REGION)
        area = { juce::jmax (0, sx - handle / 2), 0, handle, getHeight() };
    else if (step.function == DF_END_REGION)
        area = { juce::jlimit (0, juce::jmax (0, getWidth() - handle), ex - handle / 2), 0, handle, getHeight() };
    else
        area = { sx, 0, juce::jmax (0, ex - sx), getHeight() };
    const auto screen = localAreaToGlobal (area);
    if (auto* content = GetMainWindowContent())
        content->ShowLessonHighlight (screen, screen.getCentre());
    return true;
}
