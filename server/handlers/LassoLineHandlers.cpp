/*
 * Carries out two mouse gestures step by step: the lasso that selects patterns, notes or
 * automation points, and the line drawn into an automation curve. Each step is a separate server
 * call, so what lies between start, drag and end is kept in the model: a song or pattern holds a
 * LassoGesture, a curve holds its own lasso span and its drag origin and position. A start must
 * come first, since the drag and the end measure from what it stored. The target decides between
 * curve and gesture, and calls whose arguments give no point mostly just report the stored state.
 */
#include "server/handlers/LassoLineHandlers.h"

#include "model/AutomationCurveData.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/handlers/HandlerSupport.h"

#include <cmath>

// Named, not anonymous: the unity build joins the families into one file.
namespace LassoLineSteps
{
using namespace HandlerSupport;

// Tells the two storage schemes apart: for these targets the lasso is a span of beats kept on the
// curve, without rows.
bool isCurvePoint (int target) noexcept
{
    return target == DT_PATTERN_AUTOMATION_POINT || target == DT_RACK_AUTOMATION_POINT || target == DT_DRUM_SOUND_AUTOMATION_POINT;
}

// May return null for a valid target as well, when no such curve is selected, so callers must test
// the result.
AutomationCurveData* curveOf (Server& server, int target)
{
    switch (target)
    {
        case DT_PATTERN_AUTOMATION_POINT:    return server.GetPatternAutomationCurve (-1);
        case DT_RACK_AUTOMATION_POINT:       return server.GetRackAutomationCurve (-1);
        case DT_DRUM_SOUND_AUTOMATION_POINT: return server.GetDrumSoundAutomationCurve (-1);
        default:                             return nullptr;
    }
}

/** The gesture's owner for a target: the selected song for the timeline, the selected
    pattern for notes. */
LassoGesture* gestureOf (Server& server, int target, bool allowPatternTarget)
{
    if (target == DT_SONG || (allowPatternTarget && target == DT_PATTERN))
    {
        auto* song = server.GetSong (-1);
        return song != nullptr ? &song->GetLassoGesture() : nullptr;
    }
    if (target == DT_NOTE)
    {
        auto* pattern = server.GetPattern (-1);
        return pattern != nullptr ? &pattern->GetLassoGesture() : nullptr;
    }
    return nullptr;
}

/** A beat in a1 and a row in a2: the gesture's point. */
bool readPoint (const ServerValue& a1, const ServerValue& a2, double& beat, int& row) noexcept
{
    // Strict about kinds: a whole beat sent as an int is not a point. The callers then treat the
    // call as a read, which readGesture answers.
    if (! ArgIsReal (a1) || ! std::isfinite (a1.GetDouble()) || ! ArgIsInt (a2))
        return false;
    beat = a1.GetDouble();
    row = a2.GetInt();
    return true;
}

/** The read path: an empty a2 asks for the beat, a negative int for the row. */
ServerValue readGesture (const ServerValue& a2, double beat, int row)
{
    if (a2.IsEmpty())
        return ServerValue::FromDouble (beat);
    if (ArgIsInt (a2) && a2.GetInt() < 0)
        return ServerValue::FromInt (row);
    return {};
}

// Begins a lasso, or reports where the last one began when a1 and a2 give no point.
ServerValue start (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (isCurvePoint (target))
    {
        auto* curve = curveOf (server, target);
        if (curve == nullptr)
            return {};
        double x = 0.0;
        if (ReadFiniteNumber (a1, x))
        {
            // Start and end are set together, so the span begins with no width and nothing remains
            // of an earlier lasso.
            curve->SetLassoStart (x);
            curve->SetLassoEnd (x);
        }
        return ServerValue::FromDouble (curve->GetLassoStart());
    }
    auto* gesture = gestureOf (server, target, true);
    if (gesture == nullptr)
        return {};
    double beat = 0.0;
    int row = 0;
    // Anchor and corner both take the new point. Until a drag or an end moves the corner, the
    // rectangle is empty.
    if (readPoint (a1, a2, beat, row))
    {
        *gesture = { beat, row, beat, row };
        return ServerValue::FromDouble (beat);
    }
    return readGesture (a2, gesture->anchorBeat, gesture->anchorRow);
}

// Moves only the free end of the lasso; the anchor stays and no selection changes until the end
// call.
void drag (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    if (isCurvePoint (target))
    {
        double x = 0.0;
        if (auto* curve = curveOf (server, target); curve != nullptr && ReadFiniteNumber (a1, x))
        {
            curve->SetLassoEnd (x);
            NotifyViews (server, target, DF_LASSO_DRAG);
        }
        return;
    }
    // Pattern targets are not accepted here, though start and end take them as another name for
    // the timeline.
    auto* gesture = gestureOf (server, target, false);
    double beat = 0.0;
    int row = 0;
    if (gesture == nullptr || ! ReadFiniteNumber (a1, beat) || a2.IsEmpty())
        return;
    // More lenient than the start: a real row is accepted and rounded, provided it is finite and
    // fits an int.
    if (! ReadIntArg (a2, row))
        return;
    gesture->cornerBeat = beat;
    gesture->cornerRow = row;
    // A note drag is announced under the pattern target, because the pattern owns the gesture.
    NotifyViews (server, target == DT_SONG ? DT_SONG : DT_PATTERN, DF_LASSO_DRAG);
}

// Selects the points the lasso covers and adds them to those already selected, as nothing is
// deselected here. Without a finite number in a1 it only reports the stored end.
ServerValue endOnCurve (Server& server, int target, const ServerValue& a1)
{
    auto* curve = curveOf (server, target);
    if (curve == nullptr)
        return {};
    double b = 0.0;
    if (ReadFiniteNumber (a1, b))
    {
        // The span lies between a1 and the stored end, in either order. It includes its lower
        // bound but not its upper one: with 2 and 6, points at 2 and 5.5 are selected and a point
        // at 6 is not.
        const double lo = juce::jmin (b, curve->GetLassoEnd()), hi = juce::jmax (b, curve->GetLassoEnd());
        for (int i = 0; i < curve->GetNumPoints(); ++i)
            if (auto* point = curve->GetPoint (i))
            {
                const double p = point->GetPosition();
                if (lo <= p && p < hi)
                    point->SetSelected (true);
                // Each selected point becomes the current one in turn: the last ends up current.
                if (point->IsSelected())
                    curve->SetSelectedChild (i);
            }
        // Closes the span up to zero width at its end.
        curve->SetLassoStart (curve->GetLassoEnd());
    }
    return ServerValue::FromDouble (curve->GetLassoEnd());
}

// Finishes a lasso over the timeline or the notes: adjusts the old selection by a3, selects what
// lies in the rectangle and tells the views. Without a point it answers the stored corner instead.
ServerValue end (Server& server, int target, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3)
{
    if (isCurvePoint (target))
        return endOnCurve (server, target, a1);

    // Song and pattern targets both mean the timeline. A gesture found below proves that its owner
    // exists, so song or pattern can be used without another test.
    const bool timeline = target == DT_SONG || target == DT_PATTERN;
    auto* song = timeline ? server.GetSong (-1) : nullptr;
    auto* pattern = target == DT_NOTE ? server.GetPattern (-1) : nullptr;
    auto* gesture = gestureOf (server, target, true);
    if (gesture == nullptr)
        return {};

    // The timeline passes whether the add-to-selection modifier is up, the note editor
    // whether it is down: opposite senses of a3.
    if (ArgIsBoolOrInt (a3))
    {
        if (timeline && a3.GetBool())
            song->DeselectAllPatterns();
        else if (pattern != nullptr && ! a3.GetBool())
            pattern->DeselectAllNotes();
    }

    // The point is read only after a3 has been dealt with, so the old selection can be cleared
    // even when no new one follows.
    double beat = 0.0;
    int row = 0;
    if (! readPoint (a1, a2, beat, row))
        return readGesture (a2, gesture->cornerBeat, gesture->cornerRow);

    // The corner may lie on any side of the anchor, so beats and rows are sorted first. The lower
    // row is also held at 0: dragging from row 3 up to row -1 gives rows 0 to 3.
    const double lo = juce::jmin (gesture->anchorBeat, beat), hi = juce::jmax (gesture->anchorBeat, beat);
    const int low = juce::jmax (0, juce::jmin (gesture->anchorRow, row)), high = juce::jmax (gesture->anchorRow, row);
    gesture->cornerBeat = beat;
    gesture->cornerRow = row;
    if (timeline)
        song->SelectPatternsInRange (lo, hi, low, high);
    else
        pattern->LassoSelect (lo, hi, low, high);
    // The anchor moves only after the range is computed from it. It now equals the corner, which
    // leaves an empty rectangle.
    gesture->anchorBeat = beat;
    gesture->anchorRow = row;
    if (timeline)
    {
        NotifyViews (server, DT_TRACK, DF_LASSO_END);
        NotifyViews (server, DT_PATTERN, DF_SELECT);
    }
    else
    {
        NotifyViews (server, DT_NOTE, DF_SELECT);
    }
    return ServerValue::FromDouble (beat);
}

/** The line functions' curve, after the snapshot of its points that a set a2 asks for (taken
    even when there is no curve). */
AutomationCurveData* lineCurve (Server& server, int target, const ServerValue& a2)
{
    // The snapshot has to come before the callers add or remove points, or undo would restore the
    // changed curve.
    if (ArgIsSet (a2))
        TakeUndoPoint (server, target, DF_UNDO);
    return isCurvePoint (target) ? curveOf (server, target) : nullptr;
}

// Has two forms. With a2 set, a1 and a2 are the beat and value of a new point; with a2 empty, a1
// is the index of an existing point to draw from. Either way the answer is the beat of the drag
// origin, unchanged if the arguments were unusable.
ServerValue lineStart (Server& server, int target, bool line, const ServerValue& a1, const ServerValue& a2)
{
    auto* curve = lineCurve (server, target, a2);
    if (curve == nullptr)
        return {};
    double beat = 0.0, value = 0.0;
    if (ArgIsSet (a2))
    {
        if (ReadFiniteNumber (a1, beat) && ReadFiniteNumber (a2, value))
        {
            // Origin and position start out equal, which lineEnd takes to mean that no drag has
            // happened yet.
            curve->SetDragOrigin (beat, value);
            curve->SetDragPosition (beat, value);
            curve->AddPoint (beat, value, true, line);
        }
    }
    else if (int index = -1; ArgIsSet (a1) && ReadIntArg (a1, index) && index >= 0 && index < curve->GetNumPoints())
    {
        // From an existing point: nothing is added.
        curve->SetSelectedChild (index);
        if (auto* point = curve->GetPoint (index))
        {
            // The value is held within 0 to 1 for the drag only, so a point at 1.2 starts the line
            // from 1.0 and itself stays as it is.
            const double v = juce::jlimit (0.0, 1.0, point->GetValue());
            curve->SetDragOrigin (point->GetPosition(), v);
            curve->SetDragPosition (point->GetPosition(), v);
        }
    }
    return ServerValue::FromDouble (curve->GetDragOrigin().x);
}

// Only moves the drag position. The points stay untouched until lineEnd, and no notification is
// sent.
void lineDrag (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    double beat = 0.0, value = 0.0;
    if (auto* curve = isCurvePoint (target) ? curveOf (server, target) : nullptr;
        curve != nullptr && ReadFiniteNumber (a1, beat) && ReadFiniteNumber (a2, value))
        curve->SetDragPosition (beat, value);
}

// Turns the dragged line into points and answers the beat of the last drag position.
ServerValue lineEnd (Server& server, int target, const ServerValue& a1, const ServerValue& a2)
{
    auto* curve = lineCurve (server, target, a2);
    if (curve == nullptr)
        return {};
    double beat = 0.0, value = 0.0;
    const auto origin = curve->GetDragOrigin();
    // The stored drag position must differ from the origin in its beat, so a click without a drag,
    // or a purely vertical one, adds no end point.
    if (ReadFiniteNumber (a1, beat) && ReadFiniteNumber (a2, value) && origin.x != curve->GetDragPosition().x)
    {
        // The line replaces what lay strictly between its ends.
        const double lo = juce::jmin (origin.x, beat), hi = juce::jmax (origin.x, beat);
        // Runs from the back because each removal shifts the later points down. For a line from 4
        // to 8, points at 5 and 7 go, while those at exactly 4 and 8 stay.
        for (int i = curve->GetNumPoints(); --i >= 0;)
            if (auto* point = curve->GetPoint (i); point != nullptr && lo < point->GetPosition() && point->GetPosition() < hi)
                curve->RemoveChildAt (i, false);
        curve->AddPoint (beat, value, true, true);
        // The next line starts where the last drag stopped, so lines can be chained without a new
        // start. This is the stored drag position, not the beat and value passed in here.
        const auto last = curve->GetDragPosition();
        curve->SetDragOrigin (last.x, last.y);
        NotifyViews (server, target, DF_LINE_END);
    }
    return ServerValue::FromDouble (curve->GetDragPosition().x);
}

void registerAll (Server& server)
{
    server.RegisterHandler (DF_LASSO_START, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return start (server, target, a1, a2);
    });
    server.RegisterHandler (DF_LASSO_DRAG, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        drag (server, target, a1, a2);
        return ServerValue();
    });
    server.RegisterHandler (DF_LASSO_END, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) {
        return end (server, target, a1, a2, a3);
    });
    // Both starts run the same code and differ only in the flag handed to AddPoint; they share the
    // one drag and the one end below. The flag is captured by value because the loop variable is
    // gone when the handler runs.
    for (const bool line : { true, false })
        server.RegisterHandler (line ? DF_LINE_START : DF_CURVE_START,
                                [&server, line] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
                                    return lineStart (server, target, line, a1, a2);
                                });
    server.RegisterHandler (DF_LINE_DRAG, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        lineDrag (server, target, a1, a2);
        return ServerValue();
    });
    server.RegisterHandler (DF_LINE_END, [&server] (int target, int, const ServerValue& a1, const ServerValue& a2, const ServerValue&) {
        return lineEnd (server, target, a1, a2);
    });
}
} // namespace LassoLineSteps

void RegisterLassoLineHandlers (Server& server)
{
    LassoLineSteps::registerAll (server);
}
