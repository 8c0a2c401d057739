// The arrangement timeline on a real song in the real server: what it draws at the rows it is
// told (goldens and pixel probes), the hit zones and cursors, the editing gestures through the
// window's peer with the server calls they make in order and what the model holds after them,
// the context menu, the paste key and file drops.

#include "tests/views/song/SongViewTestSupport.h"
#include "tests/views/song/TimelineTestSupport.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/OptionsData.h"
#include "app/ServerGridHelpers.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/Server.h"
#include "server/ServerFacade.h"
#include "server/UndoHistory.h"
#include "ui/AutoScrollTimer.h"
#include "ui/DialogStack.h"
#include "ui/PopupWindow.h"
#include "views/song/PatternMenuButton.h"
#include "views/song/TimelineControl.h"
#include "views/song/TimelineStyle.h"
#include "views/song/AutomationCurveEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

namespace
{
// 16 beats over 800 pixels: 50 pixels a beat, a one-beat grid; rows of 69 pixels.
constexpr int width = 800, rowHeight = 69, rows = 8, pixelsPerBeat = 50;
constexpr double visibleBeats = 16.0;
// Positions in the list of names that SetUp passes to AddSongWithTracks, and row numbers too while
// the first visible row is 0. Expected call lines repeat them as plain numbers, such as int:3 for
// the audio track, so a change of order has to be carried into those strings.
constexpr int instrumentA = 0, emptyInstrument = 1, instrumentM = 2, audioTrack = 3, frozenTrack = 4, mutedTrack = 5;

// The fixture behind the timeline tests: a six-track song with one track of each kind that
// matters, a timeline showing beats 0 to 16, and a recorder of the undoable calls. A test makes a
// gesture, settles the views, takes the recorded calls and then asks the model where the patterns
// are. Taking empties the recorder, so each check covers what happened since the last one. Pixel
// positions in the tests rest on 50 pixels a beat and 69 pixels a row.
class Timeline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song = AddSongWithTracks (ui, { "Keys", "Pad", "Bass", "Loops", "Frozen", "Muted" }, [this] (SongData& s) {
            auto& h = ui.GetServer();
            s.SetTimeSignature (4, 4);
            s.GetTrack (audioTrack)->SetType (TrackData::audioKind);
            s.GetTrack (frozenTrack)->Freeze (juce::File(), false);
            s.GetTrack (mutedTrack)->GetOutputRack()->SetMute (true);
            // In pixels, A covers x 200 to 300 in row 0, M covers 400 to 700 in row 2, and the
            // frozen track's pattern 100 to 500 in row 4. Nearly all probe points and press points
            // below are chosen from these ranges.
            patternA = h.AddPattern (s.GetTrack (instrumentA), 4.0, 6.0);
            patternM = h.AddPattern (s.GetTrack (instrumentM), 8.0, 14.0);
            h.AddPattern (s.GetTrack (frozenTrack), 2.0, 10.0);
            // Content that does not loop: its left edge stops where the content starts.
            for (auto* p : { patternA, patternM })
            {
                p->SetLoop (false);
                p->SetLoopPlayStart (0.0);
            }
            // The loop runs over beats 2 to 6, x 100 to 300, and brightens the rows there. A
            // therefore lies inside it and M outside, which decides the background colour expected
            // around each.
            s.SetLoop (true, 2.0, 6.0);
            // A selected pattern has handles and a menu button that change what the pointer hits,
            // so the tests begin with no pattern selected and choose their own.
            for (int t : { instrumentA, instrumentM, frozenTrack })
                s.GetTrack (t)->DeselectAll();
            s.SetSelectedChild (emptyInstrument);
        });
        timeline = ShowTimeline (ui, visibleBeats, rowHeight, { 0, 0, width, rows * rowHeight });
        Settle();
        // Calls made while the song is built and first laid out are dropped, so a test compares
        // just the calls it causes.
        calls.Take();
    }

    void TearDown() override
    {
        // The update hook is taken off and the popup hidden before the timeline is released, so
        // neither is left active without its control. The popup is shared, and one left open would
        // be found by the next test.
        ui.Run ([this] {
            ui.GetServer().GetView().onUpdate = nullptr;
            if (auto* popup = PopupWindow::GetShared())
                popup->setVisible (false);
        });
        timeline.reset();
    }

    void Settle() { SettleViews (ui); }

    // Turns a beat and a row into a point in the timeline: At (2.3, 1) is x 115 and y 69 + 34 =
    // 103. It takes beat 0 at the left edge, row 0 at the top and the standard row height, so it
    // does not fit a scrolled view or one with taller rows.
    static juce::Point<int> At (double beat, int row, int yInRow = rowHeight / 2)
    {
        return { juce::roundToInt (beat * pixelsPerBeat), row * rowHeight + yInRow };
    }

    /** One gesture: a press, drags through the points, a release at the last. The toolkit's
        clock moves first, so that gestures are no double clicks of each other. */
    void Gesture (juce::Point<int> from, std::initializer_list<juce::Point<int>> through,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        TimelineGesture (ui, *timeline, from, through, mods);
    }

    // Selects by a click, as a user would: a gesture with no drag points is a press and a release
    // in one place. The point is a quarter beat into the pattern and 8 pixels above the row's
    // bottom, below the fade handles and left of the menu button, so the click lands on the body.
    // The calls it makes are dropped.
    void Select (PatternData* pattern, int row)
    {
        Gesture (At (pattern->GetStartBeat() + 0.25, row, rowHeight - 8), {});
        calls.Take();
    }

    // A track of -1 means that no track holds the pattern.
    struct Box { int track = -1; double start = 0.0, end = 0.0, fadeIn = 0.0; int count = 0; };
    /** Where the pattern is now: its track, its range and its track's pattern count. */
    Box Find (PatternData* pattern)
    {
        Box box;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // Searches the tracks for this very object, so it follows a pattern from track to
            // track. The range, fade and count are copied while the lock is held, which lets the
            // test compare them afterwards without it.
            for (int t = 0; t < song->GetCount(); ++t)
                if (auto* track = song->GetTrack (t); track != nullptr && track->IndexOfChild (pattern) >= 0)
                    box = { t, pattern->GetStartBeat(), pattern->GetEndBeat(), pattern->GetFadeIn(), track->GetCount() };
        });
        return box;
    }

    /** The track's patterns as "start-end" in beats, in order. */
    juce::String Ranges (int trackIndex)
    {
        // Describes the patterns by their ranges and not by pointer, so a test can compare a
        // track's content before and after an undo. A missing or empty track gives an empty text.
        juce::StringArray ranges;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            if (auto* track = song->GetTrack (trackIndex))
                for (int i = 0; i < track->GetCount(); ++i)
                    if (auto* p = dynamic_cast<PatternData*> (track->GetChild (i)))
                        ranges.add (juce::String (p->GetStartBeat()) + "-" + juce::String (p->GetEndBeat()));
        });
        return ranges.joinIntoString (" ");
    }

    // Paints the whole control afresh for each probe, so the colour is that of the present state
    // and not of an earlier paint. Since painting also places the pattern's menu button, a probe
    // can move that button.
    juce::Colour Pixel (juce::Point<int> at)
    {
        juce::Colour c;
        ui.Run ([&] { c = UiHarness::Snapshot (*timeline).getPixelAt (at.x, at.y); });
        return c;
    }

    static void ExpectColour (juce::Colour actual, juce::Colour expected, const juce::String& what, int tolerance = 2)
    {
        // The distance is the largest difference in one colour channel, not a sum. The usual
        // tolerance of 2 allows for rounding when translucent colours are laid over each other;
        // blended lines and gradients need a wider one.
        const int d = juce::jmax (std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                                  std::abs (actual.getBlue() - expected.getBlue()));
        EXPECT_LE (d, tolerance) << what << ": " << actual.toDisplayString (false) << " against "
                                 << expected.toDisplayString (false);
    }

    // Members are destroyed in reverse order, so the harness, declared first, outlives the
    // recorder and the timeline. Moving it down would let it go while they still exist.
    UiHarness ui;
    UndoableCalls calls;
    SongData* song = nullptr;
    PatternData* patternA = nullptr;
    PatternData* patternM = nullptr;
    std::shared_ptr<TimelineControl> timeline;
};

//==============================================================================
TEST_F (Timeline, DrawsTheSongsRowsLoopAndPatternsAtTheRowsItIsTold)
{
    const auto style = TimelineStyle::Current();
    // Even rows have the plain colour and odd rows a contrasting shade. In the loop the
    // brightening comes first and the contrast is taken from the brightened colour, so the order
    // of the two operations matters for the odd rows.
    const auto even = style.timelineRow, odd = style.timelineRow.contrasting (0.07f);
    const auto loopEven = style.timelineRow.brighter (0.075f), loopOdd = loopEven.contrasting (0.07f);
    juce::Colour colourA;
    ui.Run ([&] { colourA = patternA->GetColour(); });

    // Between beat lines (every 20 px) and above the pattern frames (6 px down).
    // Between the beat lines (every 40 px) and above the pattern frames (6 px down).
    ExpectColour (Pixel ({ 10, 2 }), even, "even row before the loop");
    // Row 1 is the selected track's, framed from the first layout on: row 3 is a plain odd row.
    ExpectColour (Pixel ({ 10, 3 * rowHeight + 2 }), odd, "odd row before the loop");
    // x 125 is beat 2.5, inside the loop, and x 325 further down is beat 6.5, half a beat past its
    // end.
    ExpectColour (Pixel ({ 125, 2 }), loopEven, "even row in the loop");
    ExpectColour (Pixel ({ 125, 3 * rowHeight + 2 }), loopOdd, "odd row in the loop");
    ExpectColour (Pixel ({ 325, 3 * rowHeight + 2 }), odd, "odd row after the loop");
    // Pattern A, beats 4 to 6 of row 0: its frame from y 6 to 63, outlined in its colour.
    ExpectColour (Pixel ({ 225, 6 }), colourA, "A's top outline");
    ExpectColour (Pixel ({ 200, 9 }), colourA, "A's left outline");
    ExpectColour (Pixel ({ 225, 4 }), loopEven, "above A's frame");
    // x 30 is before the loop and before the frozen track's pattern, so the row's tint lies on the
    // plain row colour: even for row 4, odd for the muted row 5.
    ExpectColour (Pixel ({ 30, frozenTrack * rowHeight + 2 }), even.overlaidWith (style.frozenRow), "frozen row");
    ExpectColour (Pixel ({ 325, mutedTrack * rowHeight + 2 }), odd.overlaidWith (style.mutedRow), "muted row");
    // The shadow is compared at the last pixel column with a tolerance of 40, since its strength
    // changes across its width and the exact value there is not the point.
    ExpectColour (Pixel ({ width - 1, 2 }), style.edgeShadow.withAlpha (1.0f).overlaidWith (style.edgeShadow), "right-edge shadow", 40);

    // The selected track's row is framed, and the play marker runs down the occupied rows.
    ui.Run ([&] {
        // The notifications are handed to the timeline directly, so the test decides when they
        // come. Beat 7 puts the marker at x 350, between A and M, where no pattern hides it.
        timeline->ServerValueChanged ({ DT_TRACK, DF_SELECT, {}, {}, {} });
        timeline->PlayMarkerChanged (7.0);
    });
    Settle();
    ExpectColour (Pixel ({ 10, rowHeight }), style.selectedRowLine, "the selected row's top line");
    ExpectColour (Pixel ({ 10, 2 * rowHeight - 1 }), style.selectedRowLine, "the selected row's bottom line");
    ExpectColour (Pixel ({ 350, 30 }), style.accentText, "the play marker");
    // The last named track has index 5, so with the master track there are 7 rows. The control is
    // 8 rows high, and the probe at y 7 x 69 + 5 = 488 falls in the unused one.
    const int trackCount = mutedTrack + 2;   // with the master track
    EXPECT_NE (Pixel ({ 350, trackCount * rowHeight + 5 }).getARGB(), style.accentText.getARGB()) << "no marker below the rows";
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*timeline, SongViewGolden ("TimelineFixture"))); });

    // Told to start at track 2 with taller rows, M (beats 8 to 16) is in the top row.
    juce::Colour colourM;
    ui.Run ([&] {
        colourM = patternM->GetColour();
        // With the third track on top, M's frame runs from y 6 to 102 in the 109-pixel row. The
        // probes at 6 and 102 are its two outlines, and the one at 105 is already background. x
        // 525 is beat 10.5, inside M.
        timeline->SetFirstVisibleRow (instrumentM);
        timeline->SetRowHeight (109);
    });
    Settle();
    ExpectColour (Pixel ({ 525, 6 }), colourM, "M's top outline in the first row");
    ExpectColour (Pixel ({ 525, 109 - 7 }), colourM, "M's bottom outline at the taller row");
    ExpectColour (Pixel ({ 525, 109 - 4 }), even, "below M's frame");
}

TEST (TimelineStyleAtScale, SizesFollowTheInterfaceScale)
{
    struct Case { double scale; int handleInset, handleBarWidth, fadeHandleSize, edgeShadowWidth, minGridPixels; };
    const Case cases[] = { { 1.0, 8, 20, 10, 6, 40 }, { 1.5, 12, 30, 15, 9, 60 } };
    for (const auto& c : cases)
    {
        // The scale is given when the harness is built, so each case needs its own harness, and
        // the style has to be read while that harness exists.
        UiHarness ui (c.scale);
        ui.Run ([&] {
            const auto s = TimelineStyle::Current();
            EXPECT_EQ (s.handleInset, c.handleInset) << c.scale;
            EXPECT_EQ (s.handleBarWidth, c.handleBarWidth) << c.scale;
            EXPECT_EQ (s.fadeHandleSize, c.fadeHandleSize) << c.scale;
            EXPECT_EQ (s.edgeShadowWidth, c.edgeShadowWidth) << c.scale;
            EXPECT_EQ (s.minGridPixels, c.minGridPixels) << c.scale;
            EXPECT_EQ (s.doubleSpacing, 2 * s.spacing) << c.scale;
            // Derived from the control height: at scale 1.0, 40 / 0.62 is 64.5, which rounds to
            // 65, the figure pinned below.
            EXPECT_EQ (s.selectorWidth, juce::roundToInt (s.controlHeight / 0.62)) << c.scale;
            // The fixed figures are pinned at scale 1.0 alone; the checks above cover how sizes
            // relate to each other at both scales.
            if (c.scale == 1.0)
            {
                EXPECT_EQ (s.spacing, 3);
                EXPECT_EQ (s.controlWidth, 65);
                EXPECT_EQ (s.controlHeight, 40);
                EXPECT_EQ (s.selectorWidth, 65);
                EXPECT_EQ (s.trackRowHeight, 109);
                EXPECT_EQ (s.labelHeight, 20);
                EXPECT_EQ (s.wideControlWidth, 98);
                EXPECT_EQ (s.transportDisplayHeight, 40);
            }
        });
    }
}

TEST_F (Timeline, AnEmptyVisibleRangeDrawsOnlyTheShadowLassoAndLines)
{
    // The view starts and ends at beat 5, so it has no length and no pixel stands for a beat.
    // Drawing and hit testing must both cope with that, where a plain division by the visible
    // length would not.
    ui.SetViewport (DT_SONG, { 0.0, 600.0, 5.0, 5.0 });
    ui.Run ([&] {
        timeline->ServerValueChanged ({ DT_SONG, DF_VIEWPORT_END, {}, {}, {} });
        // An ASSERT inside a lambda returns from the lambda and not from the test, so the lines
        // after this block run even when it fails.
        ASSERT_LE (song->GetVisibleRangeLength(), 0.0);
    });
    Settle();
    const auto style = TimelineStyle::Current();
    ExpectColour (Pixel ({ 10, 2 }), style.background, "no row");
    ExpectColour (Pixel ({ 225, 30 }), style.background, "no pattern");
    ExpectColour (Pixel ({ width - 1, 2 }), style.background.overlaidWith (style.edgeShadow), "the shadow", 4);
    // Index -1 means that no pattern was found. The point lies where A would be drawn in the
    // normal view.
    ui.Run ([&] { EXPECT_EQ (timeline->FindPatternAt (225, 30).index, -1); });
    EXPECT_EQ (calls.Take(), juce::StringArray());
}

TEST_F (Timeline, PaintTimersAndMarkerTicksWriteNothingAndTheGridFollowsTheZoom)
{
    double grid = 0.0;
    ui.Run ([&] { grid = song->GetGridSize(); });
    // The visible 16 beats over 800 pixels are 0.02 beats a pixel, for which the helper gives a
    // one-beat grid. The next line pins that number, because snapping in the other tests depends
    // on it.
    EXPECT_DOUBLE_EQ (grid, ComputeGridSizeForZoom (visibleBeats / width, 0.0, 4, false));
    EXPECT_DOUBLE_EQ (grid, 1.0);

    // The song as its file holds it, the undo state and the idle counter the auto-save keeps
    // (three seconds without a user command), before and after: paint and ticks are no command.
    struct AutoSave
    {
        // The two members below read the old settings before this body runs, since member
        // initialisers come first. The destructor puts them back even when an ASSERT leaves the
        // test early; the options are global and would otherwise reach later tests.
        AutoSave() { GetOptions().autosave_song.store (true); GetOptions().autosave_interval_time.store (60); }
        ~AutoSave() { GetOptions().autosave_song.store (on); GetOptions().autosave_interval_time.store (interval); }
        const bool on = GetOptions().autosave_song.load();
        const int interval = GetOptions().autosave_interval_time.load();
    } autoSave;
    auto& server = ui.GetServer().GetServer();
    // Puts everything that must not change into one text: the song as XML, whether undo and redo
    // are possible, and the idle counter. Comparing two such texts then also catches changes the
    // test did not think of.
    const auto state = [&] {
        juce::String text;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (server.GetServerLock());
            juce::XmlElement element ("song");
            MovedFilesMap moved;
            song->WriteXml (element, {}, moved);
            text << element.toString() << "\nundo " << (int) server.GetUndoHistory()->CanUndo() << " redo "
                 << (int) server.GetUndoHistory()->CanRedo() << " idle " << server.GetAutoSaveCounter();
        });
        return text;
    };
    // Three ticks by hand bring the idle counter to 3. A counter still at 0 would look the same
    // after a reset, so the test could not notice that painting had been taken for a command.
    ui.Run ([&] { for (int i = 0; i < 3; ++i) server.timerCallback (Server::kAutoSaveTimer); });
    const auto before = state();
    ASSERT_TRUE (before.endsWith (" idle 3")) << before.fromLastOccurrenceOf ("\n", false, false);

    ui.Run ([&] {
        for (int i = 0; i < 3; ++i)
        {
            timeline->repaint();
            timeline->timerCallback (TimelineControl::recordingRepaintTimer);
            // The ticks give beats 5, 6 and 7, and the last one decides where the marker is
            // expected: 7 x 50 = 350.
            timeline->PlayMarkerChanged (5.0 + i);
        }
        UiHarness::Snapshot (*timeline);
    });
    Settle();
    EXPECT_EQ (calls.Take(), juce::StringArray());
    EXPECT_EQ (timeline->GetPlayMarkerX(), 7 * pixelsPerBeat);
    EXPECT_EQ (state(), before);

    // A wider view of the song changes the grid once; the same view again sends nothing.
    ui.SetViewport (DT_SONG, { 0.0, 600.0, 0.0, 80.0 });
    // The same notification is sent twice on purpose. 80 beats over 800 pixels are 0.1 beats a
    // pixel, which needs a coarser grid, so the first one sends the new size; the second finds it
    // already set and must send nothing.
    ui.Run ([&] { timeline->ServerValueChanged ({ DT_SONG, DF_VIEWPORT_END, {}, {}, {} }); });
    ui.Run ([&] { timeline->ServerValueChanged ({ DT_SONG, DF_VIEWPORT_END, {}, {}, {} }); });
    Settle();
    const auto sent = calls.Take();
    ASSERT_EQ (sent.size(), 1) << sent.joinIntoString (" | ");
    EXPECT_TRUE (sent[0].startsWith ("DT_SONG DF_GRID_SIZE - real:")) << sent[0];
    ui.Run ([&] { grid = song->GetGridSize(); });
    EXPECT_DOUBLE_EQ (grid, ComputeGridSizeForZoom (80.0 / width, 0.0, 4, false));
    EXPECT_GT (grid, 1.0);
}

TEST_F (Timeline, FollowingThePlayCursorPinsTheMarkerAtMidWidthWhilePlaying)
{
    auto& options = GetOptions();
    // The option is global, so its old value is kept and restored at the end. The checks between
    // are EXPECTs, which do not leave the test early and so cannot skip the restore.
    const bool followed = options.follow_play_cursor.load();
    options.follow_play_cursor.store (true);
    struct Case { bool playing; double beat; int x; };
    // Mid-width is beat 8 (x 400); once there, later beats stay there while the song plays.
    const Case cases[] = {
        { true, 2.0, 100 }, { true, 8.0, 400 }, { true, 12.0, 400 }, { true, 15.5, 400 }, { false, 12.0, 600 },
        { true, 16.5, -1 },   // past the visible end
    };
    for (const auto& c : cases)
        ui.Run ([&] {
            {
                // The inner block releases the lock before the marker is moved, so the timeline is
                // called without the test holding it.
                const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
                song->SetPlaying (c.playing);
            }
            timeline->PlayMarkerChanged (c.beat);
            EXPECT_EQ (timeline->GetPlayMarkerX(), c.x) << c.beat << (c.playing ? " playing" : " stopped");
        });
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->SetPlaying (false);
    });
    options.follow_play_cursor.store (followed);
    EXPECT_EQ (calls.Take(), juce::StringArray());
}

TEST_F (Timeline, HitZonesAndCursors)
{
    // The edge and fade handles belong to a selected pattern, so M is selected first. Unselected A
    // then shows the contrast: one pixel past its right edge is already no zone.
    Select (patternM, instrumentM);
    const int top = instrumentM * rowHeight;
    // M spans x 400 to 700 in row 2; handles 65 wide, 40 high, inset 8; its menu button covers
    // the box's bottom-right 65 x 40.
    struct Case { const char* what; juce::Point<int> at; int zone; };
    // The edge handles are mostly outside the box: 65 wide with 8 pixels inside. The left one
    // covers x 343 to 407, the right one 692 to 756, which is why 407 and 408 and again 756 and
    // 757 fall in different zones.
    const Case cases[] = {
        { "fade-in handle", { 410, top + 5 }, TimelineControl::fadeInZone },
        { "fade-out handle", { 660, top + 5 }, TimelineControl::fadeOutZone },
        { "left edge, outside the box", { 380, top + 45 }, TimelineControl::leftEdgeZone },
        { "left edge reaches 8 px in", { 407, top + 45 }, TimelineControl::leftEdgeZone },
        { "body past the left edge handle", { 408, top + 45 }, TimelineControl::bodyZone },
        { "right edge, outside the box", { 720, top + 45 }, TimelineControl::rightEdgeZone },
        { "right edge reaches 57 px out", { 756, top + 45 }, TimelineControl::rightEdgeZone },
        { "past the right edge handle", { 757, top + 45 }, TimelineControl::noZone },
        { "above the edge handles", { 380, top + 10 }, TimelineControl::noZone },
        { "body", { 600, top + 60 }, TimelineControl::bodyZone },
        { "unselected A's body", { 250, 30 }, TimelineControl::bodyZone },
        { "beside unselected A", { 301, 30 }, TimelineControl::noZone },
        { "a frozen row's pattern", { 250, frozenTrack * rowHeight + 30 }, TimelineControl::noZone },
    };
    for (const auto& c : cases)
        ui.Run ([&] {
            // The zone is checked twice: as the hit test returns it, and through the cursor set by
            // a real pointer move. A zone found correctly but not passed on to the cursor would
            // fail the second check alone.
            EXPECT_EQ (timeline->FindPatternAt (c.at.x, c.at.y).zone, c.zone) << c.what;
            ui.Move (*timeline, c.at);
            EXPECT_TRUE (timeline->getMouseCursor() == timeline->GetZoneCursor (c.zone)) << c.what << " cursor";
        });

    // A tool's cursor comes before the zone's under the pointer.
    struct Tool { const char* what; int mode; TimelineControl::ToolCursor cursor; };
    const Tool tools[] = {
        { "split tool", DF_SPLIT_MODE, TimelineControl::ToolCursor::split },
        { "paste tool", DF_PASTE_MODE, TimelineControl::ToolCursor::paste },
        { "multi-select tool", DF_MULTI_SELECT_MODE, TimelineControl::ToolCursor::multiSelect },
        { "scroll tool", DF_SCROLL_MODE, TimelineControl::ToolCursor::scroll },
    };
    int x = 560;
    for (const auto& t : tools)
    {
        ui.Run ([&] { CallServer (DT_SONG, t.mode, ServerValue::FromBool (true), {}, {}); });
        ui.Move (*timeline, { x += 5, top + 60 });   // a move to the same point is no move
        ui.Run ([&] {
            EXPECT_TRUE (timeline->getMouseCursor() == timeline->GetToolCursor (t.cursor)) << t.what;
            // Back to select mode, so that one tool's state does not carry into the next case.
            CallServer (DT_SONG, DF_SELECT_MODE, ServerValue::FromBool (true), {}, {});
        });
    }

    // A pattern narrower than its handles: without a fade-in the fade-out handle takes the whole
    // width from the left; with one, the fade-in handle moves to the right end.
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // A now covers beats 4 to 5, which is 50 pixels and less than one 65-pixel handle. Both
        // fade handles want the same pixels, and x 205 shows which of them has priority.
        patternA->SetEndBeat (5.0);
    });
    Select (patternA, instrumentA);
    ui.Run ([&] { EXPECT_EQ (timeline->FindPatternAt (205, 5).zone, TimelineControl::fadeOutZone); });
    // The call names no pattern and works on the selected one, so A must still be selected here.
    ui.Run ([&] { CallServer (DT_PATTERN, DF_FADE_IN, {}, ServerValue::FromDouble (0.5), {}); });
    Settle();
    ui.Run ([&] { EXPECT_EQ (timeline->FindPatternAt (205, 5).zone, TimelineControl::fadeInZone); });
}

TEST_F (Timeline, AMoveIsSentOnceOnReleaseAndUndoes)
{
    Select (patternA, instrumentA);
    juce::Colour colourA;
    ui.Run ([&] { colourA = patternA->GetColour(); });
    // A's body (left of its menu button); 2.3 beats right and one row down, drawn there while
    // dragging.
    ui.Advance (2000);
    ui.Press (*timeline, At (4.25, 0, 60), juce::ModifierKeys::leftButtonModifier);
    // The first drag stays in the row and the second goes on to the target: 2.3 beats right and
    // one row down. With the one-beat grid the move becomes 2 beats, so A is expected at beats 6
    // to 8.
    ui.Drag (*timeline, At (5.25, 0, 60));
    ui.Drag (*timeline, At (6.55, 1, 60));
    Settle();
    // While the button is down the move exists just on screen. Sending it on each drag event would
    // make many undoable changes of one gesture.
    EXPECT_EQ (Only (calls.Take(), { "DF_POSITION_XY", "DF_START_POSITION", "DF_END_POSITION", "DF_DRAGGING_PASTE" }),
               juce::StringArray());
    ExpectColour (Pixel ({ 325, rowHeight + 6 }), TimelineStyle::Current().accentText, "A's selection drawn at beat 6 of row 1");
    // The expected fill is built as the drawing does it: A's colour, made translucent, over the
    // colour of an odd row. x 325 is past the loop, so the loop's brightening does not come into
    // it.
    ExpectColour (Pixel ({ 325, rowHeight + 40 }),
                  TimelineStyle::Current().timelineRow.contrasting (0.07f).overlaidWith (colourA.withAlpha (TimelineStyle::Current().patternFillAlpha)),
                  "A's fill there");
    ExpectColour (Pixel ({ 225, 6 }), TimelineStyle::Current().timelineRow.brighter (0.075f), "and not at its place");
    EXPECT_EQ (Find (patternA).track, instrumentA);
    ui.Release (*timeline, At (6.55, 1, 60), juce::ModifierKeys::leftButtonModifier);
    Settle();
    // The order is part of the check: the target track is selected, then the pattern is moved by 2
    // beats and 1 track, then the change is committed. The move carries distances and not the new
    // place.
    EXPECT_EQ (Only (calls.Take(), { "DF_SELECT", "DF_POSITION_XY", "DF_COMMIT_CHANGE" }),
               juce::StringArray ({ "DT_TRACK DF_SELECT int:1 bool:true -", "DT_PATTERN DF_POSITION_XY real:2.00000 int:1 -",
                                    "DT_TRACK DF_COMMIT_CHANGE - - -" }));
    const auto moved = Find (patternA);
    EXPECT_EQ (moved.track, emptyInstrument);
    EXPECT_DOUBLE_EQ (moved.start, 6.0);
    EXPECT_DOUBLE_EQ (moved.end, 8.0);

    EXPECT_EQ (Ranges (instrumentA), "");
    EXPECT_EQ (Ranges (emptyInstrument), "6-8");
    // A single undo has to bring back both the beat and the track, which shows that the three
    // calls of the release count as one step for the user.
    ui.Run ([&] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true), {}); });
    Settle();
    EXPECT_EQ (Ranges (instrumentA), "4-6");
    EXPECT_EQ (Ranges (emptyInstrument), "");
}

TEST_F (Timeline, RowsScrolledPastTheBottomDuringAMoveCountInTheTrackItLandsOn)
{
    // Three rows in view of the six: a drag past the bottom scrolls a row at once and one a
    // period later on the toolkit's clock, each added to the rows the pointer went down.
    ui.Show (*timeline, { 0, 0, width, 3 * rowHeight });
    Settle();
    Select (patternA, instrumentA);
    // Advances the harness's clock by one scroll period and fires the timer by hand, so the number
    // of rows scrolled depends on the test and not on the speed of the machine.
    const auto tick = [&] {
        ui.Advance (SchemeMetrics::autoScrollPeriodMs);
        ui.Run ([&] { timeline->GetAutoScroll().timerCallback (AutoScrollTimer::scrollDownTimer); });
    };
    // Just below the bottom, 2.45 rows under the press.
    const auto from = At (4.25, 0, 40), below = At (4.25, 3, 2);
    ui.Advance (2000);
    ui.Press (*timeline, from, juce::ModifierKeys::leftButtonModifier);
    // The first drag stays inside the view and starts the move; the second leaves it by 2 pixels
    // at the bottom and starts the scrolling.
    ui.Drag (*timeline, At (4.25, 1, 40));
    ui.Drag (*timeline, below);
    tick();
    tick();
    Settle();
    // One row is scrolled when the pointer leaves the view and one at each of the two ticks, so
    // three in all. The position must not be sent yet.
    EXPECT_EQ (Only (calls.Take(), { "DF_FIRST_VISIBLE_TRACK_INDEX", "DF_POSITION_XY" }),
               juce::StringArray ({ "DT_SONG DF_FIRST_VISIBLE_TRACK_INDEX - real:1.00000 -",
                                    "DT_SONG DF_FIRST_VISIBLE_TRACK_INDEX - real:2.00000 -",
                                    "DT_SONG DF_FIRST_VISIBLE_TRACK_INDEX - real:3.00000 -" }));
    ui.Release (*timeline, below, juce::ModifierKeys::leftButtonModifier);
    Settle();
    // Two rows of the pointer's own and three scrolled: track 5.
    EXPECT_EQ (Only (calls.Take(), { "DF_POSITION_XY" }), juce::StringArray ("DT_PATTERN DF_POSITION_XY real:0.00000 int:5 -"));
    // 2 rows by the pointer and 3 by scrolling add up to track 5, the last named one. Counting the
    // pointer's rows alone would have put A on track 2.
    EXPECT_EQ (Find (patternA).track, mutedTrack);
    ui.Run ([&] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true), {}); });
    Settle();
    EXPECT_EQ (Find (patternA).track, instrumentA);
}

TEST_F (Timeline, APatternDraggedOntoATrackThatCannotHoldItShowsTheRefusedBox)
{
    // An instrument pattern cannot lie on an audio track, so M dragged one row down is the case
    // that has to be refused.
    Select (patternM, instrumentM);
    ui.Advance (2000);
    ui.Press (*timeline, At (11.25, instrumentM, 60), juce::ModifierKeys::leftButtonModifier);
    ui.Drag (*timeline, At (11.25, audioTrack, 60));
    Settle();
    const auto style = TimelineStyle::Current();
    const int top = audioTrack * rowHeight;
    const auto red = juce::Colour (255, 0, 0);
    // x 525 is beat 10.5, inside M, whose beats do not change because the pointer moved straight
    // down. The outline is plain red and the fill the same red at 5 percent over the odd row.
    ExpectColour (Pixel ({ 525, top + 6 }), red, "refused outline");
    ExpectColour (Pixel ({ 525, top + 30 }), style.timelineRow.contrasting (0.07f).overlaidWith (red.withAlpha (0.05f)),
                  "refused fill", 1);
    ExpectColour (Pixel ({ 525, instrumentM * rowHeight + 6 }), style.timelineRow,
                  "M is drawn only at its target");
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*timeline, SongViewGolden ("TimelineRefused"))); });
    ui.Release (*timeline, At (11.25, audioTrack, 60), juce::ModifierKeys::leftButtonModifier);
    Settle();
    // Letting go over a track that refuses the pattern leaves it where it was; the red box was a
    // preview.
    const auto after = Find (patternM);
    EXPECT_EQ (after.track, instrumentM);
    EXPECT_DOUBLE_EQ (after.start, 8.0);
}

TEST_F (Timeline, EdgesResizeOnReleaseAndFadesAreSentWhileDragging)
{
    // 45 pixels down the row is within the height of the edge handles and below the fade handles.
    const int y = instrumentM * rowHeight + 45;
    struct Case
    {
        const char* what;
        juce::Point<int> from;
        int dx;
        const char* sent;   // the one resize call on release, or none
        double start, end;
    };
    // In beats, -50 pixels is one beat in, so the end goes from 14 to 13. -1000 would put it at
    // -6, and it stops one grid step after the start, at 9. On the left, 100 pixels moves the
    // start from 8 to 10. Moving it further out would need content before the beginning, which a
    // pattern without a loop does not have, so nothing changes and nothing is sent.
    const Case cases[] = {
        { "right edge one beat in", { 720, y }, -50, "DT_PATTERN DF_END_POSITION - real:13.00000 -", 8.0, 13.0 },
        { "right edge past the start stops a grid step after it", { 720, y }, -1000,
          "DT_PATTERN DF_END_POSITION - real:9.00000 -", 8.0, 9.0 },
        { "left edge two beats in", { 380, y }, 100, "DT_PATTERN DF_START_POSITION - real:10.00000 -", 10.0, 14.0 },
        { "left edge out stops at the content start", { 380, y }, -150, nullptr, 8.0, 14.0 },
        { "left edge far out never passes beat 0", { 380, y }, -1000, nullptr, 8.0, 14.0 },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // Sets the range directly in the model, because each case resizes the pattern and the
            // next one expects beats 8 to 14 again.
            patternM->SetStartBeat (8.0);
            patternM->SetEndBeat (14.0);
            patternM->SetLoopPlayStart (0.0);
        });
        Select (patternM, instrumentM);
        ui.Advance (2000);
        ui.Press (*timeline, c.from, juce::ModifierKeys::leftButtonModifier);
        ui.Drag (*timeline, c.from + juce::Point<int> (c.dx, 0));
        Settle();
        // Resizing is held back until the release, unlike the fades further down. Taking the calls
        // here also separates what the drag sent from what the release sends.
        EXPECT_EQ (Only (calls.Take(), { "DF_START_POSITION", "DF_END_POSITION" }), juce::StringArray()) << c.what;
        ui.Release (*timeline, c.from + juce::Point<int> (c.dx, 0), juce::ModifierKeys::leftButtonModifier);
        Settle();
        const auto sent = Only (calls.Take(), { "DF_START_POSITION", "DF_END_POSITION" });
        EXPECT_EQ (sent, c.sent != nullptr ? juce::StringArray (c.sent) : juce::StringArray()) << c.what;
        const auto box = Find (patternM);
        EXPECT_DOUBLE_EQ (box.start, c.start) << c.what;
        EXPECT_DOUBLE_EQ (box.end, c.end) << c.what;
    }

    // The fade-in handle: the fade goes to the server during the drag.
    Select (patternM, instrumentM);
    ui.Advance (2000);
    ui.Press (*timeline, { 410, instrumentM * rowHeight + 5 }, juce::ModifierKeys::leftButtonModifier);
    // 100 pixels are 2 beats, the fade expected. The calls and the model are looked at before the
    // release, since the point is that the fade is already there during the drag.
    ui.Drag (*timeline, { 510, instrumentM * rowHeight + 5 });
    Settle();
    EXPECT_EQ (Only (calls.Take(), { "DF_FADE_IN" }), juce::StringArray ("DT_PATTERN DF_FADE_IN - real:2.00000 -"));
    EXPECT_DOUBLE_EQ (Find (patternM).fadeIn, 2.0);
    ui.Release (*timeline, { 510, instrumentM * rowHeight + 5 }, juce::ModifierKeys::leftButtonModifier);
    Settle();
}

TEST_F (Timeline, ADoubleClickOnAnEmptyRowAddsAPatternAtTheSnappedBeat)
{
    // Beat 2.3 snaps to 2.0 on the one-beat grid, and the track is the empty one, so the double
    // click cannot hit a pattern.
    const auto at = At (2.3, emptyInstrument);
    ui.Advance (2000);
    // The clock was moved before the pair and not between the two clicks, so the second counts as
    // a double click.
    ui.Click (*timeline, at);
    ui.Click (*timeline, at);
    Settle();
    EXPECT_EQ (Only (calls.Take(), { "DF_DESELECT_ALL", "DF_PLAY_START_MARKER", "DF_ADD" }),
               // The first click's release deselects; the second press adds.
               juce::StringArray ({ "DT_PATTERN DF_DESELECT_ALL - - -", "DT_PATTERN DF_DESELECT_ALL - - -",
                                    "DT_SONG DF_PLAY_START_MARKER - real:2.00000 -",
                                    "DT_PATTERN DF_ADD real:2.00000 - int:1" }));
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto* track = song->GetTrack (emptyInstrument);
        ASSERT_EQ (track->GetCount(), 1);
        EXPECT_DOUBLE_EQ (dynamic_cast<PatternData*> (track->GetChild (0))->GetStartBeat(), 2.0);
    });
}

TEST_F (Timeline, SplitModeSplitsAtTheNearestGridLineAndReturnsToSelect)
{
    ui.Run ([&] { CallServer (DT_SONG, DF_SPLIT_MODE, ServerValue::FromBool (true), {}, {}); });
    Settle();
    // Drops the call that switched the mode on, so that the list holds just what the click sent.
    calls.Take();
    // Beat 10.2 is nearest to the grid line at 10, which lies inside M, so M becomes 8 to 10 and
    // 10 to 14.
    Gesture (At (10.2, instrumentM), {});
    EXPECT_EQ (Only (calls.Take(), { "DF_SPLIT", "DF_SELECT_MODE" }),
               juce::StringArray ({ "DT_PATTERN DF_SPLIT - real:10.00000 -", "DT_SONG DF_SELECT_MODE bool:true - -" }));
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto* track = song->GetTrack (instrumentM);
        ASSERT_EQ (track->GetCount(), 2);
        auto* first = dynamic_cast<PatternData*> (track->GetChild (0));
        auto* second = dynamic_cast<PatternData*> (track->GetChild (1));
        // The test does not assume which half comes first among the track's children. Whatever
        // their order, the smaller end and the larger start must both be the split point, so the
        // halves meet without gap or overlap.
        EXPECT_DOUBLE_EQ (juce::jmin (first->GetEndBeat(), second->GetEndBeat()), 10.0);
        EXPECT_DOUBLE_EQ (juce::jmax (first->GetStartBeat(), second->GetStartBeat()), 10.0);
    });
    // The split mode lasts for one split; this asks the server itself whether it has been left.
    ui.Run ([&] { EXPECT_FALSE (CallServerDirect (DT_SONG, DF_SPLIT_MODE).GetBool()); });
}

TEST_F (Timeline, TheCurveEditorLiesOverTheSelectedTrackWhileItIsShownWithACurveSelected)
{
    ui.Run ([&] {
        CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (instrumentM), ServerValue::FromBool (true), {});
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // The curve is added straight to the model, with the editor not yet shown. A selected
        // curve alone must leave the editor hidden, which the first check below confirms; both
        // conditions are needed.
        auto* curves = song->GetTrack (instrumentM)->GetOutputRack()->GetAutomationSet();
        curves->AddCurve (new AutomationCurveData());
        curves->SetSelectedChild (0);
    });
    Settle();
    ui.Run ([&] { EXPECT_FALSE (timeline->GetCurveEditor().isVisible()); });
    ui.Run ([&] { CallServer (DT_RACK_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, {}, ServerValue::FromBool (true), {}); });
    Settle();
    ui.Run ([&] {
        EXPECT_TRUE (timeline->GetCurveEditor().isVisible());
        EXPECT_EQ (timeline->GetCurveEditor().getBounds(), juce::Rectangle<int> (0, instrumentM * rowHeight, width, rowHeight));
        // The new height has to move the editor at once, since the bounds are read in the same run
        // without settling: the top goes from 2 x 69 = 138 to 2 x 100 = 200.
        timeline->SetRowHeight (100);
        EXPECT_EQ (timeline->GetCurveEditor().getBounds(), juce::Rectangle<int> (0, instrumentM * 100, width, 100));
    });
    ui.Run ([&] { CallServer (DT_RACK_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, {}, ServerValue::FromBool (false), {}); });
    Settle();
    ui.Run ([&] { EXPECT_FALSE (timeline->GetCurveEditor().isVisible()); });
}

TEST_F (Timeline, AShiftCtrlDragCopiesAndTheLassoStartsPastTheGridMinimum)
{
    Select (patternA, instrumentA);
    // The drag goes straight down, so the paste carries 0 beats and 1 track. With both modifiers
    // held the copy call must come before the paste, and no position call may appear, as that
    // would move the original.
    Gesture (At (4.25, 0, 60), { At (4.25, 1, 60) }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                                         | juce::ModifierKeys::shiftModifier
                                                                         | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (Only (calls.Take(), { "DF_DRAGGING_COPY", "DF_DRAGGING_PASTE", "DF_POSITION_XY" }),
               juce::StringArray ({ "DT_PATTERN DF_DRAGGING_COPY - - -", "DT_PATTERN DF_DRAGGING_PASTE real:0.00000 int:1 -" }));

    // 40 pixels across three rows is no lasso; one more is.
    ui.Advance (2000);
    ui.Press (*timeline, At (14.0, 0), juce::ModifierKeys::leftButtonModifier);
    // The lasso's threshold is counted in horizontal pixels alone: going down three rows does not
    // start it while the width is just 40, the smallest grid width at this scale.
    ui.Drag (*timeline, At (14.0, 3) + juce::Point<int> (40, 0));
    ui.Run ([&] { EXPECT_EQ (timeline->GetLassoRectangle().getWidth(), 0); });
    ui.Drag (*timeline, At (14.0, 3) + juce::Point<int> (41, 0));
    // In height the lasso takes whole rows, 0 to 3, though both ends of the drag are in the middle
    // of a row. In width it follows the pointer exactly.
    ui.Run ([&] { EXPECT_EQ (timeline->GetLassoRectangle(), juce::Rectangle<int> (700, 0, 41, 4 * rowHeight)); });
    ui.Release (*timeline, At (14.0, 3) + juce::Point<int> (41, 0), juce::ModifierKeys::leftButtonModifier);
    Settle();
    EXPECT_EQ (Only (calls.Take(), { "DF_LASSO_START", "DF_LASSO_END" }),
               juce::StringArray ({ "DT_PATTERN DF_LASSO_START real:14.00000 int:0 bool:true",
                                    "DT_PATTERN DF_LASSO_END real:14.82000 int:3 bool:true" }));
    ui.Run ([&] { EXPECT_EQ (timeline->GetLassoRectangle().getWidth(), 0); });
}

TEST_F (Timeline, ARightClickSelectsAndOpensTheMenuButNeverEdits)
{
    struct Case { const char* what; int mode; juce::Point<int> at; };
    // Mode 0 means that no tool is switched on. In each row the same gesture with the left button
    // would edit: move A, add a pattern, glue or split.
    const Case cases[] = {
        { "right drag on A", 0, At (4.25, instrumentA, 60) },
        { "right double click on an empty row", 0, At (3.0, emptyInstrument) },
        { "right click in glue mode", DF_GLUE_MODE, At (4.25, instrumentA, 60) },
        { "right click in split mode", DF_SPLIT_MODE, At (11.25, instrumentM, 60) },
    };
    const auto right = juce::ModifierKeys::rightButtonModifier;
    for (const auto& c : cases)
    {
        if (c.mode != 0)
            ui.Run ([&] { CallServer (DT_SONG, c.mode, ServerValue::FromBool (true), {}, {}); });
        Settle();
        calls.Take();
        ui.Advance (2000);
        ui.Press (*timeline, c.at, right, UiHarness::Source::mouse, 0, 10);
        ui.Run ([&] {
            EXPECT_TRUE (PopupWindow::GetShared()->isVisible()) << c.what;
            // The menu is closed in between so that the drag and the second press reach the
            // timeline and not the open popup.
            PopupWindow::GetShared()->setVisible (false);
        });
        ui.Drag (*timeline, c.at + juce::Point<int> (60, rowHeight), right);
        ui.Release (*timeline, c.at + juce::Point<int> (60, rowHeight), right);
        // The clock has not been moved since the first press, so this one can count as the second
        // of a double click, which with the left button adds a pattern.
        ui.Press (*timeline, c.at, right, UiHarness::Source::mouse, 0, 10);
        ui.Release (*timeline, c.at, right);
        Settle();
        const auto sent = calls.Take();
        // The list names the calls that edit, deselect or leave a tool's mode. Selecting is
        // allowed and therefore not in it.
        EXPECT_EQ (Only (sent, { "DF_POSITION_XY", "DF_GLUE", "DF_SPLIT", "DF_ADD", "DF_SELECT_MODE", "DF_LASSO_START",
                                 "DF_DESELECT_ALL", "DF_COMMIT_CHANGE" }),
                   juce::StringArray()) << c.what << ": " << sent.joinIntoString (" | ");
        ui.Run ([&] { PopupWindow::GetShared()->setVisible (false); });
        EXPECT_EQ (Find (patternA).track, instrumentA) << c.what;
        EXPECT_DOUBLE_EQ (Find (patternA).start, 4.0) << c.what;
        EXPECT_EQ (Find (patternM).count, 1) << c.what;
        if (c.mode != 0)
            ui.Run ([&] { CallServer (DT_SONG, DF_SELECT_MODE, ServerValue::FromBool (true), {}, {}); });
    }
}

TEST_F (Timeline, AFrozenRowOffersToUnfreezeFromItsMiddleOnlyAndLessonsPointAtTheCurrentPattern)
{
    struct Case { const char* what; int x; int dialogs; };
    // The icon's area begins 64 pixels left of the middle, so x 335 misses it and x 336 hits it.
    // The numbers are dialogs open in total, and the first case must therefore open none.
    const Case cases[] = { { "left of the icon", width / 2 - 65, 0 }, { "on the icon", width / 2 - 64, 1 } };
    for (const auto& c : cases)
    {
        Gesture ({ c.x, frozenTrack * rowHeight + 30 }, {});
        ui.Run ([&] { EXPECT_EQ (ui.GetDialogs().GetSize(), c.dialogs) << c.what; });
        // A click on a frozen row still selects its track, with or without the dialog, but it
        // neither deselects patterns nor adds one.
        EXPECT_EQ (Only (calls.Take(), { "DF_SELECT", "DF_DESELECT_ALL", "DF_ADD" }),
                   juce::StringArray ("DT_TRACK DF_SELECT int:4 bool:true -")) << c.what;
    }

    ui.Run ([&] {
        CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (instrumentM), ServerValue::FromBool (true), {});
        CallServer (DT_PATTERN, DF_SELECT, ServerValue::FromInt (0), ServerValue::FromBool (true), ServerValue::FromBool (true));
    });
    Settle();
    juce::Point<int> screen;
    ui.Run ([&] {
        screen = timeline->getScreenPosition();
        // A step that asks for the pattern editor is answered by marking the selected pattern. The
        // second function is not one the timeline answers: it returns false and leaves no
        // highlight, so the list taken below has one entry.
        LessonStepAddress step;
        step.dataType = DT_SONG;
        step.function = DF_SHOW_PATTERN_EDITOR;
        EXPECT_TRUE (timeline->HighlightLessonStep (step));
        step.function = DF_SHOW_TRACKS;
        EXPECT_FALSE (timeline->HighlightLessonStep (step));
    });
    // M: beats 8 to 14 of row 2, 2 pixels wider.
    const juce::Rectangle<int> area (screen.x + 400, screen.y + 2 * rowHeight, 302, rowHeight);
    EXPECT_EQ (ui.TakeHighlights(), juce::StringArray (area.toString() + " -> " + juce::String (area.getCentreX()) + " "
                                                       + juce::String (area.getCentreY())));
}

TEST_F (Timeline, ALoopingPatternIsCutIntoNotchedPassesWithItsFades)
{
    juce::Colour colour;
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Three beats of content one beat long make three passes of 50 pixels each. The half-beat
        // fade is 25 pixels wide, which gives the probe at x 25 its place.
        auto* loops = ui.GetServer().AddPattern (song->GetTrack (emptyInstrument), 0.0, 3.0);
        loops->SetLoop (true);
        loops->SetLoopStart (0.0);
        loops->SetLoopEnd (1.0);
        loops->SetLoopPlayStart (0.0);
        loops->SetFadeIn (0.5);
        // The pattern is deselected so that its outline shows its own colour and not that of a
        // selection, and so that no handles cover the edges being probed.
        loops->SetSelected (false);
        song->GetTrack (emptyInstrument)->DeselectAll();
        colour = loops->GetColour();
        // The pattern was changed in the model directly, so the test asks for the repaint itself.
        timeline->repaint();
    });
    Settle();
    const int top = rowHeight + 6, bottom = 2 * rowHeight - 7;   // the frame, 6 px in from the row
    // Passes meet at beats 1 and 2 (x 50 and 100): a V notch 6 deep in the top and bottom edges
    // and a line between them.
    ExpectColour (Pixel ({ 75, top }), colour, "top edge between the notches");
    // x 100 is the seam between the second and third pass. At the top edge the notch leaves a gap,
    // while 20 pixels further down the dividing line has the pattern's colour.
    EXPECT_NE (Pixel ({ 100, top }).getARGB(), colour.getARGB()) << "the notch leaves the edge";
    ExpectColour (Pixel ({ 100, top + 20 }), colour, "the line between passes");
    ExpectColour (Pixel ({ 75, bottom }), colour, "bottom edge");
    // The fade-in line rises from the bottom-left corner to the top 25 px in.
    ExpectColour (Pixel ({ 25, top }), colour.contrasting (0.3f), "the fade-in line's top", 40);
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*timeline, SongViewGolden ("TimelineLoopingPattern"))); });
}

//==============================================================================
juce::StringArray MenuTexts()
{
    juce::StringArray texts;
    auto* popup = PopupWindow::GetShared();
    // A closed menu gives an empty list, the same as a menu without rows, so comparing two such
    // lists proves nothing unless one is known to have entries.
    if (popup == nullptr || ! popup->isVisible())
        return texts;
    for (int i = 0; i < popup->GetNumRows(); ++i)
        if (auto* row = popup->GetRow (i); row != nullptr && ! row->IsSeparator())
            texts.add (row->GetText() + (row->isEnabled() ? "" : " "));
    return texts;
}

TEST_F (Timeline, TheMenuFollowsTheTrackAndSelectionAndItsItemsCallTheServer)
{
    // The test decides whether there is something to paste, so the menu does not depend on what a
    // clipboard happens to hold.
    ui.AddTestHandlers ({ DF_CAN_PASTE });
    struct Case { const char* what; int track; PatternData* select; bool canPaste; juce::StringArray items; };
    const Case cases[] = {
        { "instrument track, A selected", instrumentA, patternA, false,
          { "Snap", "Cut", "Copy", "Color", "Breakup Loops", "Split", "Glue", "Print Curve", "Delete" } },
        { "instrument track, A selected, clipboard", instrumentA, patternA, true,
          { "Snap", "Cut", "Copy", "Paste", "Color", "Breakup Loops", "Split", "Glue", "Print Curve", "Delete" } },
        { "empty instrument track, clipboard", emptyInstrument, nullptr, true, { "Snap", "Paste Pattern" } },
        { "empty audio track", audioTrack, nullptr, false, { "Snap", "Loop Browser...", "Import Audio File..." } },
        { "frozen track", frozenTrack, nullptr, true, { "Snap" } },
    };
    for (const auto& c : cases)
    {
        ui.SetState (DT_PATTERN, DF_CAN_PASTE, ServerValue::FromBool (c.canPaste));
        ui.Run ([&] {
            CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (c.track), ServerValue::FromBool (true), {});
            // Clears the selection left by the previous case before the new one is made, since the
            // menu depends on both the track and the selection. The frozen track shows Snap alone
            // even though pasting is possible.
            CallServer (DT_PATTERN, DF_DESELECT_ALL);
            if (c.select != nullptr)
                CallServer (DT_PATTERN, DF_SELECT, ServerValue::FromInt (0), ServerValue::FromBool (true), ServerValue::FromBool (true));
        });
        Settle();
        ui.Run ([&] { timeline->ShowContextMenu(); });
        ui.Flush();
        ui.Run ([&] {
            EXPECT_EQ (MenuTexts(), c.items) << c.what;
            PopupWindow::GetShared()->setVisible (false);
        });
    }

    // Results: the ids other menus share, as the calls they make.
    ui.Run ([&] {
        CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (instrumentM), ServerValue::FromBool (true), {});
        CallServer (DT_PATTERN, DF_SELECT, ServerValue::FromInt (0), ServerValue::FromBool (true), ServerValue::FromBool (true));
    });
    Settle();
    calls.Take();
    struct Result { int id; const char* call; };
    // Each row is the number a menu returns and the one call it must turn into. For the curve
    // items the number carries the choice: 40003 arrives as int:2 and 50001 as int:0, while 40000
    // sends no number at all.
    const Result results[] = {
        { 1828, "DT_SONG DF_SPLIT - bool:true -" },
        { 1830, "DT_SONG DF_GLUE bool:false bool:true -" },
        { 1839, "DT_SONG DF_SNAP_TO_GRID - bool:false -" },
        { 1827, "DT_PATTERN DF_SPLIT - - -" },
        { 40000, "DT_PATTERN_AUTOMATION_CURVE DF_PRINT_AUTOMATION - - -" },
        { 40003, "DT_PATTERN_AUTOMATION_CURVE DF_PRINT_AUTOMATION int:2 - -" },
        { 50001, "DT_RACK_AUTOMATION_CURVE DF_PRINT_AUTOMATION int:0 - -" },
        { 1975, "DT_SONG DF_SHOW_AUDIO_FILE_BROWSER - bool:true -" },
        { 1829, "DT_SONG DF_QUANTIZE - bool:true -" },
        { 1786, "DT_TRACK DF_REMOVE_ALL - - -" },
        { 1777, "DT_PATTERN DF_REMOVE - - -" },
    };
    for (const auto& r : results)
    {
        // Hands over the result as a finished menu would, without opening one, so items that the
        // current track's menu does not offer can be tried as well.
        ui.Run ([&] { timeline->modalStateFinished (r.id); });
        EXPECT_EQ (calls.Take(), juce::StringArray (r.call)) << r.id;
    }
}

TEST_F (Timeline, ThePatternMenuButtonSitsAtTheSelectedPatternsCornerAndOpensTheSameMenu)
{
    Select (patternA, instrumentA);
    auto& button = timeline->GetPatternMenuButton();
    juce::Rectangle<int> bounds;
    ui.Run ([&] {
        // The button gets its place during painting, so its bounds mean nothing until the timeline
        // has been drawn once after the selection.
        UiHarness::Snapshot (*timeline);   // placed when painted
        ASSERT_TRUE (button.isVisible());
        bounds = button.getBounds();
    });
    // A spans x 200 to 300 of row 0; the button is 65 x 40 in its bottom-right corner.
    EXPECT_EQ (bounds, juce::Rectangle<int> (300 - 65, rowHeight - 40, 65, 40));
    ui.Click (button, { 30, 20 });
    ui.Flush();
    juce::StringArray fromButton, fromRightClick;
    ui.Run ([&] {
        fromButton = MenuTexts();
        PopupWindow::GetShared()->setVisible (false);
        timeline->ShowContextMenu();
    });
    ui.Flush();
    ui.Run ([&] {
        fromRightClick = MenuTexts();
        PopupWindow::GetShared()->setVisible (false);
    });
    // Two empty lists would be equal too, so this makes sure that the button really opened a menu.
    EXPECT_FALSE (fromButton.isEmpty());
    EXPECT_EQ (fromButton, fromRightClick);

    // A pattern narrower than the button hides it.
    ui.Run ([&] {
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // At beats 4 to 5 A is 50 pixels wide and the button 65, so it no longer fits. The
            // lock is released before painting, and the painting must come before the check, as it
            // decides whether the button shows.
            patternA->SetEndBeat (5.0);
        }
        UiHarness::Snapshot (*timeline);
        EXPECT_FALSE (button.isVisible());
    });
}

TEST_F (Timeline, MenuPasteUsesTheLastSnappedClickAndCtrlVPastesUnsnappedAtThePointer)
{
    ui.AddTestHandlers ({ DF_CAN_PASTE, DF_PASTE });
    ui.SetState (DT_PATTERN, DF_CAN_PASTE, ServerValue::FromBool (true));
    // The click at 3.3 is remembered as beat 3.0, and the menu's paste uses that place even if the
    // pointer has gone elsewhere since.
    Gesture (At (3.3, emptyInstrument), {});
    calls.Take();
    ui.Run ([&] { timeline->modalStateFinished (1781); });
    EXPECT_EQ (calls.Take(), juce::StringArray ("DT_PATTERN DF_PASTE - real:3.00000 -"));

    ui.Move (*timeline, At (3.3, emptyInstrument));
    // The key pastes at the pointer's own beat, 3.3, and names the track under it, while the
    // menu's call left the track out. This is why the pointer is moved there first.
    ui.Run ([&] { EXPECT_TRUE (timeline->keyPressed (juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0), timeline.get())); });
    const auto sent = calls.Take();
    ASSERT_EQ (sent.size(), 1);
    EXPECT_TRUE (sent[0].startsWith ("DT_PATTERN DF_PASTE int:1 real:3.30000")) << sent[0];
    // The same key without an originating component is not taken, so it stays free for others to
    // handle.
    ui.Run ([&] { EXPECT_FALSE (timeline->keyPressed (juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0), nullptr)); });
}

TEST_F (Timeline, DroppedFilesLoadOnTheAudioTrackOrMakeOneTrackEach)
{
    TempFolder folder;
    // Writes a real file of 4410 silent samples, a tenth of a second at 44100 Hz. The writer owns
    // the stream and closes it when it goes out of scope at the end, so the file is complete
    // before its path is used.
    const auto write = [&] (const char* name) {
        const auto file = folder.Get().getChildFile (name);
        juce::AudioBuffer<float> buffer (1, 4410);
        buffer.clear();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file.getFullPathName();
    };
    const auto one = write ("one.wav"), two = write ("two.wav");
    const auto missing = folder.Get().getChildFile ("missing.wav").getFullPathName();

    ui.Run ([&] {
        EXPECT_TRUE (timeline->isInterestedInFileDrag ({ one, two }));
        // One file of another kind among the dragged ones is enough to refuse the whole drag.
        EXPECT_FALSE (timeline->isInterestedInFileDrag ({ one, folder.Get().getChildFile ("notes.txt").getFullPathName() }));
    });

    // Through the window's peer, as a drag from another program arrives.
    const auto drop = [&] (juce::StringArray files, juce::Point<int> at) {
        ui.Run ([&] {
            juce::ComponentPeer::DragInfo info;
            info.files = files;
            // The peer expects a position relative to its window, so the window's origin is taken
            // off the global point.
            info.position = timeline->localPointToGlobal (at) - timeline->getPeer()->getBounds().getPosition();
            timeline->getPeer()->handleDragMove (info);
            timeline->getPeer()->handleDragDrop (info);
        });
        Settle();
    };
    // Beat 6.7 is placed at 6.0, the grid line before it, and not at 7.0, the nearest one. A drop
    // on an audio track loads there and adds no track.
    drop ({ one }, At (6.7, audioTrack));
    const juce::String loadOne = "DT_AUDIO_FILE_SOUND DF_LOAD str:" + one + " - -";
    const juce::String loadTwo = "DT_AUDIO_FILE_SOUND DF_LOAD str:" + two + " - -";
    EXPECT_EQ (Only (calls.Take(), { "DF_SELECT", "DF_PASTE_MARKER", "DF_LOAD", "DF_ADD" }),
               Lines ({ "DT_TRACK DF_SELECT int:3 bool:true -", "DT_SONG DF_PASTE_MARKER - real:6.00000 -", loadOne }));

    // A drop on an instrument track makes a new audio track for each file. The missing file is
    // passed over before its track is added, so there are two tracks for three names, both
    // starting at beat 2.
    drop ({ one, missing, two }, At (2.0, instrumentA));
    EXPECT_EQ (Only (calls.Take(), { "DF_PASTE_MARKER", "DF_LOAD", "DF_ADD" }),
               Lines ({ "DT_TRACK DF_ADD - int:3 -", "DT_SONG DF_PASTE_MARKER - real:2.00000 -", loadOne, "DT_TRACK DF_ADD - int:3 -",
                        "DT_SONG DF_PASTE_MARKER - real:2.00000 -", loadTwo }));
    // The loads may still be reading the files, and the folder is removed when the test ends, so
    // the jobs have to finish first.
    ui.GetServer().WaitForJobs();
}
TEST_F (Timeline, TwoFingersOrAScrollClickScrollTheRowsAndTheBeatsAndEditNothing)
{
    // The platform has one touch pointer: the first finger comes through the window's peer and
    // the second finger's press and release are handed to the timeline as a second source would
    // be. Fingers dragged 40 pixels left and two rows down scroll by 0.8 beats and two tracks.
    const int threshold = GetDrawingMetrics().dragThreshold;
    ASSERT_GT (threshold, 0);
    const auto touch = UiHarness::Source::touch;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto secondFinger = [&] (bool down) {
        ui.Run ([&] {
            const auto at = At (12.0, 4).toFloat();
            const auto now = juce::Time::getCurrentTime();
            // Built by hand and given to the timeline directly. The modifiers carry the button on
            // the press and are empty on the release, so the timeline can tell that this finger
            // has been lifted.
            const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at,
                                      down ? juce::ModifierKeys (left) : juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f,
                                      0.0f, timeline.get(), timeline.get(), now, at, now, 1, false);
            down ? timeline->mouseDown (e) : timeline->mouseUp (e);
        });
    };
    struct Case
    {
        const char* name;
        bool twoFingers;
        juce::ModifierKeys mods;
    };
    for (const auto& c : { Case { "two fingers", true, left },
                           Case { "an alt drag", false, juce::ModifierKeys (left | juce::ModifierKeys::altModifier) } })
    {
        SCOPED_TRACE (c.name);
        // Both cases start from beat 0 and the first track, because the gesture scrolls and the
        // second case would otherwise begin where the first ended.
        ui.SetViewport (DT_SONG, { 0.0, 600.0, 0.0, visibleBeats });
        ui.Run ([&] { CallServer (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, {}, ServerValue::FromDouble (0.0), {}); });
        Select (patternA, instrumentA);
        // The first finger lands on A's body, which a drag alone would move.
        const auto from = At (4.5, 0, 40);
        ui.Advance (2000);
        ui.Press (*timeline, from, c.mods, c.twoFingers ? touch : UiHarness::Source::mouse);
        if (c.twoFingers)
            secondFinger (true);
        Settle();
        // Dropped after the fingers are down, so that the selection made by the press does not
        // count as part of the scroll.
        calls.Take();
        const auto source = c.twoFingers ? touch : UiHarness::Source::mouse;
        // Past twice the threshold sideways the two fingers are a scroll, not a pinch.
        ui.Drag (*timeline, from.translated (-(2 * threshold + 1), 0), c.mods, source);
        ui.Drag (*timeline, from.translated (-40, 2 * rowHeight), c.mods, source);
        ui.Release (*timeline, from.translated (-40, 2 * rowHeight), c.mods.withoutMouseButtons(), source);
        if (c.twoFingers)
            secondFinger (false);
        Settle();
        const auto gestureCalls = calls.Take();
        // Several scroll calls may be sent on the way, so just the last is compared: two rows of
        // 69 pixels make track 2.
        EXPECT_EQ (Only (gestureCalls, { "DF_FIRST_VISIBLE_TRACK_INDEX" }).strings.getLast(),
                   "DT_SONG DF_FIRST_VISIBLE_TRACK_INDEX - real:2.00000 -");
        EXPECT_EQ (Only (gestureCalls, { "DF_POSITION_XY", "DF_DRAGGING_PASTE", "DF_START_POSITION", "DF_END_POSITION",
                                         "DF_FADE_IN", "DF_FADE_OUT", "DF_LASSO_START", "DF_COMMIT_CHANGE" }),
                   juce::StringArray());
        const auto view = ui.GetViewport (DT_SONG);
        // 40 pixels are 0.8 beats, and both ends of the view move by the same amount, so the zoom
        // is unchanged.
        EXPECT_NEAR (view.start, 0.8, 1e-9);
        EXPECT_NEAR (view.end, visibleBeats + 0.8, 1e-9);
        ui.Run ([&] { EXPECT_DOUBLE_EQ (song->GetFirstVisibleTrack(), 2.0); });
        const auto a = Find (patternA);
        EXPECT_EQ (a.track, instrumentA);
        EXPECT_DOUBLE_EQ (a.start, 4.0);

        // Every finger was let go: the next touch is a press of its own again, which edits.
        ui.Run ([&] { CallServer (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, {}, ServerValue::FromDouble (0.0), {}); });
        ui.SetViewport (DT_SONG, { 0.0, 600.0, 0.0, visibleBeats });
        Settle();
        // The finger comes down on what the screen shows: the selected pattern's menu button is
        // placed where it is drawn, and a paint between the two calls above drew it for a view
        // scrolled back in rows but not yet in beats, over the pattern's body.
        ui.Run ([&] { UiHarness::Snapshot (*timeline); });
        ui.Advance (2000);
        ui.Press (*timeline, At (4.25, 0, 60), left, touch);
        ui.Drag (*timeline, At (5.25, 0, 60), left, touch);
        ui.Release (*timeline, At (5.25, 0, 60), {}, touch);
        Settle();
        // The same finger now drags A by one beat in its own row. A scroll still thought to be
        // active would have moved the view in its place.
        EXPECT_EQ (Only (calls.Take(), { "DF_POSITION_XY" }), juce::StringArray ("DT_PATTERN DF_POSITION_XY real:1.00000 int:0 -"));
        // Undone so that A is at beat 4 again for the next case, which presses on it there.
        ui.Run ([&] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true), {}); });
        Settle();
        EXPECT_DOUBLE_EQ (Find (patternA).start, 4.0);
        calls.Take();
    }
}
TEST_F (Timeline, APatternDraggedWithTheXServersOwnPointerMovesOnRelease)
{
    // Real pointer events from the display (xdotool), as a hand makes them: the framework's X
    // layer, not the test, turns them into the press, drags and release.
    if (std::system ("command -v xdotool > /dev/null") != 0)
        GTEST_SKIP() << "needs xdotool (scripts/packages.txt)";
    Select (patternA, instrumentA);
    juce::Point<int> from;
    // The tool works in screen coordinates, so the point inside the timeline has to be converted.
    ui.Run ([&] { from = timeline->localPointToGlobal (At (4.25, 0, 60)); });
    ui.Advance (2000);
    // Two steps of one beat with the button held, then the release, so A is expected to move by 2
    // beats, from 4 to 6.
    const auto command = juce::String::formatted ("xdotool mousemove %d %d mousedown 1 mousemove %d %d mousemove %d %d mouseup 1",
                                                  from.x, from.y, from.x + pixelsPerBeat, from.y, from.x + 2 * pixelsPerBeat, from.y);
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
    // The display's events arrive when the message thread takes them in: bounded.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    // Waits for the result in the model and not for a fixed time, with 20 seconds as the limit. If
    // the move does not come, the loop ends and the checks below report it.
    while (Find (patternA).start != 6.0 && juce::Time::getMillisecondCounter() < deadline)
        Settle();
    // Once more after the loop, so that whatever follows the move in the same gesture has been
    // handled before the calls are taken.
    Settle();
    EXPECT_EQ (Only (calls.Take(), { "DF_POSITION_XY", "DF_DRAGGING_PASTE" }),
               juce::StringArray ("DT_PATTERN DF_POSITION_XY real:2.00000 int:0 -"));
    const auto a = Find (patternA);
    EXPECT_EQ (a.track, instrumentA);
    EXPECT_DOUBLE_EQ (a.start, 6.0);
    EXPECT_DOUBLE_EQ (a.end, 8.0);
}
}
