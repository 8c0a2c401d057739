// The frame-rate strip with an injected clock: steady 20 ms ticks, and one 100 ms interval.

#include "app/FPSControl.h"

#include <gtest/gtest.h>

TEST (FPSControl, ReportsTheTargetTheMeanAndTheLongestIntervalEverySecondOfTicks)
{
    struct Case
    {
        int slowTick;   // the tick whose interval is 100 ms; -1 for none
        juce::String text;
    };
    // 49 intervals of 20 ms and one of 100 ms: mean 21.6 ms, 46.30 per second.
    const Case cases[] = { { -1, "fps target 50.00 avg 50.00 low 50.00" },
                           { 10, "fps target 50.00 avg " + juce::String (1000.0 / (1080.0 / 50.0), 2) + " low 10.00" } };
    for (auto& c : cases)
    {
        double now = 1000.0;
        FPSControl fps ([&now] { return now; });
        fps.Tick();   // the first tick only sets the clock
        for (int i = 0; i < 50; ++i)
        {
            EXPECT_EQ (fps.GetText(), "") << "before fifty intervals";
            now += i == c.slowTick ? 100.0 : 20.0;
            fps.Tick();
        }
        EXPECT_EQ (fps.GetText(), c.text);
    }
}
