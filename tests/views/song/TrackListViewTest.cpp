// The track list on the real server: which headers exist and where, for the first visible row,
// the row height and the room there is; the drags that reorder tracks and scenes, each sent once
// on release; the clip columns; the zoom buttons; and the pictures of the list.

#include "tests/views/song/TrackListFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/AutoScrollTimer.h"

namespace
{
const auto leftButton = juce::ModifierKeys::leftButtonModifier;

// At scale 1: the mini timeline (6 + 20 + 40) and its gap of 3 put the rows' viewport at
// y = 75; the rows have the list's height less 69 above them and 6 + 6 + 6 + 40 below them,
// for the shadow, the gaps and "+ Track".
constexpr int rowsTop = 75, roomAround = 69 + 58;
}

TEST_F (TrackListFixture, HeadersFollowTheFirstRowTheRowHeightAndTheRoom)
{
    // Ten instrument tracks and the hidden master: ten rows.
    AddTracks ({ midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack });
    ShowList (1000, 600);
    ASSERT_EQ (Get (DT_TRACK, DF_LIST_SIZE).GetInt(), 11);

    struct Case
    {
        double first;
        int heightIndex, listHeight;
        // Expected: the first row after the list has checked it, the row height, the rows'
        // height, the number of headers and the shift of all rows by the fraction.
        double shownFirst;
        int rowHeight, content, headers, shift;
    };
    const Case cases[] = {
        { 0.0, 1, 600, 0.0, 109, 473, 6, 0 },                    // 4.34 rows fit: 5 cut, 1 spare
        { 2.25, 1, 600, 2.25, 109, 473, 7, 27 },                 // a quarter row up, one more header
        { 0.25, 0, 400, 0.25, 69, 273, 6, 17 },
        { 0.0, 0, 1000, 0.0, 69, 690, 11, 0 },                   // all ten rows fit
        { 8.0, 1, 600, 10.0 - 473.0 / 109.0, 109, 473, 7, 72 },  // scrolled too far: the last row touches the bottom
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + " " + juce::String (c.heightIndex) + " " + juce::String (c.listHeight));
        ui.Run ([&] { list->setSize (1000, c.listHeight); });
        Set (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (c.heightIndex));
        Set (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, ServerValue::FromDouble (c.first));

        EXPECT_NEAR (Get (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX).GetDouble(), c.shownFirst, 1e-9);
        ui.Run ([&] {
            EXPECT_EQ (list->GetViewport().getBounds(), juce::Rectangle<int> (0, rowsTop, 1000, c.content));
            EXPECT_EQ (c.content, juce::jmin (10 * c.rowHeight, c.listHeight - roomAround));
            ASSERT_EQ (list->GetNumHeaders(), c.headers);
            const int firstRow = (int) c.shownFirst;
            for (int i = 0; i < c.headers; ++i)
            {
                auto* header = list->GetHeader (i);
                EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (0, i * c.rowHeight - c.shift, 102, c.rowHeight)) << i;
                if (firstRow + i < 10)
                {
                    EXPECT_EQ (header->GetTrackIndex(), firstRow + i);
                    EXPECT_TRUE (header->isVisible());
                    EXPECT_EQ (header->GetNameLabel().getText(), juce::String (firstRow + i + 1) + " : Track");
                }
            }
            // The timeline moves up with the rows, by the same fraction.
            EXPECT_EQ (list->GetTimeline().getBounds(), juce::Rectangle<int> (102, -c.shift, 1000 - 65 - 102, c.content + c.shift));
            EXPECT_NEAR (list->GetRowScrollBar().GetPosition(), c.shownFirst, 1e-9);
            EXPECT_EQ (list->GetRowScrollBar().GetTotal(), 10);
        });
    }

    // Rows of a fraction, with the shadows of the rows cut at the top and at the bottom.
    ui.Run ([&] { list->setSize (1000, 600); });
    Set (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (1));
    Set (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, ServerValue::FromDouble (2.25));
    EXPECT_TRUE (Golden (ui.GetContent(), "track_list_fractional_rows"));
}

TEST_F (TrackListFixture, DeletingBottomRowsScrollsUpButNeverPastTheFirstRow)
{
    AddTracks ({ midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack });
    ShowList (1000, 600);
    Set (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (1));
    Set (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, ServerValue::FromDouble (10.0 - 473.0 / 109.0));

    // Rows left after deleting the bottom track, and the first row then.
    const std::pair<int, double> steps[] = { { 9, 9.0 - 473.0 / 109.0 }, { 8, 8.0 - 473.0 / 109.0 }, { 5, 5.0 - 473.0 / 109.0 },
                                             { 4, 0.0 }, { 2, 0.0 } };
    for (const auto& [rows, first] : steps)
    {
        while (Get (DT_TRACK, DF_LIST_SIZE).GetInt() - 1 > rows)
            Set (DT_TRACK, DF_REMOVE, ServerValue::FromInt (Get (DT_TRACK, DF_LIST_SIZE).GetInt() - 2), -1);
        SCOPED_TRACE (rows);
        EXPECT_NEAR (Get (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX).GetDouble(), first, 1e-9);
        ui.Run ([&] {
            auto* top = list->GetHeader (0);
            EXPECT_EQ (top->GetTrackIndex(), (int) first);
            EXPECT_EQ (top->getY(), -juce::roundToInt ((first - std::floor (first)) * 109));
        });
    }
}

TEST_F (TrackListFixture, WithSendsHiddenTheMasterFollowsTheLastNormalTrack)
{
    AddTracks ({ midiTrack, audioTrack, sendTrack });
    Set (DT_SONG, DF_SHOW_MASTER_TRACK, ServerValue::FromBool (true));
    Set (DT_SONG, DF_SHOW_SEND_TRACKS, ServerValue::FromBool (false));
    ShowList (1000, 600);

    const int n = Get (DT_TRACK, DF_LIST_SIZE).GetInt();
    ASSERT_EQ (n, 4);
    ASSERT_NE (Get (DT_TRACK, DF_TYPE, n - 1).GetInt() & TrackData::masterKind, 0);
    ui.Run ([&] {
        EXPECT_EQ (list->GetRowScrollBar().GetTotal(), 3);
        EXPECT_EQ (list->GetHeader (0)->GetTrackIndex(), 0);
        EXPECT_EQ (list->GetHeader (1)->GetTrackIndex(), 1);
        EXPECT_EQ (list->GetHeader (2)->GetTrackIndex(), n - 1);
        EXPECT_EQ (list->GetHeader (2)->getY(), 2 * 109);
        EXPECT_FALSE (list->GetHeader (3)->isVisible());
    });
}

TEST_F (TrackListFixture, ADraggedHeaderMovesItsTrackOnceOnRelease)
{
    AddTracks ({ midiTrack, midiTrack, midiTrack, sendTrack });
    ShowList (1000, 700);
    for (int i = 0; i < 4; ++i)
        Set (DT_TRACK, DF_NAME, ServerValue::FromString (juce::String::charToString ((juce::juce_wchar) ('A' + i))), i);
    ui.RecordEveryCall();
    ui.TakeCalls();

    const auto& palette = GetDrawingPalette().GetRoles();
    const int h = 109;
    auto* header = HeaderOf (1);
    ASSERT_NE (header, nullptr);
    ui.Press (*header, { 50, 30 }, leftButton);
    ui.Drag (*header, { 50, 35 }, leftButton);   // within the threshold: no drag yet
    ui.Drag (*header, { 50, 60 }, leftButton);
    // Row 3 under the pointer: 30 + 2.2 rows below the press, dragging down.
    ui.Drag (*header, { 50, 30 + h * 2 + 20 }, leftButton);
    Deliver();
    EXPECT_EQ (list->GetDropRow(), 3);
    EXPECT_TRUE (TakeCallsOf ({ DF_LIST_INDEX }).isEmpty()) << "nothing is sent before the release";

    // Dragging down onto the send track's row: the line is under that row, in red, as a normal
    // track cannot go among the sends (the server decides).
    ui.Run ([&] {
        const auto image = UiHarness::Snapshot (*list);
        const int lineY = rowsTop + 4 * h;
        EXPECT_EQ (image.getPixelAt (500, lineY), juce::Colour (0xffff0000));
        EXPECT_NE (image.getPixelAt (500, lineY - 8), juce::Colour (0xffff0000));
    });
    EXPECT_TRUE (Golden (ui.GetContent(), "track_list_drop_line_across_kinds"));

    // Back onto row 2, a normal track: the line in the accent colour.
    ui.Drag (*header, { 50, 30 + h + 20 }, leftButton);
    Deliver();
    EXPECT_EQ (list->GetDropRow(), 2);
    ui.Run ([&] {
        const auto image = UiHarness::Snapshot (*list);
        EXPECT_EQ (image.getPixelAt (500, rowsTop + 3 * h), palette.accent);
    });

    ui.Release (*header, { 50, 30 + h + 20 }, {});
    Deliver();
    EXPECT_EQ (TakeCallsOf ({ DF_LIST_INDEX }), juce::StringArray ("DT_TRACK DF_LIST_INDEX int:1 int:2 -"));
    EXPECT_EQ (Get (DT_TRACK, DF_NAME, 2).GetString(), "B");
    EXPECT_EQ (Get (DT_TRACK, DF_NAME, 1).GetString(), "C");
    EXPECT_EQ (list->GetDropRow(), -1);
}

TEST_F (TrackListFixture, AHeaderDraggedBelowTheRowsScrollsATrackAPeriodUntilReleased)
{
    AddTracks ({ midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack });
    ShowList (1000, 700);
    ui.RecordEveryCall();
    ui.TakeCalls();
    auto* header = HeaderOf (1);
    ASSERT_NE (header, nullptr);
    juce::Point<int> below;
    ui.Run ([&] { below = header->getLocalPoint (list.get(), juce::Point<int> (50, list->GetViewport().getBottom() + 10)); });
    const auto tick = [&] (juce::uint32 ms) {
        ui.Advance (ms);
        ui.Run ([&] { list->GetAutoScroll().timerCallback (AutoScrollTimer::scrollDownTimer); });
        return TakeCallsOf ({ DF_FIRST_VISIBLE_TRACK_INDEX });
    };
    const juce::String firstRow = "DT_SONG DF_FIRST_VISIBLE_TRACK_INDEX - real:";

    ui.Press (*header, { 50, 30 }, leftButton);
    ui.Drag (*header, { 50, 60 }, leftButton);
    ui.Drag (*header, below, leftButton);
    EXPECT_EQ (TakeCallsOf ({ DF_FIRST_VISIBLE_TRACK_INDEX }), juce::StringArray (firstRow + "1.00000 -")) << "at once";
    EXPECT_EQ (list->GetDropRow(), -1);
    // The framework's own timer may call at any time: only the toolkit's clock lets it step.
    EXPECT_TRUE (tick (0).isEmpty());
    EXPECT_EQ (tick (SchemeMetrics::autoScrollPeriodMs), juce::StringArray (firstRow + "2.00000 -"));
    EXPECT_EQ (tick (SchemeMetrics::autoScrollPeriodMs), juce::StringArray (firstRow + "3.00000 -"));

    ui.Release (*header, below, {});
    EXPECT_TRUE (tick (SchemeMetrics::autoScrollPeriodMs).isEmpty()) << "the release stops it";
    Deliver();
    EXPECT_TRUE (TakeCallsOf ({ DF_LIST_INDEX }).isEmpty()) << "released below the rows";
    EXPECT_DOUBLE_EQ (Get (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX).GetDouble(), 3.0);
}

TEST_F (TrackListFixture, TheMasterTrackNeverDrags)
{
    AddTracks ({ midiTrack, midiTrack });
    Set (DT_SONG, DF_SHOW_MASTER_TRACK, ServerValue::FromBool (true));
    ShowList (1000, 700);
    ui.RecordEveryCall();
    auto* master = HeaderOf (2);
    ASSERT_NE (master, nullptr);
    ui.Press (*master, { 50, 30 }, leftButton);
    Deliver();
    ASSERT_EQ (Get (DT_TRACK, DF_SELECT).GetInt(), 2);
    ui.Drag (*master, { 50, 10 }, leftButton);
    ui.Drag (*master, { 50, 30 - 2 * 109 }, leftButton);
    ui.Release (*master, { 50, 30 - 2 * 109 }, {});
    Deliver();
    EXPECT_TRUE (TakeCallsOf ({ DF_LIST_INDEX }).isEmpty());
    EXPECT_EQ (Get (DT_TRACK, DF_TYPE, 2).GetInt() & TrackData::masterKind, TrackData::masterKind);
}

TEST_F (TrackListFixture, ClipColumnsAreFiniteForAnyGrid)
{
    AddTracks ({ midiTrack });
    ShowList (1000, 600, true);
    Set (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (0));
    ui.RecordEveryCall();

    struct Case
    {
        int scenes;
        double viewStart, viewEnd;
        int gridWidth;
        double width;                  // 0: nothing sent
        double lastScene;
    };
    // Columns are kept between 130 and 260 pixels, and there is always at least one.
    const Case cases[] = {
        { 4, 0, 4, 0, 0, 0 },            // before the first layout
        { 4, 0, 4, -5, 0, 0 },
        { 4, 0, 4, 50, 50, 0 },          // narrower than half a column: one column
        { 4, 0, 4, 1000, 250, 3 },
        { 0, 0, 0, 1000, 250, 3 },       // no scenes
        { 20, 0, 8, 1000, 125, 7 },
        { 20, 4, 8, 700, 700.0 / 5, 8 }, // scrolled: the last visible scene from the first
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scenes) + " scenes, grid " + juce::String (c.gridWidth));
        ui.Run ([&] {
            while (CallServerDirect (DT_CLIP_SCENE, DF_LIST_SIZE).GetInt() < c.scenes)
                CallServer (DT_CLIP_SCENE, DF_ADD);
            while (CallServerDirect (DT_CLIP_SCENE, DF_LIST_SIZE).GetInt() > c.scenes)
                CallServer (DT_CLIP_SCENE, DF_REMOVE, ServerValue::FromInt (0));
        });
        ui.SetViewport (DT_CLIP_SCENE, { 0, 0, c.viewStart, c.viewEnd });
        ui.TakeCalls();
        double width = -1.0;
        ui.Run ([&] { width = list->ComputeClipColumnWidth (c.gridWidth); });
        EXPECT_TRUE (std::isfinite (width));
        EXPECT_DOUBLE_EQ (width, c.width);
        // What the list writes; the clip view's scroll bar reads the viewport as it follows.
        juce::StringArray calls;
        for (const auto& line : TakeCallsOf ({ DF_GRID_SIZE, DF_VIEWPORT_END }))
            if (line.contains ("real:"))
                calls.add (line);
        if (c.width == 0.0)
            EXPECT_TRUE (calls.isEmpty()) << calls.joinIntoString (" | ");
        else
            EXPECT_EQ (calls, juce::StringArray ("DT_CLIP_SCENE DF_GRID_SIZE - real:" + juce::String (c.width, 5) + " -",
                                                 "DT_CLIP_SCENE DF_VIEWPORT_END - real:" + juce::String (c.lastScene, 5) + " -"));
    }
}

TEST_F (TrackListFixture, ASceneDropLeftOfTheGridOrOffTheScenesSendsNothing)
{
    AddTracks ({ midiTrack });
    ui.Run ([&] {
        while (CallServerDirect (DT_CLIP_SCENE, DF_LIST_SIZE).GetInt() < 4)
            CallServer (DT_CLIP_SCENE, DF_ADD);
        while (CallServerDirect (DT_CLIP_SCENE, DF_LIST_SIZE).GetInt() > 4)
            CallServer (DT_CLIP_SCENE, DF_REMOVE, ServerValue::FromInt (0));
    });
    ShowList (1000, 600, true);
    ui.RecordEveryCall();
    ASSERT_EQ (Get (DT_CLIP_SCENE, DF_LIST_SIZE).GetInt(), 4);
    const double column = Get (DT_CLIP_SCENE, DF_GRID_SIZE).GetDouble();
    ASSERT_GT (column, 0.0);
    const int gridLeft = 102;

    struct Case
    {
        double at;                     // release x in columns from the grid's left edge
        int selected;
        juce::ModifierKeys mods;
        juce::StringArray calls;
    };
    const auto copy = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier);
    // Pressing a scene's header selects it (scene 1 here), so it is the scene a drop moves.
    const juce::String pressed = "DT_CLIP_SCENE DF_SELECT int:1 - -";
    const Case cases[] = {
        { 2.5, 0, {}, { pressed, "DT_CLIP_SCENE DF_LIST_INDEX int:1 int:2 -" } },
        { -0.1, 3, {}, { pressed } },  // just left of the grid, where division would give scene 0
        { -1.5, 0, copy, { pressed } }, // a column left: no copy, no removal, no paste at scene -1
        { 1.5, 0, {}, { pressed } },   // onto its own column
        { 4.2, 0, {}, { pressed } },   // past the last scene
        { 2.5, 0, copy, { pressed, "DT_CLIP_SCENE DF_DRAGGING_COPY int:1 - -", "DT_CLIP_SCENE DF_REMOVE int:1 - -",
                          "DT_CLIP_SCENE DF_SELECT int:2 bool:true -", "DT_CLIP_SCENE DF_DRAGGING_PASTE int:2 - -" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at);
        Set (DT_CLIP_SCENE, DF_SELECT, ServerValue::FromBool (true), c.selected);
        ui.TakeCalls();
        auto* scene = list->GetSceneButton (1);
        ASSERT_NE (scene, nullptr);
        const int x = gridLeft + juce::roundToInt (c.at * column) - scene->getX();
        ui.Press (*scene, { 10, 10 }, leftButton);
        ui.Drag (*scene, { 30, 10 }, c.mods.withFlags (leftButton));
        ui.Drag (*scene, { x, 10 }, c.mods.withFlags (leftButton));
        ui.Release (*scene, { x, 10 }, c.mods);
        Deliver();
        EXPECT_EQ (TakeCallsOf ({ DF_LIST_INDEX, DF_DRAGGING_COPY, DF_DRAGGING_PASTE, DF_REMOVE, DF_SELECT }), c.calls);
    }
}

TEST_F (TrackListFixture, ZoomButtonsZoomTheRows)
{
    AddTracks ({ midiTrack, midiTrack });
    ShowList (1000, 600);
    Set (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (1));
    ui.RecordEveryCall();
    ui.TakeCalls();

    ui.Click (list->GetZoomInButton(), { 20, 20 });
    Deliver();
    EXPECT_EQ (TakeCallsOf ({ DF_ZOOM_IN, DF_ZOOM_OUT }), juce::StringArray ("DT_TRACK DF_ZOOM_IN int:-1 bool:true -"));
    const int taller = Get (DT_TRACK, DF_HEIGHT).GetInt();
    EXPECT_GT (taller, 109);
    EXPECT_EQ (list->GetHeader (0)->getHeight(), taller);

    ui.Click (list->GetZoomOutButton(), { 20, 20 });
    Deliver();
    EXPECT_EQ (TakeCallsOf ({ DF_ZOOM_IN, DF_ZOOM_OUT }), juce::StringArray ("DT_TRACK DF_ZOOM_OUT int:-1 bool:true -"));
    EXPECT_EQ (Get (DT_TRACK, DF_HEIGHT).GetInt(), 109);
    EXPECT_EQ (list->GetHeader (0)->getHeight(), 109);

    // A button never given a direction shows "+" and sends nothing.
    auto bare = ui.Make<ZoomButton>();
    ui.Show (*bare, { 1100, 100, 65, 40 });
    ui.TakeCalls();
    ui.Click (*bare, { 20, 20 });
    Deliver();
    EXPECT_EQ (bare->getButtonText(), "+");
    for (const auto& line : ui.TakeCalls())
        EXPECT_FALSE (line.startsWith ("0 ") || line.contains ("DF_ZOOM")) << line;
}

TEST_F (TrackListFixture, HeaderWidthFollowsTheViewAndTheRowHeight)
{
    AddTracks ({ midiTrack });
    ShowList (1280, 700);
    struct Case
    {
        bool wide, clip;
        int heightIndex, width;
    };
    // In the clip view a wide header is one control wider when the rows have the default height.
    const Case cases[] = { { false, false, 1, 102 }, { false, true, 0, 102 }, { true, false, 0, 256 },
                           { true, false, 1, 256 }, { true, true, 1, 191 }, { true, true, 0, 191 + 65 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wide ? "wide" : "narrow") + (c.clip ? " clip " : " timeline ") + juce::String (c.heightIndex));
        Set (DT_SONG, c.clip ? DF_SHOW_CLIP_VIEW : DF_SHOW_TIMELINE_VIEW, ServerValue::FromBool (true));
        Set (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (c.heightIndex));
        Set (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE, ServerValue::FromBool (c.wide));
        ui.Run ([&] {
            EXPECT_EQ (list->GetHeader (0)->getWidth(), c.width);
            EXPECT_EQ (list->GetAddTrackButton().getWidth(), c.width);
            // The timeline or the clip grid starts where the headers end.
            EXPECT_EQ ((c.clip ? (juce::Component&) list->GetClipGrid() : list->GetTimeline()).getX(), c.width);
        });
    }
    // The last: wide headers of the default height in the clip view, with the scene row below.
    EXPECT_TRUE (Golden (ui.GetContent(), "track_list_clip_view_wide"));
}

TEST_F (TrackListFixture, TheRowScrollBarAndTheAddTrackButtonGoThroughTheServer)
{
    AddTracks ({ midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack, midiTrack });
    ShowList (1000, 600);
    Set (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (1));
    ui.RecordEveryCall();
    ui.TakeCalls();

    ui.Click (list->GetRowScrollBar().GetDownButton(), { 10, 10 });
    Deliver();
    EXPECT_EQ (TakeCallsOf ({ DF_FIRST_VISIBLE_TRACK_INDEX }), juce::StringArray ("DT_SONG DF_FIRST_VISIBLE_TRACK_INDEX - real:1.00000 -"));
    ui.Run ([&] {
        EXPECT_EQ (list->GetHeader (0)->GetTrackIndex(), 1);
        EXPECT_EQ (list->GetHeader (0)->getY(), 0);
    });

    ui.Click (list->GetAddTrackButton(), { 20, 10 });
    Deliver();
    EXPECT_EQ (TakeCallsOf ({ DF_SHOW_ADD_TRACK_WINDOW }), juce::StringArray ("DT_SONG DF_SHOW_ADD_TRACK_WINDOW - bool:true -"));
    EXPECT_TRUE (Get (DT_SONG, DF_SHOW_ADD_TRACK_WINDOW).GetBool());
}

TEST_F (TrackListFixture, AHeaderReleasedAboveTheRowsMovesNothing)
{
    AddTracks ({ midiTrack, midiTrack, midiTrack });
    ShowList (1000, 700);
    ui.RecordEveryCall();
    auto* header = HeaderOf (1);
    ASSERT_NE (header, nullptr);
    ui.Press (*header, { 50, 30 }, leftButton);
    ui.Drag (*header, { 50, 60 }, leftButton);
    ui.Drag (*header, { 50, 30 + 109 }, leftButton);
    EXPECT_EQ (list->GetDropRow(), 2);
    // Above the rows (over the mini timeline) there is no drop row any more.
    ui.Drag (*header, { 50, -109 - 30 }, leftButton);
    EXPECT_EQ (list->GetDropRow(), -1);
    ui.Release (*header, { 50, -109 - 30 }, {});
    Deliver();
    EXPECT_TRUE (TakeCallsOf ({ DF_LIST_INDEX }).isEmpty());
}

TEST_F (TrackListFixture, LessonStepsPointAtTheSelectedRowAndItsSwitches)
{
    AddTracks ({ midiTrack, audioTrack, midiTrack });
    Set (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE, ServerValue::FromBool (true));
    Set (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (1));
    ShowList (1280, 700);
    Set (DT_TRACK, DF_SELECT, {}, 1);
    ui.TakeHighlights();

    const auto format = [] (juce::Rectangle<int> r) {
        return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " "
               + juce::String (r.getHeight()) + " -> " + juce::String (r.getCentreX()) + " " + juce::String (r.getCentreY());
    };
    juce::StringArray expected;
    bool taken = false;
    ui.Run ([&] {
        auto* header = list->GetHeader (1);
        // The whole row of the selected track, header and timeline.
        LessonStepAddress row;
        row.dataType = DT_TRACK;
        row.function = DF_PROPERTIES;
        taken = HighlightLessonStepOnControls (row);
        expected.add (format (header->localAreaToGlobal (juce::Rectangle<int> (0, 0, 1280 - 65, 109))));
        // A switch of that row: its own button.
        LessonStepAddress solo;
        solo.dataType = DT_TRACK;
        solo.function = DF_SOLO;
        solo.index = 1;
        taken = HighlightLessonStepOnControls (solo) && taken;
        expected.add (format (header->GetSoloButton().getScreenBounds()));
    });
    EXPECT_TRUE (taken);
    EXPECT_EQ (ui.TakeHighlights(), expected);
}
