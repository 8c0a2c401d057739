// The mini timeline bar on a real song: the bar ruler's labels in 4/4 and 6/8 from a negative
// start, a ruler click that sets the snapped play start while a drag does not, the position
// display that a click swaps for the live meters and back, the overview's pattern bands and
// the processing-load bar at a buffer overrun.

#include "tests/views/song/SongViewTestSupport.h"

#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "views/song/MiniTimelineView.h"
#include "views/song/TimelineStyle.h"

namespace
{
// Tests drive a real song model through a UI harness and check what the bar's ruler, position
// display and overview show or send. The fixture puts fixed patterns on three tracks and shows the
// bar with 16 beats across, so the tests turn a beat into a pixel as beat x width / 16. Model
// changes and direct model reads of the marker go through ui.Run under the server lock, while
// clicks are followed by a Flush before their result is checked. Widths are read from the laid-out
// components, not assumed from barWidth.
constexpr int barWidth = 800;

// GoogleTest makes a new fixture for each test, so a signature, play state or swapped display left
// by one test does not reach the next.
class MiniTimeline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The overview test relies on this spread: track 0 has one pattern, track 1 stays empty
        // and track 2 has a long and a tiny one.
        song = AddSongWithTracks (ui, { "Keys", "Pad", "Bass" }, [this] (SongData& s) {
            auto& h = ui.GetServer();
            h.AddPattern (s.GetTrack (0), 4.0, 6.0);
            h.AddPattern (s.GetTrack (2), 8.0, 14.0);
            // With 16 beats across, even the bar's full 800 pixels give 50 a beat, so this pattern
            // spans 0.05 pixel.
            h.AddPattern (s.GetTrack (2), 2.0, 2.001);   // far shorter than a pixel
        });
        ui.SetViewport (DT_SONG, { -8.0, 600.0, 0.0, 16.0 });
        bar = ui.Make<MiniTimelineView>();
        const auto style = TimelineStyle::Current();
        ui.Show (*bar, { 0, 0, barWidth, style.controlHeight + style.labelHeight + style.spacing });
        ui.Flush();
    }

    void SetSignature (int numerator, int denominator)
    {
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            song->SetTimeSignature (numerator, denominator);
        });
    }

    // Declared first and so destroyed last: the bar's pointer is released while the harness still
    // exists.
    UiHarness ui;
    SongData* song = nullptr;
    std::shared_ptr<MiniTimelineView> bar;
};

TEST_F (MiniTimeline, RulerLabelsFollowTheSignatureAndSkipNegativeBeats)
{
    struct Case { const char* what; int numerator, denominator; double start, end; juce::StringArray labels; };
    int w = 0;
    // The width has to be read before the cases are built, since their expected labels are
    // computed from it.
    ui.Run ([&] { w = bar->GetRuler().getWidth(); });
    // Label x = 3 + round (beat x P) - round (start x P).
    const auto x = [&] (double beat, double start, double end) {
        // The two products are rounded separately, which can differ by a pixel from rounding the
        // distance. With w = 789 and beats -4 to 12, P is 49.3125: beat 1 gives 3 + 49 + 197 =
        // 249, while rounding 5 x P would give 250.
        const double p = w / (end - start);
        return juce::String (3 + juce::roundToInt (beat * p) - juce::roundToInt (start * p));
    };
    // A bar lasts numerator x 4 / denominator beats, so 6/8 gives 3 and labels at 0, 3, 6 and 9.
    // Beat 12 is the viewport's end and gets no label, nor does the bar line at beat -4.
    const Case cases[] = {
        { "4/4 from beat -4: a label a bar", 4, 4, -4.0, 12.0, { "1@" + x (0, -4, 12), "2@" + x (4, -4, 12), "3@" + x (8, -4, 12) } },
        { "6/8 from beat -4: bars of three beats", 6, 8, -4.0, 12.0,
          { "1@" + x (0, -4, 12), "2@" + x (3, -4, 12), "3@" + x (6, -4, 12), "4@" + x (9, -4, 12) } },
        { "4/4 close up: the beats of the first bar", 4, 4, 0.0, 4.0,
          { "1@" + x (0, 0, 4), "1.2@" + x (1, 0, 4), "1.3@" + x (2, 0, 4), "1.4@" + x (3, 0, 4) } },
    };
    // The song keeps its viewport at beat 0 or later, as the ruler's other owners need not: the
    // viewport comes from stand-in state here.
    ui.AddTestHandlers ({ DF_VIEWPORT_START, DF_VIEWPORT_END });
    for (const auto& c : cases)
    {
        SetSignature (c.numerator, c.denominator);
        ui.SetState (DT_SONG, DF_VIEWPORT_START, ServerValue::FromDouble (c.start));
        ui.SetState (DT_SONG, DF_VIEWPORT_END, ServerValue::FromDouble (c.end));
        ui.Run ([&] { EXPECT_EQ (bar->GetRuler().GetLabels(), c.labels) << c.what; });
    }
}

TEST_F (MiniTimeline, ARulerClickSetsTheSnappedPlayStartAndADragDoesNot)
{
    SetSignature (4, 4);
    int w = 0;
    ui.Run ([&] { w = bar->GetRuler().getWidth(); });
    const int y = 10;
    const int x = juce::roundToInt (5.4 * w / 16.0);   // beat 5.4
    // Recording starts before the drag, so the call list checked at the end covers both the drag
    // and the click.
    ui.RecordEveryCall();
    ui.Advance (2000);
    ui.Press (bar->GetRuler(), { x, y }, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (bar->GetRuler(), { x + 11, y });
    ui.Release (bar->GetRuler(), { x + 11, y }, juce::ModifierKeys::leftButtonModifier);
    ui.Flush();
    const auto marker = [&] {
        double m = -1.0;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            m = song->GetPlayStartMarker();
        });
        return m;
    };
    // The press began at the same x where the click below gives 5.0, so a marker still at 0.0
    // shows that the drag set nothing.
    EXPECT_DOUBLE_EQ (marker(), 0.0);

    ui.Click (bar->GetRuler(), { x, y });
    ui.Flush();
    EXPECT_DOUBLE_EQ (marker(), 5.0);
    juce::StringArray sent;
    for (const auto& line : ui.TakeCalls())
        if (line.startsWith ("DT_SONG DF_PLAY_START_MARKER - real:"))
            sent.add (line);
    // Exactly one marker call over both gestures, already carrying the snapped beat: 5.4 is sent
    // as 5.
    EXPECT_EQ (sent, juce::StringArray ("DT_SONG DF_PLAY_START_MARKER - real:5.00000 -"));
}

TEST_F (MiniTimeline, APositionDisplayClickSwapsInTheMetersAndBack)
{
    auto& display = bar->GetPositionDisplay();
    // Joins both states into one string, so that "meters" or "labels" alone also proves the other
    // is hidden; both at once would read "meterslabels", neither an empty string.
    const auto shown = [&] {
        juce::String state;
        ui.Run ([&] {
            state << (display.GetLiveMeters().isVisible() ? "meters" : "")
                  << (display.GetTimeLabel().isVisible() && display.GetPositionLabel().isVisible() ? "labels" : "");
        });
        return state;
    };
    // Calls the display's refresh directly, so the label texts do not depend on when its timer
    // fires.
    ui.Run ([&] { display.timerCallback(); });
    ui.Run ([&] {
        EXPECT_EQ (display.GetPositionLabel().getText(), "1 . 1 . 1");
        EXPECT_EQ (display.GetTimeLabel().getText(), "0m 00.00s");
    });
    EXPECT_EQ (shown(), "labels");
    const juce::Point<int> middle (display.getWidth() / 2, display.getHeight() / 2);
    // The memory bar follows the machine: its timer is the test's from here.
    ui.Run ([&] { display.GetLiveMeters().stopTimer (LiveIOControl::updateTimer); });
    ui.Click (display, middle);
    ui.Flush();
    EXPECT_EQ (shown(), "meters");
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (*bar, SongViewGolden ("MiniTimelineMeters"))); });
    ui.Advance (2000);
    ui.Click (display, middle);   // the meters let the click through
    ui.Flush();
    EXPECT_EQ (shown(), "labels");

    // At a buffer overrun the processing bar is full.
    ui.AddTestHandlers ({ DF_BUFFER_OVERRUN });
    ui.SetState (DT_GLOBAL, DF_BUFFER_OVERRUN, ServerValue::FromBool (true));
    ui.Click (display, middle);
    ui.Flush();
    ui.Run ([&] {
        // The update timer was stopped above, so this direct call is what brings the overrun into
        // the meter levels.
        display.GetLiveMeters().timerCallback (LiveIOControl::updateTimer);
        EXPECT_DOUBLE_EQ (display.GetLiveMeters().GetMeter (LiveIOControl::load).GetLevel (0), 1.0);
        const double memory = display.GetLiveMeters().GetMeter (LiveIOControl::memory).GetLevel (0);
        // Memory use depends on the machine, so only the open range between empty and full can be
        // checked.
        EXPECT_GT (memory, 0.0);
        EXPECT_LT (memory, 1.0);
    });
}

TEST_F (MiniTimeline, TheOverviewShowsEachTracksPatternsInItsBand)
{
    SetSignature (4, 4);
    auto& overview = bar->GetOverview();
    juce::Image image;
    juce::Colour colour;
    int w = 0, h = 0;
    ui.Run ([&] {
        image = UiHarness::Snapshot (overview);
        w = overview.getWidth();
        h = overview.getHeight();
        // The pattern on track 2 is checked against this colour too, so the test needs both
        // tracks' patterns to share it.
        colour = song->GetTrack (0)->GetChild (0) != nullptr ? dynamic_cast<PatternData*> (song->GetTrack (0)->GetChild (0))->GetColour()
                                                             : juce::Colour();
    });
    const auto style = TimelineStyle::Current();
    // Half a band below each band's top is its middle: with h = 40, r is 13 and the rows probed
    // are 6, 19 and 32.
    const int r = h / 3;   // three normal tracks
    const auto at = [&] (double beat) { return juce::roundToInt (beat * w / 16.0); };
    EXPECT_EQ (image.getPixelAt (at (5.0), r / 2), colour) << "track 0's pattern";
    EXPECT_EQ (image.getPixelAt (at (1.0), r / 2), style.panelBody.contrasting (0.03f)) << "track 0's band";
    EXPECT_EQ (image.getPixelAt (at (1.0), r + r / 2), style.panelBody) << "an empty track has no band";
    EXPECT_EQ (image.getPixelAt (at (2.0), 2 * r + r / 2), colour) << "a pattern shorter than a pixel is one pixel wide";
    // The very next column is band colour again, so the tiny pattern has not spread to the right.
    EXPECT_EQ (image.getPixelAt (at (2.0) + 1, 2 * r + r / 2), style.panelBody.contrasting (0.03f));
    ui.Run ([&] {
        // Fills in the position and time texts before the whole bar is compared with its golden
        // image.
        bar->GetPositionDisplay().timerCallback();
        EXPECT_TRUE (UiHarness::MatchesGolden (*bar, SongViewGolden ("MiniTimelineBar")));
    });
}

TEST_F (MiniTimeline, TheOverviewRefreshesLiveOnlyWhileTheSongPlaysOnTheTimeline)
{
    auto& overview = bar->GetOverview();
    const auto play = [&] (bool playing, double position) {
        ui.Run ([&] {
            {
                const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
                song->SetPlaying (playing);
                song->SetPlayPosition (position);
            }
            bar->UpdateGui ({ DT_SONG, playing ? DF_PLAY : DF_STOP, {}, {}, {} });
        });
    };
    play (true, 10.0);
    juce::Image image;
    int w = 0;
    ui.Run ([&] {
        EXPECT_TRUE (overview.isTimerRunning());
        image = UiHarness::Snapshot (overview);
        w = overview.getWidth();
    });
    const int x = juce::roundToInt (10.0 * w / 16.0);
    // Row 1 lies in track 0's band, whose pattern ends at beat 6, so at beat 10 no pattern colour
    // is in the way; track 2's pattern there is in the bottom third.
    EXPECT_EQ (image.getPixelAt (x, 1), TimelineStyle::Current().accentText) << "the play position";
    // The position stays at 10, so the line's absence below comes from the stop and not from a
    // move to another column.
    play (false, 10.0);
    ui.Run ([&] {
        EXPECT_FALSE (overview.isTimerRunning());
        EXPECT_NE (UiHarness::Snapshot (overview).getPixelAt (x, 1), TimelineStyle::Current().accentText);
    });
}
}
