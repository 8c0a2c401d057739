// The status panel with an injected clock: the heartbeat rule and the layout of its lines.

#include "companions/watcher/StatusComponent.h"

#include <gtest/gtest.h>

using namespace Companions;

namespace
{
// Runs the status panel against a record and a millisecond clock that the tests own, so a
// heartbeat's age is set to the exact millisecond. The panel gets two callbacks, one returning
// `now` and one counting quits; a test moves `now` or rewrites the heartbeat, calls Tick and reads
// the outcome. The layout test sets texts and the watcher scale and compares rectangles. That
// scale outlives a panel, so the test puts it back to 1.0 at its end.
struct Panel
{
    Panel()
    {
        record.Clear();
        // Stamped with the current time, so a test starts from a heartbeat of age zero.
        record.StoreHeartbeat (now);
        panel.SetRecord (&record);
    }

    juce::uint32 now = 1000000;
    int quits = 0;
    ProgressWatcherRecord record {};
    // Declared last, so it is destroyed before the record it points to and the counters its
    // callbacks use.
    StatusComponent panel { [this] { return now; }, [this] { ++quits; } };
};
} // namespace

TEST (StatusPanel, TheHeartbeatRuleQuitsOnlyAfterMoreThanAMinute)
{
    {
        Panel p;
        p.now += 50;
        p.record.StoreHeartbeat (p.now - 60000);
        p.panel.Tick();
        EXPECT_EQ (p.quits, 0) << "exactly 60000 ms old";
        p.now += 1;
        p.panel.Tick();
        EXPECT_EQ (p.quits, 1) << "60001 ms old";
        EXPECT_TRUE (p.panel.HasStopped());
    }
    {
        // The counter wraps: the difference is taken as a signed 32-bit value.
        Panel p;
        p.now = 30000;
        // In 32-bit arithmetic 30000 - (2^32 - 1 - 20000) is 50001 ms, still under the minute.
        p.record.StoreHeartbeat (0xffffffffu - 20000);
        p.panel.Tick();
        EXPECT_EQ (p.quits, 0);
    }
    {
        // The panel's own timer stalled for 70 s (the machine slept): it re-stamps and stays.
        Panel p;
        p.record.StoreHeartbeat (p.now - 10);
        // The heartbeat is now 70010 ms old, which by age alone would mean quitting.
        p.now += 70000;
        p.panel.Tick();
        EXPECT_EQ (p.quits, 0);
        EXPECT_EQ (p.record.LoadHeartbeat(), p.now);
        p.now += 50;
        p.panel.Tick();
        EXPECT_EQ (p.quits, 0);
    }
}

TEST (StatusPanel, ThePulseIsATriangleBetweenOneAnd083)
{
    Panel p;
    for (int i = 0; i < 34; ++i)
        p.panel.Tick();
    // 34 ticks of 0.005 make 0.17, the turning point of the triangle, where the brightness is 1 -
    // 0.17.
    EXPECT_NEAR (p.panel.GetPhase(), 0.17f, 1e-4f);
    EXPECT_NEAR (p.panel.GetBrightness(), 0.83f, 1e-4f);
    // 0.005 summed in float stays just below 0.34 at tick 68, so the wrap comes at 68 or 69.
    int ticks = 34;
    while (p.panel.GetPhase() != 0.0f && ticks < 80)
    {
        p.panel.Tick();
        ++ticks;
        if (p.panel.GetPhase() != 0.0f)
        {
            EXPECT_GE (p.panel.GetBrightness(), 0.83f);
        }
    }
    EXPECT_GE (ticks, 68);
    EXPECT_LE (ticks, 69);
    EXPECT_EQ (p.panel.GetBrightness(), 1.0f) << "back at 1.0 at the wrap";
}

TEST (StatusPanel, LayoutFollowsTheTextsAndTheScale)
{
    SetWatcherScale (1.0);
    Panel p;
    EXPECT_EQ (p.panel.getWidth(), 390);
    EXPECT_EQ (p.panel.getHeight(), 200);

    p.panel.SetHeading ("Scanning");
    auto l = p.panel.GetLayout();
    EXPECT_EQ (p.panel.GetLine1(), "Scanning ");
    EXPECT_EQ (l.line1, juce::Rectangle<int> (20, 30, 350, 20));
    EXPECT_EQ (l.line2, juce::Rectangle<int> (20, 55, 350, 20));
    // Centred with whole-number halves: 390 / 2 - 25 / 2 = 195 - 12 = 183.
    EXPECT_EQ (l.spinner, juce::Rectangle<int> (183, 95, 25, 25));
    EXPECT_FALSE (l.showDetail);
    EXPECT_FALSE (l.showCounter);

    p.panel.SetStepText ("Plugin A");
    p.panel.SetDetail ("/plugins/a.so");
    p.panel.SetCount (12);
    l = p.panel.GetLayout();
    EXPECT_TRUE (l.showDetail && l.detailBold && l.showCounter);
    EXPECT_EQ (l.detail, juce::Rectangle<int> (20, 75, 350, 14));
    EXPECT_EQ (l.counter, juce::Rectangle<int> (20, 89, 350, 14));
    EXPECT_EQ (l.spinner.getY(), 95 + 14);
    EXPECT_EQ (p.panel.GetCounterText(), "Plugin Count 12");

    // Without a step text the counter goes too, although the count is still 12.
    p.panel.SetStepText ({});
    l = p.panel.GetLayout();
    EXPECT_TRUE (l.showDetail);
    EXPECT_FALSE (l.detailBold) << "a detail without a step text is plain";
    EXPECT_FALSE (l.showCounter);
    EXPECT_EQ (l.spinner.getY(), 95 + 14);

    // At scale 1.5 every size and position scales with it.
    SetWatcherScale (1.5);
    p.panel.setSize (585, 300);
    p.panel.SetDetail ({});
    l = p.panel.GetLayout();
    EXPECT_EQ (l.line1, juce::Rectangle<int> (30, 45, 525, 30));
    // The side is 25 x 1.5 = 37.5, rounded to 38.
    EXPECT_EQ (l.spinner, juce::Rectangle<int> (292 - 19, 45 + 38 + 30 + 30, 38, 38));
    EXPECT_FLOAT_EQ (l.line1Height, 30.0f);
    SetWatcherScale (1.0);
}
