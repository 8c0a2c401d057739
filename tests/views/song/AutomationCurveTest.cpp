// The automation raster and the curve editor on a real song in the real server: the raster's
// columns for the curve shapes that meet at a pixel or an edge, what the drawing puts on screen
// (pixel probes and a golden), and the editor's gestures through the window's peer with the
// server calls they make in order and what the curve holds after them.

#include "tests/views/song/SongViewTestSupport.h"

#include "app/CurveSpline.h"
#include "app/DrawingHelpers.h"
#include "app/PatternDrawing.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationPointData.h"
#include "model/AutomationSetData.h"
#include "model/RackData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/PopupWindow.h"
#include "views/song/AutomationCurveButton.h"
#include "views/song/AutomationCurveEditor.h"
#include "views/song/AutomationCurveRaster.h"

namespace
{
// 16 beats over 800 pixels: 50 pixels a beat; the editor lane is 100 pixels tall.
constexpr int width = 800, height = 100, pixelsPerBeat = 50;
// Track indices, in the order the fixture hands the names to AddSongWithTracks. The mute cases
// also pass them as the target's parameter, which picks the track whose mute state is read.
constexpr int keys = 0, muted = 1;

// A point as the tests write it. Values run from 0 at the lane's bottom to 1 at its top; node =
// false makes a handle, which bends the line between its neighbours.
struct Point
{
    double beat, value;
    bool node = true, selected = false;
};

// The points are allocated here and handed over to the curve, and nothing here deletes them. When
// the curve belongs to the live song, the caller must hold the server's lock, as WithCurve does; a
// curve local to a test needs none.
void Furnish (AutomationCurveData& curve, std::initializer_list<Point> points)
{
    for (const auto& p : points)
    {
        auto* point = new AutomationPointData (curve.GetPointDataType(), p.beat, p.value, p.node);
        point->SetSelected (p.selected);
        curve.InsertSorted (point);
    }
}

/** The columns that hold data: "x:y", or "x:first>last" for a span, then "@first-last" for
    the point indices, "h" when the first is a handle and "a<y>" for the y after it; the selected
    points follow as "sel:x,y,index". */
juce::String Describe (const AutomationCurveRaster& raster)
{
    juce::StringArray parts;
    const auto columns = raster.GetColumns();
    for (int i = 0; i < (int) columns.size(); ++i)
    {
        const auto& c = columns[(size_t) i];
        // Columns without data are left out, so an expected string also states that no other
        // column recorded anything.
        if (! c.hasData)
            continue;
        juce::String s = juce::String (i) + ":" + juce::String (c.firstY);
        // The test for a span is on the extremes and not on the first and last y, so a column that
        // leaves its level and returns to it still shows as a span.
        if (c.minimumY != c.maximumY)
            s << ">" << c.lastY;
        if (c.hasPoint)
        {
            s << "@" << c.firstPointIndex;
            if (c.lastPointIndex != c.firstPointIndex)
                s << "-" << c.lastPointIndex;
            if (! c.firstIsNode)
                s << "h";
            // -1 marks a column where no y follows the first handle; "50:10@1h" is such a column,
            // while "ha70" says the line went on to y 70 inside the same pixel.
            if (c.yAfterFirstHandle != -1)
                s << "a" << c.yAfterFirstHandle;
        }
        parts.add (s);
    }
    // Selected points come from a list of their own, one entry a point, so two that share a column
    // both appear: "sel:50,80,0 sel:50,20,1".
    for (const auto& p : raster.GetSelectedPoints())
        parts.add ("sel:" + juce::String (p.x) + "," + juce::String (p.y) + "," + juce::String (p.pointIndex));
    return parts.joinIntoString (" ");
}

// A song with two tracks, a gain curve without points on the first track's rack, and the curve
// editor laid over that track's lane. Tests change the curve through WithCurve or Gesture, then
// compare the recorded server calls and the text from Points.
class AutomationCurve : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song = AddSongWithTracks (ui, { "Keys", "Muted" }, [this] (SongData& s) {
            // Gives the raster a mute target that is on; the other track's mute is the one that is
            // off.
            s.GetTrack (muted)->GetOutputRack()->SetMute (true);
            auto* rack = s.GetTrack (keys)->GetOutputRack();
            curve = rack->GetAutomationSet()->AddCurve (new AutomationCurveData (DT_RACK_AUTOMATION_CURVE));
            // The raw curve pointer stays usable only while the song keeps this curve, so a test
            // that removes it must not touch the pointer afterwards.
            curve->SetTarget (rack, DT_RACK, DF_POST_GAIN, -1);
            rack->GetAutomationSet()->SetSelectedChild (0);
            s.SetSelectedChild (keys);
        });
        // Sixteen beats across the 800 pixel editor give the 50 pixels a beat that the gestures
        // count in: beat 4 is x 200.
        ui.SetViewport (DT_SONG, { 0.0, 600.0, 0.0, 16.0 });
        editor = ui.Make<AutomationCurveEditor> (DT_RACK_AUTOMATION_CURVE);
        ui.Run ([this] {
            editor->SetTrackIndex (keys);
            // Server notifications reach the editor only through this hook. The null check covers
            // one that arrives when the editor is already gone.
            ui.GetServer().GetView().onUpdate = [this] (const ServerNotification& n) {
                if (editor != nullptr)
                    editor->UpdateGui (n);
            };
            CallServer (DT_RACK_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, {}, ServerValue::FromBool (true), {});
        });
        ui.Show (*editor, { 0, 0, width, height });
        Settle();
        // Drops the calls made while setting up, so each test compares only what it causes itself.
        calls.Take();
    }

    void TearDown() override
    {
        // The hook captures the fixture, so it is unhooked on the UI side before the editor is
        // released.
        ui.Run ([this] { ui.GetServer().GetView().onUpdate = nullptr; });
        editor.reset();
    }

    // Brings the editor level with the server: pending notifications are taken, queued UI work is
    // flushed, and the editor is drawn once. A gesture made without this could aim at points that
    // are no longer where they were last drawn.
    void Settle()
    {
        ui.GetServer().TakeNotifications();
        ui.Flush();
        // Hit-tests run on what was last drawn.
        ui.Run ([this] { UiHarness::Snapshot (*editor); });
    }

    // Runs f on the UI side with the server's lock held, since the server shares the song.
    // Settling comes after that block, once the lock is released, so the editor has drawn the new
    // points before the next gesture.
    void WithCurve (std::function<void (AutomationCurveData&)> f)
    {
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            f (*curve);
        });
        Settle();
    }

    /** The curve's points as "beat:value" with "h" for a handle and "*" when selected. */
    juce::String Points()
    {
        juce::StringArray parts;
        // Reading goes through WithCurve too, for its lock, so asking for the points also settles
        // the editor.
        WithCurve ([&] (AutomationCurveData& c) {
            for (int i = 0; i < c.GetNumPoints(); ++i)
                if (auto* p = c.GetPoint (i))
                    parts.add (juce::String (p->GetPosition(), 2) + ":" + juce::String (p->GetValue(), 2) + (p->IsNode() ? "" : "h")
                               + (p->IsSelected() ? "*" : ""));
        });
        return parts.joinIntoString (" ");
    }

    // The lane's y for a value, with 1 at the top: 0.8 gives 100 * (1 - 0.8) = 20.
    static int PointY (double value) { return juce::roundToInt (height * (1.0 - value)); }

    /** A press, drags through the points and a release at the last; a double click presses twice. */
    void Gesture (juce::Point<int> from, std::initializer_list<juce::Point<int>> through, bool doubleClick = false,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Moves the harness's clock well past the previous gesture, so that this press is not
        // taken for the second half of a double click.
        ui.Advance (2000);
        if (doubleClick)
        {
            ui.Press (*editor, from, mods);
            ui.Release (*editor, from, mods);
            Settle();
            // The first click makes calls of its own; dropping them leaves only those from the
            // second press onwards for the test to compare.
            calls.Take();
            ui.Press (*editor, from, mods, UiHarness::Source::mouse, 0, 100);
        }
        else
            ui.Press (*editor, from, mods);
        // With nothing to drag through, the release falls on the press position, which makes a
        // plain click or double click.
        auto last = from;
        for (auto p : through)
        {
            ui.Drag (*editor, p, mods);
            last = p;
        }
        ui.Release (*editor, last, mods);
        Settle();
    }

    // Declared first and so destroyed last: the editor and the call recorder below go before the
    // harness they work with.
    UiHarness ui;
    SongData* song = nullptr;
    AutomationCurveData* curve = nullptr;
    std::shared_ptr<AutomationCurveEditor> editor;
    UndoableCalls calls;
};
} // namespace

TEST_F (AutomationCurve, TheRasterKeepsOneRecordPerColumnForEveryShape)
{
    // 100 x 100 pixels at ten pixels a beat from beat 0.
    struct Case
    {
        const char* what;
        // For a DT_TRACK target the parameter is the track index; the rack cases pass -1.
        int targetKind, function, parameter;
        std::initializer_list<Point> points;
        const char* columns;
    };
    // At ten pixels a beat and 100 pixels of height, a point at -2 with value 0 and one at 3 with
    // value 1 cross beat 0 at 2/5, so column 0 reads y 60. From (2, 1) to (20, 0) the line at beat
    // 9.9 has fallen by 7.9/18, which is y 44 at column 99. Beats 5.0 and 5.04 both land in column
    // 50. A step curve holds its level, so column 20 stays at 100 until column 60 jumps to 0.
    const Case cases[] = {
        { "no points, an on/off target that is on", DT_TRACK, DF_MUTE, muted, {}, "0:10 99:10" },
        { "no points, an on/off target that is off", DT_TRACK, DF_MUTE, keys, {}, "0:90 99:90" },
        { "no points, a target without a value", 0, DF_PAN_LOGARITHMIC, -1, {}, "0:50 99:50" },
        { "a point left of the view sets the edge level", DT_RACK, DF_POST_GAIN, -1, { { -2.0, 0.0 }, { 3.0, 1.0 } }, "0:60 30:0@1 99:0" },
        { "a point right of the view ends the walk", DT_RACK, DF_POST_GAIN, -1, { { 2.0, 1.0 }, { 20.0, 0.0 }, { 30.0, 0.5 } },
          "0:0 20:0@0 99:44" },
        { "two points in one pixel share a column", DT_RACK, DF_POST_GAIN, -1, { { 5.0, 0.2, true, true }, { 5.04, 0.8, true, true } },
          "0:80 50:80>20@0-1 99:20 sel:50,80,0 sel:50,20,1" },
        { "a step curve", DT_TRACK, DF_MUTE, keys, { { 2.0, 0.0 }, { 6.0, 1.0 } }, "0:100 20:100@0 60:0@1 99:0" },
        { "node, handle, node", DT_RACK, DF_POST_GAIN, -1, { { 1.0, 0.5 }, { 5.0, 0.9, false }, { 9.0, 0.5 } },
          "0:50 10:50@0 50:10@1h 90:50@2 99:50" },
        { "a handle sharing its column with a node", DT_RACK, DF_POST_GAIN, -1,
          { { 1.0, 0.5 }, { 5.0, 0.9, false }, { 5.02, 0.3 }, { 9.0, 0.5 } }, "0:50 10:50@0 50:10>70@1-2ha70 90:50@3 99:50" },
    };
    for (const auto& c : cases)
        ui.Run ([&] {
            // A curve outside the song, so it needs no lock; its target address still leads to the
            // song's tracks, and an empty curve takes its level from there.
            AutomationCurveData data (DT_RACK_AUTOMATION_CURVE);
            data.SetTargetAddress (c.targetKind, c.function, c.parameter, {});
            Furnish (data, c.points);
            AutomationCurveRaster raster;
            RasterizeAutomationCurve (data, 10.0, 0.0, { 0, 0, 100, 100 }, raster);
            EXPECT_EQ (Describe (raster), juce::String (c.columns)) << c.what;
            // One column more than the area's 100 pixels; in these cases the last one holding data
            // is 99.
            EXPECT_EQ (raster.GetNumColumns(), 101) << c.what;
        });
}

TEST_F (AutomationCurve, TheDrawingStepsSplinesAndReachesBothEdges)
{
    // The drawing below is given this index plus the palette's size, so a match also shows that
    // the colour index wraps round.
    const auto colour = GetDrawingPalette().GetDrumPadColours()[3];
    const auto drawn = [&] (int function, std::initializer_list<Point> points) {
        // The image starts out transparent, so a pixel's alpha alone tells whether anything was
        // drawn there.
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        ui.Run ([&] {
            AutomationCurveData data (DT_RACK_AUTOMATION_CURVE);
            data.SetTargetAddress (DT_TRACK, function, keys, {});
            Furnish (data, points);
            AutomationCurveRaster raster;
            RasterizeAutomationCurve (data, 10.0, 0.0, { 0, 0, 100, 100 }, raster);
            juce::Graphics g (image);
            DrawAutomationCurveRaster (g, 3 + GetDrawingPalette().GetDrumPadColours().size(), raster, { 0, 0, 100, 100 }, false, {});
        });
        return image;
    };
    // Drawn where the pixel is mostly covered in the curve's colour (edges blend).
    const auto on = [&] (const juce::Image& image, int x, int y) {
        const auto p = image.getPixelAt (x, y);
        return p.getAlpha() > 100 && std::abs (p.getRed() - colour.getRed()) < 12 && std::abs (p.getGreen() - colour.getGreen()) < 12
            && std::abs (p.getBlue() - colour.getBlue()) < 12;
    };

    // A step curve: flat at the earlier level up to the later point, then a vertical jump.
    const auto steps = drawn (DF_MUTE, { { 2.0, 0.2 }, { 6.0, 0.8 } });
    // Value 0.2 at beat 2 lies at y 80 and holds up to x 60; the jump there passes y 50 on its way
    // to y 20. A sloped line would cross (40, 50) instead, which is why that pixel must be empty.
    EXPECT_TRUE (on (steps, 40, 80));
    EXPECT_FALSE (on (steps, 40, 50));
    EXPECT_TRUE (on (steps, 60, 50));
    EXPECT_TRUE (on (steps, 80, 20));

    // No points: a flat line across the whole width at the target's value (off: 0.1).
    const auto flat = drawn (DF_MUTE, {});
    // Probes next to both edges and in the middle: 0.1 of 100 pixels puts the line at y 90.
    for (int x : { 1, 50, 98 })
        EXPECT_TRUE (on (flat, x, 90)) << x;

    // Node, handle, node: the spline through the handle, not two straight pieces.
    const auto bent = drawn (DF_PAN_LOGARITHMIC, { { 1.0, 0.5 }, { 5.0, 0.9, false }, { 9.0, 0.5 } });
    // The same three points in pixels: beats 1, 5 and 9 become x 10, 50 and 90, and value 0.9
    // becomes y 10.
    const auto spline = BuildHermiteSpline ({ 10.0, 50.0 }, { 50.0, 10.0 }, { 90.0, 50.0 });
    for (int x : { 25, 35, 65, 75 })
    {
        const int y = juce::roundToInt (spline.Evaluate (x));
        // Two straight pieces would move one pixel down or up for each pixel across: x 25 gives 50
        // - 15 = 35, and x 65 gives 10 + 15 = 25.
        const int straight = x < 50 ? 50 - (x - 10) : 10 + (x - 50);
        // The next check allows the spline one pixel either way for rounding, so the two shapes
        // must lie further apart than that or the probes could not tell them from each other.
        ASSERT_GT (std::abs (y - straight), 2) << x;
        EXPECT_TRUE (on (bent, x, y) || on (bent, x, y - 1) || on (bent, x, y + 1)) << x;
        EXPECT_FALSE (on (bent, x, straight)) << x;
    }
}

TEST_F (AutomationCurve, ADoubleClickAndADragDrawALine)
{
    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        int endX;
        // Left empty, the exact call list is not compared; in the same way a null points string
        // skips the comparison of the points.
        juce::StringArray sent;
        const char* points;
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // The press at (200, 1) reads as beat 4, value 1. With endX 400 the drags pass (300, 50), beat
    // 6 and value 0.5, and end at (400, 99), beat 8 and value 0. With endX 209 the gesture is 98
    // pixels tall but only 9 wide, and just its starting point remains.
    const Case cases[] = {
        { "a line from the top at beat 4 to the bottom at beat 8", left, 400,
          { "DT_RACK_AUTOMATION_POINT DF_FOCUS - - -", "DT_RACK_AUTOMATION_POINT DF_DESELECT_ALL - - -",
            "DT_RACK_AUTOMATION_POINT DF_LINE_START real:4.00000 real:1.00000 -",
            "DT_RACK_AUTOMATION_POINT DF_LINE_DRAG real:6.00000 real:0.50000 -",
            "DT_RACK_AUTOMATION_POINT DF_LINE_DRAG real:8.00000 real:0.00000 -",
            "DT_RACK_AUTOMATION_POINT DF_LINE_END real:8.00000 real:0.00000 -" },
          "4.00:1.00* 8.00:0.00*" },
        { "shift starts with a handle", shift, 400, {}, nullptr },
        { "a line under the drag threshold sends no end", left, 209, {}, "4.00:1.00*" },
    };
    for (const auto& c : cases)
    {
        // The cases share one curve, so the points of the one before are cleared; the calls
        // recorded up to there are dropped as well.
        WithCurve ([] (AutomationCurveData& data) {
            while (data.GetNumPoints() > 0)
                data.RemoveChildAt (0, false);
        });
        calls.Take();
        // Above the margin reads as 1, below the bottom margin as 0.
        Gesture ({ 200, 1 }, { { (200 + c.endX) / 2, 50 }, { c.endX, 99 } }, true, c.mods);
        const auto sent = calls.Take();
        if (c.sent.size() > 0)
            EXPECT_EQ (sent, c.sent) << c.what;
        if (c.mods.isShiftDown())
        {
            EXPECT_TRUE (sent.contains ("DT_RACK_AUTOMATION_POINT DF_CURVE_START real:4.00000 real:1.00000 -")) << sent.joinIntoString ("\n");
            // Only the first point is pinned down: it must be a handle at the press position.
            EXPECT_TRUE (Points().startsWith ("4.00:1.00h")) << Points();
        }
        else
            EXPECT_FALSE (sent.joinIntoString (" ").contains ("DF_CURVE_START")) << c.what;
        if (c.points != nullptr)
            EXPECT_EQ (Points(), juce::String (c.points)) << c.what;
        // Whatever the gesture drew, the release must bring the editor back to idle, the short
        // line included.
        ui.Run ([&] { EXPECT_EQ (editor->GetMode(), AutomationCurveEditor::Mode::idle); });
    }
}

TEST_F (AutomationCurve, ADoubleClickOnAPointRemovesItAndTheReleaseSelectsNothing)
{
    WithCurve ([] (AutomationCurveData& c) { Furnish (c, { { 2.0, 0.5 }, { 4.0, 0.8 }, { 6.0, 0.5 } }); });
    // Two pixels right of the point and one below it, so the hit also has to work a little off the
    // centre.
    Gesture ({ 4 * pixelsPerBeat + 2, PointY (0.8) + 1 }, {}, true);
    // DF_SELECT is let through the filter although none is expected: a release that selected a
    // point would then show up and fail the comparison.
    EXPECT_EQ (Only (calls.Take(), { "DF_DESELECT_ALL", "DF_REMOVE", "DF_SELECT", "DF_COMMIT_CHANGE" }),
               Lines ({ "DT_RACK_AUTOMATION_POINT DF_DESELECT_ALL - - -", "DT_RACK_AUTOMATION_POINT DF_REMOVE int:1 - -",
                        "DT_RACK_AUTOMATION_POINT DF_DESELECT_ALL - - -", "DT_RACK_AUTOMATION_CURVE DF_COMMIT_CHANGE - - -" }));
    EXPECT_EQ (Points(), "2.00:0.50 6.00:0.50");
}

TEST_F (AutomationCurve, APickedPointMovesOnReleaseAndUndoPutsItBack)
{
    struct Case
    {
        const char* what;
        // Index of the point picked up, into the three points each case starts from.
        int from;
        juce::Point<int> to;
        const char* sent;
        const char* points;
    };
    // From (200, 20) to (310, 50) is beat 310 / 50 = 6.2 and value 0.5. In the second case x -60
    // would be beat -1.2 and is held at 0, while y 3 lies in the top margin and reads as 1.
    const Case cases[] = {
        { "two beats right and down", 1, { 6 * pixelsPerBeat + 10, 50 }, "DT_RACK_AUTOMATION_POINT DF_POSITION_XY - real:6.20000 real:0.50000",
          "2.00:0.50 6.20:0.50* 8.00:0.20" },
        { "left of beat 0 stops at 0", 0, { -60, 3 }, "DT_RACK_AUTOMATION_POINT DF_POSITION_XY - real:0.00000 real:1.00000",
          "0.00:1.00* 4.00:0.80 8.00:0.20" },
    };
    for (const auto& c : cases)
    {
        WithCurve ([] (AutomationCurveData& data) {
            while (data.GetNumPoints() > 0)
                data.RemoveChildAt (0, false);
            Furnish (data, { { 2.0, 0.5 }, { 4.0, 0.8 }, { 8.0, 0.2 } });
        });
        // None of the fresh points is selected, so this text holds no "*".
        const auto before = Points();
        calls.Take();
        const double beats[] = { 2.0, 4.0 }, values[] = { 0.5, 0.8 };
        const juce::Point<int> from (juce::roundToInt (beats[c.from] * pixelsPerBeat), PointY (values[c.from]));
        // The first drag gets the move going and the second reaches the target. Just one
        // DF_POSITION_XY is expected for both, because the position is sent on release and not
        // with each drag.
        Gesture (from, { from + juce::Point<int> (30, -20), c.to });
        EXPECT_EQ (Only (calls.Take(), { "DF_DESELECT_ALL", "DF_SELECT", "DF_POSITION_XY" }),
                   Lines ({ "DT_RACK_AUTOMATION_POINT DF_DESELECT_ALL - - -",
                            "DT_RACK_AUTOMATION_POINT DF_SELECT int:" + juce::String (c.from) + " bool:true -",
                            c.sent }))
            << c.what;
        EXPECT_EQ (Points(), juce::String (c.points)) << c.what;
        ui.Run ([&] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true), {}); });
        Settle();
        // Undo is held to positions and values only, so the selection marks are stripped before
        // comparing.
        EXPECT_EQ (Points().removeCharacters ("*"), before) << c.what;
    }
}

TEST_F (AutomationCurve, ALassoOverABeatRangeSelectsItsPoints)
{
    WithCurve ([] (AutomationCurveData& c) { Furnish (c, { { 2.0, 0.5 }, { 4.0, 0.8 }, { 6.0, 0.5, true, true } }); });
    // The lasso runs along y 90, well below the points at y 50 and 20. They are selected all the
    // same, since only the beat range from 1 to 5 counts; the point at beat 6 loses its earlier
    // selection.
    Gesture ({ 1 * pixelsPerBeat, 90 }, { { 3 * pixelsPerBeat, 90 }, { 5 * pixelsPerBeat, 90 } });
    EXPECT_EQ (Only (calls.Take(), { "DF_DESELECT_ALL", "DF_LASSO_START", "DF_LASSO_END" }),
               Lines ({ "DT_RACK_AUTOMATION_POINT DF_DESELECT_ALL - - -", "DT_RACK_AUTOMATION_POINT DF_LASSO_START real:1.00000 - -",
                        "DT_RACK_AUTOMATION_POINT DF_LASSO_END real:5.00000 - -" }));
    EXPECT_EQ (Points(), "2.00:0.50* 4.00:0.80* 6.00:0.50");
}

TEST_F (AutomationCurve, TheEditorShowsOnlyOverTheSelectedTrackWhileTheServerShowsIt)
{
    // Sets both conditions, the track the editor stands for and the server's show flag, and
    // reports whether the editor is visible once the notification has come through.
    const auto show = [&] (int trackIndex, bool shown) {
        ui.Run ([&] {
            editor->SetTrackIndex (trackIndex);
            CallServer (DT_RACK_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, {}, ServerValue::FromBool (shown), {});
        });
        Settle();
        bool visible = false;
        ui.Run ([&] { visible = editor->isVisible(); });
        return visible;
    };
    // The order matters: the third call shows that the editor comes back after being hidden for
    // another track, and the last that the flag alone hides it.
    EXPECT_TRUE (show (keys, true));
    EXPECT_FALSE (show (muted, true)) << "another track's lane";
    EXPECT_TRUE (show (keys, true));
    EXPECT_FALSE (show (keys, false));
}

TEST_F (AutomationCurve, AMovePreviewShowsTheSelectedPointsAtTheirNewPlace)
{
    WithCurve ([] (AutomationCurveData& c) {
        Furnish (c, { { 1.0, 0.3 }, { 4.0, 0.9, false }, { 7.0, 0.4 }, { 10.0, 0.7, true, true }, { 13.0, 0.2 } });
    });
    // The steps are made by hand because Gesture would release the button, and the preview exists
    // only while it is held.
    ui.Advance (2000);
    ui.Press (*editor, { 10 * pixelsPerBeat, PointY (0.7) }, juce::ModifierKeys::leftButtonModifier);
    // A short sideways drag starts the move; the next one takes the point from beat 10 to 570 / 50
    // = 11.4 and value 0.5.
    ui.Drag (*editor, { 10 * pixelsPerBeat + 20, PointY (0.7) }, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (*editor, { 11 * pixelsPerBeat + 20, PointY (0.5) }, juce::ModifierKeys::leftButtonModifier);
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*editor, SongViewGolden ("AutomationCurveMovePreview"))); });
    // Ends the gesture after the picture is taken, so that no drag is still open when the fixture
    // is torn down.
    ui.Release (*editor, { 11 * pixelsPerBeat + 20, PointY (0.5) }, juce::ModifierKeys::leftButtonModifier);
    Settle();
}

namespace
{
/** The items of a menu and its submenus as "id text", depth-first, submenus as "> title". */
void ListItems (const juce::PopupMenu& menu, juce::StringArray& out, const juce::String& indent = {})
{
    // Separators are skipped, and a submenu's title is listed without an id; its items follow,
    // indented by two more spaces at each level.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        if (item.subMenu != nullptr)
        {
            out.add (indent + "> " + item.text);
            ListItems (*item.subMenu, out, indent + "  ");
        }
        else
            out.add (indent + juce::String (item.itemID) + " " + item.text + (item.isTicked ? " (ticked)" : ""));
    }
}
} // namespace

TEST_F (AutomationCurve, TheButtonsTargetItemsBecomeCurveCallsAndTheSelectionComesBack)
{
    auto button = ui.Make<AutomationCurveButton> (DT_RACK_AUTOMATION_CURVE);
    ui.Run ([&] { button->SetOwnerIndex (keys); });
    struct Case
    {
        int item;
        juce::StringArray calls;
    };
    // An item can name a processor as well as a target: 102015 selects processor 2 and adds a
    // curve for plugin parameter 5, while 100997, 101998 and 101999 select processors 0, 1 and 1
    // for pre gain, post gain and the wet/dry mix. Item 0 picks nothing, which leaves just the
    // closing calls added below.
    const Case cases[] = {
        { AutomationCurveButton::gainItem, { "DT_RACK_AUTOMATION_CURVE DF_ADD int:" + juce::String (DT_RACK) + " int:" + juce::String (DF_POST_GAIN) + " -" } },
        { 102015, { "DT_STREAM_PROCESSOR DF_SELECT int:2 - bool:true",
                    "DT_RACK_AUTOMATION_CURVE DF_ADD int:" + juce::String (DT_PLUGIN) + " int:5 -" } },
        { 100997, { "DT_STREAM_PROCESSOR DF_SELECT int:0 - bool:true",
                    "DT_RACK_AUTOMATION_CURVE DF_ADD int:" + juce::String (DT_STREAM_PROCESSOR) + " int:" + juce::String (DF_PRE_GAIN) + " -" } },
        { 101998, { "DT_STREAM_PROCESSOR DF_SELECT int:1 - bool:true",
                    "DT_RACK_AUTOMATION_CURVE DF_ADD int:" + juce::String (DT_STREAM_PROCESSOR) + " int:" + juce::String (DF_POST_GAIN) + " -" } },
        { 101999, { "DT_STREAM_PROCESSOR DF_SELECT int:1 - bool:true",
                    "DT_RACK_AUTOMATION_CURVE DF_ADD int:" + juce::String (DT_STREAM_PROCESSOR) + " int:" + juce::String (DF_WET_DRY_MIX) + " -" } },
        { 61000, { "DT_RACK_AUTOMATION_CURVE DF_REMOVE int:0 - -" } },
        { 0, {} },
    };
    for (const auto& c : cases)
    {
        int chain = 0, processor = 0, selected = -1;
        // Noted before the item runs, because handling it may select another processor and has to
        // put both selections back.
        ui.Run ([&] {
            chain = CallServerDirect (DT_SIGNAL_CHAIN, DF_SELECT).GetInt();
            processor = CallServerDirect (DT_STREAM_PROCESSOR, DF_SELECT).GetInt();
        });
        calls.Take();
        ui.Run ([&] {
            button->modalStateFinished (c.item);
            // Read after the item has run, since adding or removing a curve can change the
            // selection. The cases share one song, so each starts from the curves the one before
            // it left.
            selected = CallServerDirect (DT_RACK_AUTOMATION_CURVE, DF_SELECT).GetInt();
        });
        auto expected = c.calls;
        // Every item, the empty one included, ends with the same three calls in this order: chain,
        // processor, then the editor shown only if a curve is selected.
        expected.add ("DT_SIGNAL_CHAIN DF_SELECT int:" + juce::String (chain) + " - bool:true");
        expected.add ("DT_STREAM_PROCESSOR DF_SELECT int:" + juce::String (processor) + " - bool:true");
        expected.add ("DT_RACK_AUTOMATION_CURVE DF_SHOW_CURVE_EDITOR - int:" + juce::String (selected >= 0 ? 1 : 0) + " -");
        EXPECT_EQ (calls.Take(), expected) << c.item;
        Settle();
    }
}

TEST_F (AutomationCurve, TheButtonsMenuOffersTheCurvesAndTheRacksTargets)
{
    auto button = ui.Make<AutomationCurveButton> (DT_RACK_AUTOMATION_CURVE);
    juce::StringArray items;
    ui.Run ([&] {
        button->SetOwnerIndex (keys);
        // The menu is built without being opened, so its items can be read with no popup on
        // screen.
        ListItems (button->BuildMenu(), items);
    });
    // The selected curve is ticked; the fixture's chain holds no processor, so no slot submenus.
    EXPECT_EQ (items, Lines ({ "1885 Return To Tracks", "> Edit Automation", "  60000 Keys Rack : Gain (ticked)", "> Remove Automation",
                               "  61000 Keys Rack : Gain", "> Add New Automation", "  1869 Gain", "  1870 Pan", "  1873 Mute",
                               "  1874 Solo", "  1871 Low Cut", "  1872 High Cut" }));
    // Page sizes: what fits between the window's margins, one row each.
    EXPECT_EQ (AutomationCurveButton::GetParameterPageSize (800 + 2 * (30 + 6)), 800 / GetDrawingMetrics().rowHeight);
}

TEST_F (AutomationCurve, TheBackgroundDrawsTheOtherCurvesOfTheSetInTheirRowColours)
{
    // A second curve beside the selected one: the background draws only it, in its row colour.
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    ui.Run ([&] {
        // Held through the drawing as well, since that walks the live song's curves.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto* set = song->GetTrack (keys)->GetOutputRack()->GetAutomationSet();
        auto* other = set->AddCurve (new AutomationCurveData (DT_RACK_AUTOMATION_CURVE));
        other->SetTargetAddress (DT_RACK, DF_PAN_LOGARITHMIC, -1, {});
        Furnish (*other, { { 0.0, 0.75 }, { 10.0, 0.75 } });
        Furnish (*curve, { { 0.0, 0.25 }, { 10.0, 0.25 } });
        // Selects the fixture's own curve, at index 0, so the added one at index 1 is the one left
        // for the background.
        set->SetSelectedChild (0);
        juce::Graphics g (image);
        DrawAutomationCurves (g, set, 10.0, 0, { 0, 0, 100, 100 }, false);
    });
    // The added curve is second in the set and so takes colour 1. Its value 0.75 puts it at y 25;
    // the selected curve would be at y 75, where the image must stay transparent.
    const auto colour = GetDrawingPalette().GetDrumPadColours()[1];
    for (int x : { 5, 50, 95 })
    {
        const auto p = image.getPixelAt (x, 25);
        EXPECT_GT (p.getAlpha(), 100) << x;
        EXPECT_NEAR (p.getRed(), colour.getRed(), 12) << x;
        EXPECT_NEAR (p.getGreen(), colour.getGreen(), 12) << x;
        EXPECT_EQ (image.getPixelAt (x, 75).getAlpha(), 0) << "the selected curve is the editor's" << x;
    }
}

TEST_F (AutomationCurve, AClickOnTheButtonSelectsItsTrackThenLeavesEditingOrOpensTheMenu)
{
    auto button = ui.Make<AutomationCurveButton> (DT_RACK_AUTOMATION_CURVE);
    ui.Run ([&] {
        button->SetOwnerIndex (keys);
        // Starts with the other track selected, so that the first click has a track to change.
        CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (muted), ServerValue::FromBool (true), {});
    });
    // Placed ten pixels below the editor's lane, so a click on the button cannot land on the
    // editor.
    ui.Show (*button, { 0, height + 10, 40, 40 });
    Settle();
    calls.Take();
    const auto menuShown = [&] {
        bool shown = false;
        ui.Run ([&] { shown = PopupWindow::GetShared() != nullptr && PopupWindow::GetShared()->isVisible(); });
        return shown;
    };

    // Another track is selected: the click selects this header's track, and with no curve
    // selected there the menu opens once the press is over.
    ui.Click (*button, { 20, 20 });
    Settle();
    EXPECT_EQ (Only (calls.Take(), { "DF_SELECT" }), Lines ({ "DT_TRACK DF_SELECT int:0 - -" }));
    EXPECT_TRUE (menuShown());
    // Hidden again, or the check after the second click would still find this menu.
    ui.Run ([&] { PopupWindow::GetShared()->setVisible (false); });

    // A curve selected: the click leaves editing, and no menu opens.
    ui.Run ([&] { CallServer (DT_RACK_AUTOMATION_CURVE, DF_SELECT, ServerValue::FromInt (0)); });
    Settle();
    calls.Take();
    ui.Click (*button, { 20, 20 });
    Settle();
    // Index -1 clears the curve selection. The track is selected first on this click too, although
    // it already was the selected one.
    EXPECT_EQ (Only (calls.Take(), { "DF_SELECT" }), Lines ({ "DT_TRACK DF_SELECT int:0 - -", "DT_RACK_AUTOMATION_CURVE DF_SELECT int:-1 - -" }));
    EXPECT_FALSE (menuShown());
}
