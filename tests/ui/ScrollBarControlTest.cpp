// The time scroll bars over the harness's viewport state: arrow steps, thumb presses and drags,
// and each variant's reaction to the server's notifications.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "model/ClipSceneListData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ScrollBarControl.h"

namespace
{
using Viewport = UiHarness::Viewport;
// Puts song, clip and pattern scroll bars on a window, gives them a viewport through the harness
// and checks the viewport that their arrows and thumb leave behind. Place connects the server
// view's notifications to the bar, and Start reads the result once queued work is done. Tests that
// look at the server calls instead empty the record with TakeCalls right before the action, so
// that set-up and painting do not count. The thumb has to be painted through Thumb before its
// position can be read or pressed.
constexpr int barWidth = 600, barHeight = 40, sceneCount = 12;

class ScrollBars : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reads are recorded as well as writes, which is why the tests below filter the lines they
        // take.
        ui.RecordEveryCall();
        ui.AddTestHandlers ({ DF_SELECT, DF_ZOOM_IN, DF_FORCE_RIGHT_CLICK });
        ui.Run ([this] {
            auto& harness = ui.GetServer();
            song = harness.AddSong ("Scrolled");
            auto* track = harness.AddTrack (song, "Patterns");
            harness.AddPattern (track, 0.0, 8.0);
            harness.AddPattern (track, 8.0, 16.0);
            // Held to the end of this lambda, so the model edits that follow are made under the
            // server's lock.
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            harness.GetSet().SetCurrentSong (song);
            song->SetClipGridSize (100.0);
            for (int i = 0; i < sceneCount; ++i)
                song->GetClipSceneList()->AddNewScene ("Scene", -1);
            for (int slot = 0; slot < 4; ++slot)
                track->AddClipPattern (slot, 8.0, PatternData::midiPattern);
            song->SetSelectedChild (0);
            track->SetSelectedChild (0);
        });
    }
    void TearDown() override
    {
        ui.Run ([this] { ui.GetServer().GetView().onUpdate = nullptr; });
    }

    /** The bar on the window, hearing every notification. */
    template <typename Bar>
    std::shared_ptr<Bar> Place()
    {
        auto bar = ui.Make<Bar>();
        ui.Show (*bar, { 50, 300, barWidth, barHeight });
        ui.Run ([this, b = bar.get()] {
            // Assigning onUpdate replaces the function set before, so with several bars placed
            // only the last one hears notifications. The lambda keeps a bare pointer and does not
            // keep the bar alive.
            ui.GetServer().GetView().onUpdate = [b] (const ServerNotification& n) { b->ServerValueChanged (n); };
        });
        ui.TakeCalls();
        // Deaf before it goes: a notification can be queued when the test ends.
        return std::shared_ptr<Bar> (bar.get(), [this, bar] (Bar*) mutable {
            // The deleter's captured pointer is the one that owns the bar; the returned pointer
            // only decides when the deleter runs. The hook is cleared first because it holds the
            // bare address: in the other order a queued notification would reach a deleted bar.
            ui.Run ([this] { ui.GetServer().GetView().onUpdate = nullptr; });
            bar.reset();
        });
    }

    /** Paints the thumb, which keeps where it drew for the mouse. */
    juce::Rectangle<int> Thumb (ScrollBarControl& bar)
    {
        juce::Rectangle<int> r;
        ui.Run ([&] {
            UiHarness::Snapshot (bar.GetThumb());
            // In the thumb component's own coordinates, the same ones the presses and drags use.
            r = { bar.GetThumb().GetThumbX(), 0, bar.GetThumb().GetThumbWidth(), barHeight };
        });
        return r;
    }

    // A step or drag may still have work queued, so the flush comes before the viewport is read.
    double Start (int target) { ui.Flush(); return ui.GetViewport (target).start; }

    UiHarness ui;
    SongData* song = nullptr;
};
}

TEST_F (ScrollBars, AnArrowMovesATenthOfTheVisibleLengthAndOneSceneOnTheClipGrid)
{
    auto songBar = Place<SongScrollBar>();
    auto clipBar = Place<ClipViewScrollBar>();
    auto patternBar = Place<PatternScrollBar>();
    struct Case
    {
        const char* name;
        ScrollBarControl* bar;
        int target;
        Viewport viewport;
        bool forward;
        double expectedStart;
    };
    // Viewports are lower bound, upper bound, start, end. From 20 to 40 a tenth is 2, giving 22 or
    // 18; from 8 to 24 it is 1.6, giving 9.6. From 1 a step back would reach -1 and is held at 0.
    // On the clip grid the step is 1 whatever the visible length, and a view of no length has a
    // step of 0.
    const Case cases[] = {
        { "song forward", songBar.get(), DT_SONG, { 0, 100, 20, 40 }, true, 22.0 },
        { "song back", songBar.get(), DT_SONG, { 0, 100, 20, 40 }, false, 18.0 },
        { "song back at the start stops at 0", songBar.get(), DT_SONG, { 0, 100, 1, 21 }, false, 0.0 },
        { "pattern forward", patternBar.get(), DT_PATTERN, { 0, 64, 8, 24 }, true, 9.6 },
        { "clip grid forward: one scene", clipBar.get(), DT_CLIP_SCENE, { 0, 11, 2, 5 }, true, 3.0 },
        { "clip grid back: one scene", clipBar.get(), DT_CLIP_SCENE, { 0, 11, 2, 5 }, false, 1.0 },
        { "an empty view does not step", songBar.get(), DT_SONG, { 0, 100, 30, 30 }, true, 30.0 },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] {
            // All three bars lie on the same spot, so the other two are hidden to let the click
            // reach the one under test.
            for (auto* b : { (juce::Component*) songBar.get(), (juce::Component*) clipBar.get(), (juce::Component*) patternBar.get() })
                b->setVisible (b == c.bar);
        });
        ui.SetViewport (c.target, c.viewport);
        ui.Click (c.forward ? c.bar->GetRightButton() : c.bar->GetLeftButton(), { 5, 5 });
        EXPECT_NEAR (Start (c.target), c.expectedStart, 1e-9) << c.name;
    }
}

TEST_F (ScrollBars, TheThumbStepsBesideItAndDragsInsideIt)
{
    auto bar = Place<SongScrollBar>();
    const Viewport view { 0, 100, 20, 40 };
    struct Case
    {
        const char* name;
        // A dragX of -1 means a press and release on the spot, without a drag.
        int pressX, dragX;
        bool alt;
        double expectedStart;
    };
    // The thumb is 600 - 4 x 65 = 340 wide: 3.4 px a beat, 68 px from x 68.
    const Case cases[] = {
        { "left of the thumb steps back", 10, -1, false, 18.0 },
        { "right of the thumb steps forward", 300, -1, false, 22.0 },
        { "just at its right edge does nothing", 136, -1, false, 20.0 },
        { "a drag of 34 px moves 10 beats", 100, 134, false, 30.0 },
        { "a drag past the end stops a length before the upper bound", 100, 900, false, 80.0 },
        { "an Alt drag across the whole bar moves one visible length", 100, 440, true, 40.0 },
    };
    // At 3.4 px a beat, 34 px is 10 beats, so the start goes from 20 to 30. The 800 px drag asks
    // for about 235 beats and is held at 100 - 20 = 80. With Alt, 340 px stands for the 20 visible
    // beats instead of all 100, so the start ends at 40.
    for (const auto& c : cases)
    {
        ui.SetViewport (DT_SONG, view);
        const auto thumb = Thumb (*bar);
        // The pixel positions in the table hold only for a thumb from 68 to 136, so a different
        // layout ends the test here and does not give misleading starts.
        ASSERT_EQ (thumb.getX(), 68);
        ASSERT_EQ (thumb.getWidth(), 68);
        auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | (c.alt ? juce::ModifierKeys::altModifier : 0));
        auto& t = bar->GetThumb();
        ui.Press (t, { c.pressX, 20 }, mods);
        if (c.dragX >= 0)
            ui.Drag (t, { c.dragX, 20 }, mods);
        ui.Release (t, { c.dragX >= 0 ? c.dragX : c.pressX, 20 }, mods);
        EXPECT_NEAR (Start (DT_SONG), c.expectedStart, 1e-9) << c.name;
    }
}

TEST_F (ScrollBars, TheSongBarGreysWhilePlayingWithFollowPlayCursor)
{
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    auto bar = Place<SongScrollBar>();
    ui.SetViewport (DT_SONG, { 0, 100, 20, 40 });
    const auto thumbAlpha = [&] {
        // Painting first settles where the thumb lies; the second snapshot is then read at its
        // centre.
        const auto thumb = Thumb (*bar);
        int alpha = 0;
        ui.Run ([&] { alpha = UiHarness::Snapshot (bar->GetThumb()).getPixelAt (thumb.getCentreX(), barHeight / 2).getAlpha(); });
        return alpha;
    };
    EXPECT_EQ (thumbAlpha(), 255);
    for (const bool follow : { true, false })
    {
        ui.Run ([&] {
            // Set before play starts, so the bar finds the option in place when it hears of the
            // change.
            GetOptions().follow_play_cursor = follow;
            CallServer (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true));
        });
        ui.GetServer().TakeNotifications();
        ui.Run ([&] { EXPECT_EQ (bar->isEnabled(), ! follow) << "playing, follow " << follow; });
        if (follow)
            EXPECT_EQ (thumbAlpha(), juce::roundToInt (255 * SchemeMetrics::disabledAlpha)) << "the thumb at the disabled alpha";
        // The stop lands at the end of the next block.
        ui.Run ([&] { CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true)); });
        ui.GetServer().RunBlocks (3);
        ui.GetServer().TakeNotifications();
        ui.Run ([&] { EXPECT_TRUE (bar->isEnabled()) << "stopped, follow " << follow; });
    }
    // The options outlive this test, so the flag is put back for the ones that follow.
    ui.Run ([&] { GetOptions().follow_play_cursor = false; });
}

TEST_F (ScrollBars, TheClipBarHidesWhenTheGridFitsAndResetsTheView)
{
    auto bar = Place<ClipViewScrollBar>();
    // A new song has four scenes of its own.
    ui.Run ([&] { ASSERT_EQ (CallServerDirect (DT_CLIP_SCENE, DF_LIST_SIZE).GetInt(), 16); });
    ui.Run ([&] { EXPECT_TRUE (bar->isVisible()) << "16 scenes of 100 px do not fit 600 px"; });
    struct Case { int grid; double start; bool visible; juce::StringArray writes; };
    // With 16 scenes, 37 px each take 592 px and fit the 600 px bar, while 38 px take 608 and do
    // not. When the grid fits, a start of 3 is reset to a view from 0 to 16, but a start of 0.4
    // causes no write.
    const Case cases[] = {
        { 30, 3.0, false, { "DT_CLIP_SCENE DF_VIEWPORT_START - real:0.00000 -", "DT_CLIP_SCENE DF_VIEWPORT_END - real:16.00000 -" } },
        { 37, 0.4, false, {} },
        { 38, 3.0, true, {} },
    };
    for (const auto& c : cases)
    {
        ui.Run ([&] { song->SetClipGridSize (c.grid); });
        ui.SetViewport (DT_CLIP_SCENE, { 0, 11, c.start, c.start + 4 });
        // SetViewport may leave calls of its own in the record, and only the bar's writes are
        // compared.
        ui.TakeCalls();
        // The notification is made by hand and no scene is removed, so the count stays 16 and only
        // the grid size differs between cases.
        ui.Run ([&] { bar->ServerValueChanged (ServerNotification (DT_CLIP_SCENE, DF_REMOVE, {}, {}, {})); });
        ui.Run ([&] { EXPECT_EQ (bar->isVisible(), c.visible) << "grid " << c.grid; });
        juce::StringArray writes;
        for (const auto& line : ui.TakeCalls())
            if (line.contains ("real:"))
                writes.add (line);
        EXPECT_EQ (writes, c.writes) << "grid " << c.grid;
    }
}

TEST_F (ScrollBars, ThePatternBarFollowsTheSelectedPatternOfTheShownKind)
{
    auto bar = Place<PatternScrollBar>();
    // The two kinds get different indexes, so a bar that took the right kind with the wrong
    // selection would fail.
    ui.SetState (DT_CLIP_PATTERN, DF_SELECT, ServerValue::FromInt (3));
    ui.SetState (DT_PATTERN, DF_SELECT, ServerValue::FromInt (1));
    struct Case { bool clipView; int kind, index; };
    // Both cases send the same DT_PATTERN notification; the view the song shows decides the kind.
    // Thumb and zoom buttons must be retargeted with the bar, or they would act on the other
    // view's pattern.
    for (const auto& c : { Case { true, DT_CLIP_PATTERN, 3 }, Case { false, DT_PATTERN, 1 } })
    {
        ui.Run ([&] {
            if (c.clipView)
                song->ShowClipView();
            else
                song->ShowTimelineView();
            bar->ServerValueChanged (ServerNotification (DT_PATTERN, DF_SELECT, {}, {}, {}));
            EXPECT_EQ (bar->GetTarget(), c.kind);
            EXPECT_EQ (bar->GetIndex(), c.index);
            EXPECT_EQ (bar->GetThumb().GetTarget(), c.kind);
            EXPECT_EQ (bar->GetThumb().GetFunction(), (int) DF_VIEWPORT_ZOOM);
            EXPECT_EQ (bar->GetThumb().GetIndex(), c.index);
            EXPECT_EQ (bar->GetZoomInButton().GetTarget(), c.kind);
            EXPECT_EQ (bar->GetZoomOutButton().GetFunction(), (int) DF_ZOOM_OUT);
        });
    }
    // The loop ended on the timeline, so the clip view has to be shown again before the clicks.
    ui.Run ([&] { song->ShowClipView(); bar->ServerValueChanged (ServerNotification (DT_CLIP_PATTERN, DF_SELECT, {}, {}, {})); });
    ui.SetViewport (DT_CLIP_PATTERN, { 0, 32, 0, 8 }, 3);
    ui.TakeCalls();
    ui.Click (bar->GetZoomInButton(), { 5, 5 });
    // The visible length is still 8 after the zoom click, so the step is a tenth of that, 0.8.
    ui.Click (bar->GetRightButton(), { 5, 5 });
    juce::StringArray writes;
    for (const auto& line : ui.TakeCalls())
    {
        // Steps and paints read with the index.
        if (line.contains ("_BOUND") || line.contains ("DF_VIEWPORT_START") || line.contains ("DF_VIEWPORT_END"))
            EXPECT_TRUE (line.startsWith ("DT_CLIP_PATTERN") && line.contains ("int:3 - -")) << line;
        else if (line.contains ("bool:true") || line.contains ("DF_VIEWPORT_MOVE"))
            writes.add (line);
    }
    EXPECT_EQ (writes, juce::StringArray ({ "DT_CLIP_PATTERN DF_ZOOM_IN int:-1 bool:true -",
                                            "DT_CLIP_PATTERN DF_VIEWPORT_MOVE - real:0.80000 -" }))
        << "a zoom button that sends true; a step that moves without the index";
}

TEST_F (ScrollBars, AZoomButtonWithoutADirectionShowsPlusAndSendsNothing)
{
    auto zoom = ui.Make<ZoomButton>();
    ui.Show (*zoom, { 10, 10, 65, 40 });
    ui.TakeCalls();
    ui.Click (*zoom, { 5, 5 });
    ui.Run ([&] { EXPECT_EQ (zoom->getButtonText(), "+"); });
    auto calls = ui.TakeCalls();
    // The click causes this call by itself; once it is taken out, nothing may be left.
    calls.removeString ("DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -");
    EXPECT_EQ (calls, juce::StringArray());
}

TEST_F (ScrollBars, SongBarGolden)
{
    auto bar = Place<SongScrollBar>();
    // The picture depends on this viewport and on the bar's size, since both decide where the
    // thumb is drawn.
    ui.SetViewport (DT_SONG, { 0, 100, 20, 40 });
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*bar, "scrollbar_song")); });
}
