// The auto-scroll timer over the song's track rows: drags past the watched component's edges,
// steps of the first visible track through the server, and where scrolling stops.

#include "tests/ui/UiHarness.h"

#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "ui/AutoScrollTimer.h"

namespace
{
constexpr int rowHeight = 50, viewHeight = 300;   // 6 rows in view

class AutoScroll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_HEIGHT, DF_LIST_SIZE, DF_SHOW_MASTER_TRACK, DF_SHOW_SEND_TRACKS,
                              DF_FIRST_VISIBLE_TRACK_INDEX });
        area = ui.Make<juce::Component>();
        ui.Show (*area, { 0, 0, 400, viewHeight });   // at the parent's top: the visible top is y 0
        ui.Run ([this] {
            timer = std::make_unique<AutoScrollTimer> (area.get(), true);
            timer->isMouseButtonDown = [this] { return buttonDown.load(); };
        });
    }
    void TearDown() override
    {
        ui.Run ([this] { timer.reset(); });
    }

    void SetRows (int tracks, bool masterShown, bool sendsShown, int sends, double first)
    {
        ui.SetState (DT_TRACK, DF_HEIGHT, ServerValue::FromInt (rowHeight));
        ui.SetState (DT_TRACK, DF_LIST_SIZE, ServerValue::FromInt (tracks));
        ui.SetState (DT_SONG, DF_SHOW_MASTER_TRACK, ServerValue::FromBool (masterShown));
        ui.SetState (DT_SONG, DF_SHOW_SEND_TRACKS, ServerValue::FromBool (sendsShown));
        ui.SetState (DT_SEND_TRACK, DF_LIST_SIZE, ServerValue::FromInt (sends));
        ui.SetState (DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX, ServerValue::FromDouble (first));
    }

    /** The first visible track each step set, in order. */
    juce::StringArray Steps()
    {
        juce::StringArray steps;
        for (const auto& line : ui.TakeCalls())
            if (line.startsWith ("DT_SONG DF_FIRST_VISIBLE_TRACK_INDEX - real:"))
                steps.add (line.fromFirstOccurrenceOf ("real:", false, false).upToFirstOccurrenceOf (" ", false, false));
        return steps;
    }

    /** Drags to y in the component and, in the same step, stops the real timers, which the test
        ticks by hand. */
    void DragTo (int y)
    {
        ui.Run ([this, y] {
            ui.Drag (*area, { 200, y });
            up = timer->isTimerRunning (AutoScrollTimer::scrollUpTimer);
            down = timer->isTimerRunning (AutoScrollTimer::scrollDownTimer);
            if (up || down)
                EXPECT_EQ (timer->getTimerInterval (up ? 1 : 2), SchemeMetrics::autoScrollPeriodMs);
            timer->stopTimer (AutoScrollTimer::scrollUpTimer);
            timer->stopTimer (AutoScrollTimer::scrollDownTimer);
        });
    }
    /** A period later on the toolkit's clock, as the framework's timer would call. */
    void Tick (int id)
    {
        ui.Advance (SchemeMetrics::autoScrollPeriodMs);
        ui.Run ([this, id] { timer->timerCallback (id); });
    }
    void Hold()
    {
        buttonDown = true;
        ui.Press (*area, { 200, 150 }, juce::ModifierKeys::leftButtonModifier);
        ui.TakeCalls();
    }

    UiHarness ui;
    std::shared_ptr<juce::Component> area;
    std::unique_ptr<AutoScrollTimer> timer;
    std::atomic<bool> buttonDown { true };
    bool up = false, down = false;
};

TEST_F (AutoScroll, AboveTheTopStepsAtOnceThenPerTickAndStopsAtTheFirstTrack)
{
    SetRows (12, true, true, 0, 2.0);
    Hold();
    DragTo (-1);
    EXPECT_TRUE (up);
    EXPECT_EQ (Steps(), juce::StringArray ({ "1.00000" }));
    EXPECT_EQ (timer->GetScrolled(), -1.0);

    Tick (AutoScrollTimer::scrollUpTimer);
    EXPECT_EQ (Steps(), juce::StringArray ({ "0.00000" }));
    EXPECT_EQ (timer->GetScrolled(), -2.0);

    Tick (AutoScrollTimer::scrollUpTimer);
    EXPECT_TRUE (Steps().isEmpty()) << "no track above the first";
    EXPECT_EQ (timer->GetScrolled(), 0.0) << "stopped";
}

TEST_F (AutoScroll, HiddenMasterAndSendRowsAreNotScrolledTo)
{
    // 12 tracks less the master and 2 sends: 9 rows, 6 in view, so the first row goes up to 3.
    SetRows (12, false, false, 2, 2.0);
    Hold();
    DragTo (viewHeight);
    EXPECT_TRUE (down);
    EXPECT_EQ (Steps(), juce::StringArray ({ "3.00000" }));
    Tick (AutoScrollTimer::scrollDownTimer);
    EXPECT_TRUE (Steps().isEmpty());
    EXPECT_EQ (timer->GetScrolled(), 0.0) << "the stop resets the count";

    SetRows (12, true, true, 2, 2.0);   // both shown: 12 rows, up to 6
    ui.Release (*area, { 200, 150 }, {});
    Hold();
    DragTo (viewHeight + 20);
    Tick (AutoScrollTimer::scrollDownTimer);
    EXPECT_EQ (Steps(), juce::StringArray ({ "3.00000", "4.00000" }));
}

TEST_F (AutoScroll, SwitchesDirectionAndStopsAtTheTickAfterARelease)
{
    SetRows (12, true, true, 0, 3.0);
    Hold();
    DragTo (viewHeight + 5);
    EXPECT_EQ (Steps(), juce::StringArray ({ "4.00000" }));
    DragTo (-5);
    EXPECT_TRUE (up);
    EXPECT_FALSE (down);
    EXPECT_EQ (timer->GetScrolled(), -1.0) << "the count restarts with the new direction";

    DragTo (150);
    EXPECT_FALSE (up || down) << "back inside, scrolling stops";

    DragTo (-5);
    Steps();
    ASSERT_EQ (timer->GetScrolled(), -1.0);
    buttonDown = false;   // released somewhere else
    Tick (AutoScrollTimer::scrollUpTimer);
    EXPECT_TRUE (Steps().isEmpty());
    EXPECT_EQ (timer->GetScrolled(), 0.0) << "stopped";
}

TEST_F (AutoScroll, ATickBeforeHalfAPeriodHasPassedStepsNothing)
{
    SetRows (12, true, true, 0, 2.0);
    Hold();
    DragTo (-1);
    EXPECT_EQ (Steps(), juce::StringArray ({ "1.00000" }));
    const auto rawTick = [this] { ui.Run ([this] { timer->timerCallback (AutoScrollTimer::scrollUpTimer); }); };
    ui.Advance (SchemeMetrics::autoScrollPeriodMs / 2 - 1);
    rawTick();
    EXPECT_TRUE (Steps().isEmpty()) << "early";
    ui.Advance (1);
    rawTick();
    EXPECT_EQ (Steps(), juce::StringArray ({ "0.00000" }));
}

TEST_F (AutoScroll, WithoutAnswersNoStepIsTaken)
{
    Hold();   // every read answers empty: a row height of 0
    DragTo (-5);
    DragTo (viewHeight + 5);
    EXPECT_TRUE (Steps().isEmpty());
    EXPECT_EQ (timer->GetScrolled(), 0.0);
}
} // namespace
