// A plug-in that hangs the scanner's message thread stops its heartbeat checks too; only the
// scanner's watchdog ends it, half a minute after the last tick, also when the main side has
// long given up on it.

#include "ScanTestSupport.h"

#include <gtest/gtest.h>

TEST (PluginScanWatchdogTest, AScannerHungInAPluginEndsItselfAfterTheWatchdogTime)
{
    auto block = MakeRecord();
    PluginScanProcess process { scanner64, block.get(), true };
    process.WriteHeartbeat();
    ASSERT_TRUE (process.Launch());

    juce::OwnedArray<PluginInfo> entries;
    EXPECT_EQ (process.ScanFile (TINDERBOLT_FAULT_HANG, entries), PluginScanProcess::noAnswer);
    EXPECT_TRUE (Handled (*block));
    // The main side's 20 s are up; the scanner's 30 s are not.
    EXPECT_TRUE (process.IsScannerRunning());
    EXPECT_TRUE (Eventually ([&] { return ! process.IsScannerRunning(); }, 20000));
}
