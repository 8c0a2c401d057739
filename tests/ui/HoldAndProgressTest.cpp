// The click-and-hold watcher on presses through the peer, and the circular progress meter over
// a real song's clip: its progress while playing and while a start is queued, its frames and
// its pulse.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "model/ClipPatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "ui/CircularProgressMeter.h"
#include "ui/ClickAndHoldWatcher.h"

namespace
{
// Presses go through the harness to a plain component watched by a ClickAndHoldWatcher, and a
// counting listener records what the watcher reports. The meter is driven indirectly too: the
// tests change the song or the clip, call its timer callback by hand, then read its progress,
// frame or opacity. Work on components and on the model runs in steps handed to the harness's
// Run(). A step that starts a real timer and depends on its state stops it or fires it by hand, so
// results do not hang on the clock.
struct HoldCounter : ClickAndHoldWatcher::Listener
{
    void ClickAndHold() override { ++holds; }
    int holds = 0;
};

class Hold : public ::testing::Test
{
protected:
    void SetUp() override
    {
        area = ui.Make<juce::Component>();
        ui.Show (*area, { 100, 100, 200, 200 });
        ui.Run ([this] { watcher = std::make_unique<ClickAndHoldWatcher> (&counter, area.get()); });
    }
    void TearDown() override
    {
        // The watcher holds plain pointers to the counter and the component, so it goes first,
        // while both still exist.
        ui.Run ([this] { watcher.reset(); });
    }

    /** Presses (and drags by dx), then reports whether the hold is still timing; the real timer
        is stopped in the same step so that only the test fires it. */
    bool PressAndDrag (juce::ModifierKeys mods, int dx = 0)
    {
        bool timing = false;
        ui.Run ([&] {
            ui.Press (*area, { 50, 50 }, mods);
            // A press with Shift or the right button leaves the timer stopped, so the interval is
            // checked just when it runs.
            if (watcher->isTimerRunning())
                EXPECT_EQ (watcher->getTimerInterval(), ClickAndHoldWatcher::holdMs);
            if (dx != 0)
                ui.Drag (*area, { 50 + dx, 50 }, mods);
            // Read before the stop below, which would otherwise turn the answer to false for every
            // press.
            timing = watcher->isTimerRunning();
            watcher->stopTimer();
        });
        ui.Release (*area, { 50 + dx, 50 }, {});
        return timing;
    }

    UiHarness ui;
    std::shared_ptr<juce::Component> area;
    HoldCounter counter;
    std::unique_ptr<ClickAndHoldWatcher> watcher;
};

TEST_F (Hold, StillHoldCallsOnceAndMovesOrModifiersCancelIt)
{
    // With a threshold of 4, a move of 8 px keeps the hold timing and a move of 9 px ends it.
    const int threshold = GetDrawingMetrics().dragThreshold;
    EXPECT_TRUE (PressAndDrag (juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (PressAndDrag (juce::ModifierKeys::leftButtonModifier, 2 * threshold)) << "within twice the threshold";
    EXPECT_FALSE (PressAndDrag (juce::ModifierKeys::leftButtonModifier, 2 * threshold + 1));
    // These two presses do not move, so the modifier alone has to prevent the hold.
    EXPECT_FALSE (PressAndDrag (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE (PressAndDrag (juce::ModifierKeys::rightButtonModifier));

    ui.Run ([this] {
        ui.Press (*area, { 50, 50 }, juce::ModifierKeys::leftButtonModifier);
        watcher->timerCallback();   // the second has passed
        EXPECT_FALSE (watcher->isTimerRunning()) << "once per press";
    });
    ui.Release (*area, { 50, 50 }, {});
    // The five presses above had their timers stopped before firing, so the one fired by hand
    // accounts for the whole count.
    EXPECT_EQ (counter.holds, 1);
}

/** A clip whose play position the test sets, as the engine's blocks would. */
struct PlayedClip : ClipPatternData
{
    PlayedClip() : ClipPatternData (PatternData::midiPattern) {}
    using PatternData::SetSegmentPlayPosition;
};

// The meter is given pointers to the two frame strips, which are declared before it and so outlive
// it. The song and the clip are plain pointers that the fixture does not delete.
class CircularProgress : public ::testing::Test
{
protected:
    static constexpr int size = 20;

    void SetUp() override
    {
        for (int i = 0; i < 8; ++i)
        {
            juce::Image frame (juce::Image::ARGB, size, size, true);
            // Solid reds from 20 to 195 in steps of 25 let a single pixel tell the frames apart:
            // frame 4 is 120.
            frame.clear (frame.getBounds(), juce::Colour::fromRGB ((juce::uint8) (20 + 25 * i), 0, 0));
            frames.add (frame);
        }
        ui.Run ([this] {
            auto& harness = ui.GetServer();
            song = harness.AddSong ("Launching");
            auto* track = harness.AddTrack (song, "Clips");
            // Held to the end of this step, over the changes to the set, the song, the clip and
            // the track.
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            harness.GetSet().SetCurrentSong (song);
            song->SetPatternLaunchLength (1);   // a 4/4 bar: 4 beats
            clip = new PlayedClip();
            clip->SetLoopEnd (8.0);
            clip->SetEndBeat (8.0);
            clip->SetLoop (true);
            track->SetClipPattern (0, clip, true);
        });
        meter = ui.Make<CircularProgressMeter> (0, 0, &frames, &noFrames);
        ui.Show (*meter, { 10, 10, size, size });
    }

    /** One update, as the meter's timer would run it. */
    void Update()
    {
        ui.Run ([this] { meter->timerCallback(); });
    }
    juce::Colour Centre()
    {
        juce::Colour c;
        ui.Run ([&] { c = UiHarness::Snapshot (*meter).getPixelAt (size / 2, size / 2); });
        return c;
    }

    UiHarness ui;
    CircularProgressMeter::Frames frames, noFrames;
    SongData* song = nullptr;
    PlayedClip* clip = nullptr;
    std::shared_ptr<CircularProgressMeter> meter;
};

TEST_F (CircularProgress, QueuedStartFillsOverTheLaunchLengthThenEmpties)
{
    ui.Run ([this] {
        clip->SetStartBeat (8.0);
        clip->Launch (8.0, 0.0);
        ASSERT_EQ (song->GetLaunchLength(), 4.0);
    });
    struct Case { double songBeat, progress; };
    // The start is queued for beat 8 and the launch length is 4, so progress counts from beat 4:
    // at beat 5 it is (5 - 4) / 4 = 0.25. At beat 8 the wait is over and the meter is back at 0.
    for (const auto& c : { Case { 4.0, 0.0 }, Case { 5.0, 0.25 }, Case { 7.0, 0.75 }, Case { 8.0, 0.0 } })
    {
        ui.Run ([&] { song->SetPlayPosition (c.songBeat); });
        Update();
        EXPECT_DOUBLE_EQ (meter->GetProgress(), c.progress) << c.songBeat;
    }
}

TEST_F (CircularProgress, PlayingClipDrawsTheFrameOfItsPosition)
{
    ui.Run ([this] {
        meter->Start();
        meter->stopTimer();   // the test updates by hand
        clip->SetPlayingFlag (true);
        clip->SetSegmentPlayPosition (4.0);   // half the 8-beat loop
    });
    Update();
    EXPECT_DOUBLE_EQ (meter->GetProgress(), 0.5);
    // Half of 8 frames is frame 4, whose red the next line looks for in the drawn meter.
    EXPECT_EQ (meter->GetProgressFrame(), 4);
    EXPECT_EQ (Centre(), frames[4].getPixelAt (0, 0));
    EXPECT_EQ (meter->GetEndFrame(), -1) << "an empty end strip draws nothing";

    ui.Run ([this] { meter->Stop(); });
    EXPECT_FALSE (meter->isVisible());
}

TEST_F (CircularProgress, FramesAndPulse)
{
    // The frame is n times the position, cut to a whole number and kept within 0 to n - 1: 8 *
    // 0.99 = 7.92 gives 7, and 1.0 gives 7 rather than 8. With no frames the answer is -1.
    struct Case { int n; double position; int frame; };
    for (const auto& c : { Case { 8, 0.5, 4 }, Case { 8, 1.0, 7 }, Case { 8, -0.2, 0 }, Case { 8, 0.99, 7 },
                           Case { 1, 0.7, 0 }, Case { 0, 0.5, -1 } })
        EXPECT_EQ (CircularProgressMeter::FrameFor (c.n, c.position), c.frame) << c.n << " " << c.position;

    ui.Run ([this] { meter->StartPulsing(); });
    float lowest = 1.0f;
    for (int i = 0; i < 40; ++i)
    {
        Update();
        lowest = std::min (lowest, meter->GetOpacity());
    }
    // Equality, not just a lower bound: the fade has to reach 0.3 within the 40 updates and stop
    // there.
    EXPECT_FLOAT_EQ (lowest, 0.3f) << "the pulse never fades below 0.3";
}
} // namespace
