// The loop marker on the real server, for the song and for a pattern: which part a pointer grabs,
// what a drag of each part sends (once, on release) and where the bounds and the grid stop it,
// what a click sends, the menu's items, and its pictures.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/UndoClock.h"
#include "ui/PopupWindow.h"
#include "views/song/LoopMarkerControl.h"

#include <atomic>
#include <utility>
#include <vector>

namespace
{
// Time in milliseconds for the undo clock, which moves only when a test adds to it. It is atomic
// so that another thread may read it while the test thread advances it.
std::atomic<juce::uint32> undoNow { 1000000 };
juce::uint32 UndoNow() noexcept { return undoNow.load(); }

const auto leftButton = juce::ModifierKeys::leftButtonModifier;

// 800 pixels over beats 0 to 16, which are also the bounds: 50 pixels a beat, a grid of one beat.
constexpr int width = 800, height = 30;

// The parameter is the target, DT_SONG or DT_PATTERN, so each test body runs once for either.
// Every test starts with the region at beats 4 to 8, the play start at 0 and snap on.
class LoopMarker : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        auto& server = ui.GetServer();
        song = server.AddSong ("Song");
        ui.Run ([&] { CallServer (DT_SONG, DF_SELECT, ServerValue::FromInt (0)); });
        auto* track = server.AddTrack (song, "Keys");
        {
            // The pattern is built and attached under one lock, so no other holder of the lock
            // sees it without its beats or half attached.
            const ScopedServerLock sl;
            // An audio pattern is made only when the pattern itself is the target. With the song
            // as target it is a MIDI pattern, whatever the audio flag says.
            pattern = new PatternData (target() == DT_PATTERN && audio ? PatternData::audioPattern : PatternData::midiPattern);
            pattern->SetStartBeat (0.0);
            pattern->SetEndBeat (16.0);
            track->AppendChild (pattern.get());
        }
        ui.Run ([&] {
            CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (0));
            CallServer (DT_PATTERN, DF_SELECT, ServerValue::FromInt (0), ServerValue::FromBool (true), ServerValue::FromBool (true));
            if (target() == DT_PATTERN)
            {
                // A fixed grid of one beat makes the snapped results whole beats. An adaptive grid
                // could pick another step and change the expected numbers.
                CallServer (DT_PATTERN, DF_ADAPTIVE_GRID, {}, ServerValue::FromBool (false));
                CallServer (DT_PATTERN, DF_GRID_SIZE, {}, ServerValue::FromDouble (1.0));
            }
        });
        ui.SetViewport (target(), { 0.0, 16.0, 0.0, 16.0 });
        // The control does not exist yet, so this call only writes to the server, and the control
        // is then made with the region already in place.
        SetRegion (4.0, 8.0);
        SetSnap (true);
        control = ui.Make<LoopMarkerControl> (target());
        ui.Show (*control, { 20, 100, width, height });
        ui.Flush();
        // Recording starts last, so the calls made while setting up are not among those the tests
        // take.
        ui.RecordEveryCall();
    }

    int target() const { return GetParam(); }

    // Writes the region straight to the server and puts the play start back to 0, which undoes
    // what an earlier case left. An existing control is then given its target again, because these
    // values did not come through it.
    void SetRegion (double start, double end)
    {
        ui.Run ([&] {
            CallServer (target(), DF_START_REGION, {}, ServerValue::FromDouble (start));
            CallServer (target(), DF_END_REGION, {}, ServerValue::FromDouble (end));
            CallServer (target(), DF_PLAY_START_MARKER, {}, ServerValue::FromDouble (0.0));
            if (control != nullptr)
                control->SetTarget (target());
        });
    }

    void SetSnap (bool on)
    {
        ui.Run ([&] { CallServer (target(), DF_SNAP_TO_GRID, {}, ServerValue::FromBool (on)); });
    }

    // The result comes back through a captured reference, so this depends on Run having finished
    // the lambda before it returns. Read works the same way for numbers.
    bool Get (int function)
    {
        bool value = false;
        ui.Run ([&] { value = CallServerDirect (target(), function).GetBool(); });
        return value;
    }

    double Read (int function)
    {
        double value = 0.0;
        ui.Run ([&] { value = CallServerDirect (target(), function).GetDouble(); });
        return value;
    }

    /** The calls of the loop's functions with a value, as "DF_x beat". */
    juce::StringArray TakeLoopCalls()
    {
        juce::StringArray kept;
        for (const auto& line : ui.TakeCalls())
        {
            // A recorded line such as "DT_SONG DF_START_REGION - real:2.00000 -" has the function
            // as its second word and the value as its fourth, where "-" means no value. Parsing
            // the literal back to a number gives "DF_START_REGION 2", so the expected strings need
            // no padding zeros.
            const auto words = juce::StringArray::fromTokens (line, " ", "");
            const int function = ParseDataFunction (words[1]);
            if (words[3] != "-" && (function == DF_START_REGION || function == DF_END_REGION || function == DF_MOVE_REGION
                                    || function == DF_PLAY_START_MARKER))
                kept.add (words[1] + " " + juce::String (ParseValueLiteral (words[3]).GetDouble()));
        }
        return kept;
    }

    // Members are destroyed in reverse order, so with the harness declared first, the control and
    // the pattern reference are let go while it still exists.
    UiHarness ui;
    SongData* song = nullptr;
    PatternData::Ptr pattern;
    // Read once, in SetUp, so a derived fixture has to set it before calling the base SetUp.
    bool audio = false;
    std::shared_ptr<LoopMarkerControl> control;
};

// Also used for the test name suffixes and the golden file names, so it must stay unique per
// target and hold only characters that GoogleTest accepts in a name.
juce::String Name (int target) { return target == DT_SONG ? "song" : "pattern"; }
}

// In the narrow case the markers are at pixels 200 and 225. Their outer margins stay at 32, giving
// 168 and 257, while the inner ones shrink to 12: the start reaches 212 and the end begins at 213,
// so no pixel belongs to both.
TEST_P (LoopMarker, GrabZonesHalveOnANarrowRegion)
{
    struct Case
    {
        double start, end;
        // The part is 1 for the start marker, 2 for the end marker, 3 for the region between and 0
        // for nothing. Margins are inclusive: with the start at pixel 200, both 168 and 232 still
        // grab it.
        int x, part;
    };
    // 4..8 is 200..400 with margins of 32; 4..4.5 is only 25 pixels, so each marker keeps 12 of
    // them and the region between is left to neither.
    const Case cases[] = {
        { 4, 8, 167, 0 }, { 4, 8, 168, 1 }, { 4, 8, 232, 1 }, { 4, 8, 233, 3 }, { 4, 8, 367, 3 },
        { 4, 8, 368, 2 }, { 4, 8, 432, 2 }, { 4, 8, 433, 0 },
        { 4, 4.5, 168, 1 }, { 4, 4.5, 212, 1 }, { 4, 4.5, 213, 2 }, { 4, 4.5, 257, 2 }, { 4, 4.5, 258, 0 },
    };
    for (const auto& c : cases)
    {
        SetRegion (c.start, c.end);
        ui.Run ([&] { EXPECT_EQ (control->HitTest (c.x), c.part) << c.start << ".." << c.end << " at " << c.x; });
    }
}

// Travel is divided by 50 pixels a beat and then limited. Dragging the start from 200 to 600 asks
// for beat 4 + 8 = 12, but it stops one grid step before the end, at 7. Dragging the region from
// 300 to 750 asks for 4 + 9 = 13, but its length of 4 must fit below 16, so it stops at 12.
TEST_P (LoopMarker, DragsKeepAGridStepAndStopAtTheBounds)
{
    struct Case
    {
        const char* what;
        bool snap;
        int from, to;
        // The single call expected on release. For a region move it carries only the new start, as
        // the length does not change.
        juce::String call;
        double start, end;   // the server's region after the release
    };
    const Case cases[] = {
        { "start past the end", true, 200, 600, "DF_START_REGION 7", 7, 8 },
        { "end before the start", true, 400, 100, "DF_END_REGION 5", 4, 5 },
        { "region against the upper bound", true, 300, 750, "DF_MOVE_REGION 12", 12, 16 },
        { "region against the lower bound", true, 300, 0, "DF_MOVE_REGION 0", 0, 4 },
        { "start by 1.46 beats, snapped", true, 200, 273, "DF_START_REGION 5", 5, 8 },
        { "start by 1.46 beats", false, 200, 273, "DF_START_REGION 5.46", 5.46, 8 },
        { "end by -1.3 beats", false, 400, 335, "DF_END_REGION 6.7", 4, 6.7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (Name (target()) + ": " + c.what);
        SetSnap (c.snap);
        // The previous case left its own region on the server, so each case puts back 4 to 8
        // before measuring.
        SetRegion (4.0, 8.0);
        ui.TakeCalls();
        ui.Press (*control, { c.from, 15 }, leftButton);
        // Five pixels towards the goal are not yet a drag. They still count once it begins, since
        // travel is measured from the press: 200 to 273 is 73 / 50 = 1.46 beats.
        ui.Drag (*control, { c.from + (c.to > c.from ? 5 : -5), 15 }, leftButton);
        ui.Run ([&] { EXPECT_FALSE (control->IsDragging()) << "within the threshold"; });
        ui.Drag (*control, { c.to, 15 }, leftButton);
        // The drag is previewed in the control; the server keeps the loop until the release.
        ui.Run ([&] {
            EXPECT_TRUE (control->IsDragging());
            EXPECT_NEAR (control->GetStart(), c.start, 1e-9);
            EXPECT_NEAR (control->GetEnd(), c.end, 1e-9);
        });
        EXPECT_TRUE (TakeLoopCalls().isEmpty()) << "nothing before the release";
        EXPECT_NEAR (Read (DF_START_REGION), 4.0, 1e-9);
        EXPECT_NEAR (Read (DF_END_REGION), 8.0, 1e-9);
        ui.Release (*control, { c.to, 15 }, {});
        // Comparing the whole list also proves that the release sends the value once, with no
        // second loop call beside it.
        EXPECT_EQ (TakeLoopCalls(), juce::StringArray (c.call));
        EXPECT_NEAR (Read (DF_START_REGION), c.start, 1e-9);
        EXPECT_NEAR (Read (DF_END_REGION), c.end, 1e-9);
    }
}

// Six pixels of movement still make a click, and the beat is that of the press: 312 / 50 = 6.24,
// or 6 when snapped. The release point would have given 6.36.
TEST_P (LoopMarker, AShortClickSetsThePlayStartAndLeavesTheLoop)
{
    for (const auto& [snap, beat] : { std::pair (true, 6.0), std::pair (false, 6.24) })
    {
        SCOPED_TRACE (snap);
        SetSnap (snap);
        ui.TakeCalls();
        ui.Press (*control, { 312, 15 }, leftButton);
        ui.Drag (*control, { 318, 15 }, leftButton);
        ui.Release (*control, { 318, 15 }, {});
        EXPECT_EQ (TakeLoopCalls(), juce::StringArray ("DF_PLAY_START_MARKER " + juce::String (beat)));
        EXPECT_NEAR (Read (DF_PLAY_START_MARKER), beat, 1e-9);
        EXPECT_NEAR (Read (DF_START_REGION), 4.0, 1e-9);
        EXPECT_NEAR (Read (DF_END_REGION), 8.0, 1e-9);
    }
}

TEST_P (LoopMarker, TheMenuOffersWhatTheClickedBeatAllows)
{
    // Collects the item ids in row order, leaving out separators, so the comparisons below check
    // the order of the menu as well as its content.
    const auto items = [&] {
        juce::Array<int> ids;
        ui.Run ([&] {
            auto* popup = PopupWindow::GetShared();
            for (int i = 0; i < popup->GetNumRows(); ++i)
                if (auto* row = popup->GetRow (i); ! row->IsSeparator())
                    ids.add (row->GetItemId());
        });
        return ids;
    };
    // Before the region: its start may move here, its end may not.
    ui.Press (*control, { 100, 15 }, juce::ModifierKeys::rightButtonModifier);
    ui.Release (*control, { 100, 15 }, {});
    ui.Flush();
    // Pixel 100 is beat 2. Item 1824 is Loop, 1825 moves the start here and 1839 is Snap; 1826,
    // which moves the end, is absent because beat 2 lies before the start at 4.
    EXPECT_EQ (items(), juce::Array<int> ({ 1824, 1825, 1839 }));
    ui.TakeCalls();
    // The choice is handed to the control directly instead of clicking a row. The beat it uses is
    // the one from the right click above.
    ui.Run ([&] { control->modalStateFinished (1825); });
    juce::StringArray calls;
    // Calls without any argument are dropped, except the commit, which has none but must be seen
    // to follow the change.
    for (const auto& line : ui.TakeCalls())
        if (! line.endsWith ("- - -") || line.contains ("COMMIT"))
            calls.add (line.upToFirstOccurrenceOf (" ", true, false) + line.fromFirstOccurrenceOf (" ", false, false));
    EXPECT_EQ (calls, juce::StringArray (juce::String (target() == DT_SONG ? "DT_SONG" : "DT_PATTERN") + " DF_START_REGION - real:2.00000 -",
                                         juce::String (target() == DT_SONG ? "DT_SONG" : "DT_PATTERN") + " DF_COMMIT_CHANGE - - -"));
    EXPECT_NEAR (Read (DF_START_REGION), 2.0, 1e-9);
    ui.Run ([] { PopupWindow::GetShared()->Hide(); });

    // Inside the region both markers may move.
    ui.Press (*control, { 300, 15 }, juce::ModifierKeys::rightButtonModifier);
    ui.Release (*control, { 300, 15 }, {});
    ui.Flush();
    // The choice above moved the start to 2, so pixel 300, beat 6, lies inside 2 to 8 and the end
    // item joins the list.
    EXPECT_EQ (items(), juce::Array<int> ({ 1824, 1825, 1826, 1839 }));
    ui.Run ([] { PopupWindow::GetShared()->Hide(); });
}

TEST_P (LoopMarker, TheMenuSwitchesFlipTheServersFlags)
{
    // Loop and Snap each send the opposite of what the server holds, once per choice.
    for (const auto& [item, function] : { std::pair (1824, DF_LOOP), std::pair (1839, DF_SNAP_TO_GRID) })
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (item);
            // Reading the flag first keeps the test free of its default, and the two rounds cover
            // both directions of the switch.
            const bool before = Get (function);
            ui.Press (*control, { 300, 15 }, juce::ModifierKeys::rightButtonModifier);
            ui.Release (*control, { 300, 15 }, {});
            ui.Flush();
            // The item is copied by name because C++17 does not let a lambda capture a structured
            // binding directly.
            ui.Run ([&, item = item] {
                PopupWindow::GetShared()->Hide();
                control->modalStateFinished (item);
            });
            EXPECT_EQ (Get (function), ! before);
        }
}

TEST_P (LoopMarker, ThePictureShowsTheRegionAndThePlayStart)
{
    SetRegion (4.0, 8.0);
    ui.Run ([&] {
        // Beat 5 puts the play start at pixel 250, clear of the markers at 200 and 400, so each of
        // the three lines can be sampled on its own.
        CallServer (target(), DF_PLAY_START_MARKER, {}, ServerValue::FromDouble (5.0));
        CallServer (target(), DF_LOOP, {}, ServerValue::FromBool (true));
        control->repaint();
    });
    ui.Run ([&] {
        const auto image = UiHarness::Snapshot (*control);
        const auto accent = GetDrawingPalette().GetRoles().accent;
        EXPECT_EQ (image.getPixelAt (200, 15), accent) << "the start marker";
        EXPECT_EQ (image.getPixelAt (400, 15), accent) << "the end marker";
        EXPECT_EQ (image.getPixelAt (250, 15), accent) << "the play start";
        // Pixel 350 is beat 7, inside the region but on no line. The shade is the only paint
        // there, with an alpha of 0.2 x 255 = 51.
        EXPECT_EQ (image.getPixelAt (350, 15).getAlpha(), juce::roundToInt (0.2f * 255.0f)) << "the region, shaded";
        EXPECT_EQ (image.getPixelAt (600, 15).getAlpha(), 0) << "outside it";
    });
    // The folder is made before the comparison, and the target's name gives the song and the
    // pattern a golden picture each.
    GetBinaryDirectory().getChildFile ("views/song/golden").createDirectory();
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*control, "../../views/song/golden/loop_marker_" + Name (target()))); });
}

INSTANTIATE_TEST_SUITE_P (SongAndPattern, LoopMarker, ::testing::Values (DT_SONG, DT_PATTERN),
                          [] (const auto& info) { return Name (info.param).toStdString(); });

// Stretching to the loop points is for audio patterns only.
class AudioPatternLoopMarker : public LoopMarker
{
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, which picks the kind of pattern from this flag.
        audio = true;
        LoopMarker::SetUp();
    }
};

TEST_P (AudioPatternLoopMarker, OffersStretchToLoopPoints)
{
    ui.Press (*control, { 300, 15 }, juce::ModifierKeys::rightButtonModifier);
    ui.Release (*control, { 300, 15 }, {});
    ui.Flush();
    bool offered = false;
    ui.Run ([&] {
        auto* popup = PopupWindow::GetShared();
        for (int i = 0; i < popup->GetNumRows(); ++i)
            offered = offered || popup->GetRow (i)->GetItemId() == 1831;
        popup->Hide();
    });
    // The song target must not offer the item, even though the fixture asked for audio.
    EXPECT_EQ (offered, target() == DT_PATTERN);
}

INSTANTIATE_TEST_SUITE_P (SongAndPattern, AudioPatternLoopMarker, ::testing::Values (DT_SONG, DT_PATTERN),
                          [] (const auto& info) { return Name (info.param).toStdString(); });

// The loop moved with the marker is where the song then plays: every block's play position
// follows start + (p0 - start + k x beats per block) modulo the loop's length.
TEST (LoopMarkerPlayback, TheSongLoopsWhereTheMarkerPutIt)
{
    UiHarness ui;
    auto& server = ui.GetServer();
    // With an offline device, blocks run only when the test asks for them, so the position after
    // each block can be predicted.
    ASSERT_TRUE (server.OpenOfflineDevice (ServerHarness::SteppedDevice()));
    auto* song = server.AddSong ("Song");
    ui.Run ([&] { CallServer (DT_SONG, DF_SELECT, ServerValue::FromInt (0)); });
    server.AddTrack (song, "Keys");
    {
        const ScopedServerLock sl;
        song->SetBpm (120.0f);
    }
    ui.SetViewport (DT_SONG, { 0.0, 16.0, 0.0, 16.0 });
    ui.Run ([&] {
        CallServer (DT_SONG, DF_START_REGION, {}, ServerValue::FromDouble (4.0));
        CallServer (DT_SONG, DF_END_REGION, {}, ServerValue::FromDouble (8.0));
        CallServer (DT_SONG, DF_LOOP, {}, ServerValue::FromBool (true));
        CallServer (DT_SONG, DF_SNAP_TO_GRID, {}, ServerValue::FromBool (true));
    });
    auto control = ui.Make<LoopMarkerControl> (DT_SONG);
    ui.Show (*control, { 20, 100, width, height });
    ui.Flush();

    // The region two beats earlier, then the play start at beat 3.
    ui.Press (*control, { 300, 15 }, leftButton);
    // The first step of 20 pixels gets past the drag threshold. The next ends 100 pixels left of
    // the press, which is two beats, so 4 to 8 becomes 2 to 6.
    ui.Drag (*control, { 280, 15 }, leftButton);
    ui.Drag (*control, { 200, 15 }, leftButton);
    ui.Release (*control, { 200, 15 }, {});
    ui.Press (*control, { 150, 15 }, leftButton);
    // A press and release at pixel 150 without movement is a click inside the moved region, so it
    // sets the play start to beat 3 and leaves the loop alone.
    ui.Release (*control, { 150, 15 }, {});
    ui.Flush();
    double playStart = 0.0;
    {
        const ScopedServerLock sl;
        EXPECT_DOUBLE_EQ (song->GetLoopStart(), 2.0);
        EXPECT_DOUBLE_EQ (song->GetLoopEnd(), 6.0);
        playStart = song->GetPlayStartMarker();
        EXPECT_DOUBLE_EQ (playStart, 3.0);
        // The position is set under the same lock as the start of playback, so the count of blocks
        // begins exactly at the play start.
        song->SetPlayPosition (playStart);
        song->Play (false);
    }

    // Blocks of 512 samples at 44100 Hz and two beats a second give about 0.02322 beats a block.
    const double beatsPerBlock = 512.0 / 44100.0 * 120.0 / 60.0;
    int wraps = 0;
    double previous = playStart;
    for (int k = 1; k <= 400; ++k)
    {
        ASSERT_EQ (server.RunBlocks (1), 1);
        double position = 0.0;
        {
            const ScopedServerLock sl;
            position = song->GetPlayPosition();
        }
        // The loop starts at 2 and is 4 beats long. At block 130 the offset is 1 + 3.0186 =
        // 4.0186, which wraps to 0.0186, so the expected position is 2.0186.
        const double expected = 2.0 + std::fmod (playStart - 2.0 + k * beatsPerBlock, 4.0);
        ASSERT_NEAR (position, expected, 1e-6) << "block " << k;
        // Within the loop the position only grows, so a fall from one block to the next marks a
        // wrap. The 400 blocks cover about 9.29 beats; from offset 1 that reaches 10.29, passing 4
        // and 8, hence two wraps.
        wraps += position < previous ? 1 : 0;
        previous = position;
    }
    EXPECT_EQ (wraps, 2);
    const ScopedServerLock sl;
    song->Stop();
}

// Two drags of the region: within the undo merge window one undo takes both back; apart, each
// is its own step. The undo clock is the test's, moved between the gestures.
TEST (LoopMarkerUndo, DragsWithinTheMergeWindowAreOneUndoStep)
{
    // Installs the test clock for the whole test and removes it in the destructor, so it is also
    // removed when an assertion returns early. Being declared before the loop, it outlives each
    // harness.
    struct Clock
    {
        Clock() { SetUndoClockForTesting (&UndoNow); }
        ~Clock() { SetUndoClockForTesting (nullptr); }
    } clock;
    struct Case
    {
        const char* what;
        juce::uint32 gapMs;
        // The region expected after each undo in turn, so its length is also the number of undos
        // performed.
        std::vector<std::pair<double, double>> afterEachUndo;
    };
    const Case cases[] = {
        { "100 ms apart", 100, { { 4.0, 8.0 } } },
        { "2 s apart", 2000, { { 2.0, 6.0 }, { 4.0, 8.0 } } },
    };
    for (const auto& c : cases)
    {
        // A new harness for each case starts with its own server state and undo history. The undo
        // clock is not reset and simply keeps moving forward.
        UiHarness ui;
        auto* song = ui.GetServer().AddSong ("Song");
        ui.Run ([&] { CallServer (DT_SONG, DF_SELECT, ServerValue::FromInt (0)); });
        ui.GetServer().AddTrack (song, "Keys");
        ui.SetViewport (DT_SONG, { 0.0, 16.0, 0.0, 16.0 });
        ui.Run ([&] {
            CallServer (DT_SONG, DF_START_REGION, {}, ServerValue::FromDouble (4.0));
            CallServer (DT_SONG, DF_END_REGION, {}, ServerValue::FromDouble (8.0));
            CallServer (DT_SONG, DF_SNAP_TO_GRID, {}, ServerValue::FromBool (true));
        });
        auto control = ui.Make<LoopMarkerControl> (DT_SONG);
        ui.Show (*control, { 20, 100, width, height });
        ui.Flush();
        const auto region = [&] {
            const ScopedServerLock sl;
            return std::make_pair (song->GetLoopStart(), song->GetLoopEnd());
        };
        // Each drag takes the middle of the region two beats left.
        const auto drag = [&] (int from) {
            // This moves the harness's own time to keep the presses apart. The undo clock does not
            // follow it and changes only through undoNow.
            ui.Advance (2000);
            ui.Press (*control, { from, 15 }, leftButton);
            ui.Drag (*control, { from - 20, 15 }, leftButton);
            ui.Drag (*control, { from - 100, 15 }, leftButton);
            ui.Release (*control, { from - 100, 15 }, {});
            ui.Flush();
        };
        // A long gap before the first drag keeps it from merging with the calls that set up the
        // region.
        undoNow += 5000;
        drag (300);
        ASSERT_EQ (region(), std::make_pair (2.0, 6.0)) << c.what;
        undoNow += c.gapMs;
        // After the first drag the region is 2 to 6, so its middle has moved from pixel 300 to
        // pixel 200.
        drag (200);
        ASSERT_EQ (region(), std::make_pair (0.0, 4.0)) << c.what;
        for (const auto& expected : c.afterEachUndo)
        {
            undoNow += 5000;
            // When the drags merged, one undo goes from 0 to 4 straight back to 4 to 8. When they
            // did not, the first undo stops at 2 to 6.
            ui.Run ([&] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true), {}); });
            ui.Flush();
            EXPECT_EQ (region(), expected) << c.what;
        }
        control.reset();
    }
}
