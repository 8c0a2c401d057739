// The built watcher program as a child process, driven through the main program's real link,
// with its trace file and X's own view of its window.

#include "app/AppState.h"
#include "app/OptionsData.h"
#include "app/ProgressWatcherConnection.h"
#include "tests/common/TestSupport.h"
#include "tests/companions/common/CompanionTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace CompanionTest;

namespace
{
class WatcherProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DisplayFigures figures;
        figures.totalArea = { 0, 0, 1920, 1080 };
        figures.userArea = { 0, 0, 1920, 1040 };
        SetDisplayFigures (figures);
        SetMainWindowStateQuery ({});
    }
    void TearDown() override
    {
        SetMainWindowStateQuery ({});
        if (watcher.isRunning())
            watcher.kill();
    }

    bool Start()
    {
        return watcher.start (juce::StringArray { Program ("Tinderbolt Watcher").getFullPathName() },
                              juce::ChildProcess::wantStdErr);
    }

    juce::StringArray Trace() const
    {
        juce::StringArray lines;
        trace.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    bool WaitForTrace (const juce::String& line, int timeoutMs = 10000) const
    {
        return PumpMessagesUntil ([&] { return Trace().contains (line); }, timeoutMs);
    }

    bool WaitForTraceStart (const juce::String& start) const
    {
        return PumpMessagesUntil ([&] {
            for (auto& l : Trace())
                if (l.startsWith (start))
                    return true;
            return false;
        }, 10000);
    }

    TempFolder temp;
    ScopedSettingsStore store;
    ScopedHome home { temp.Get() };
    juce::String blockName = "tb watcher program test " + juce::Uuid().toString();
    juce::File trace = temp / "trace.txt";
    ScopedEnvironment blockVariable { "TINDERBOLT_WATCHER_BLOCK", blockName };
    ScopedEnvironment traceVariable { "TINDERBOLT_WATCHER_TRACE", trace.getFullPathName() };
    juce::ChildProcess watcher;
};
} // namespace

TEST_F (WatcherProgram, ShowCoversTheMainWindowAndQuitEndsWithStatusZero)
{
    ProgressWatcherConnection link (blockName, juce::File());
    ASSERT_TRUE (Start());
    ASSERT_TRUE (WaitForTrace ("ready"));

    SetMainWindowStateQuery ([] { return MainWindowState { true, false, false, { 100, 50, 1280, 720 } }; });
    link.SendProgress (1, 0, "Scanning");
    ASSERT_TRUE (WaitForTraceStart ("1 0 0 1 100 50 1280 720 1.00|Scanning"));

    // The window as X sees it.
    juce::String info;
    EXPECT_TRUE (PumpMessagesUntil ([&] {
        info = WindowInfo ("Tinderbolt Progress Watcher");
        return info.contains ("IsViewable") && Field (info, "Width:") == 1280;
    }, 10000)) << info;
    EXPECT_EQ (Field (info, "Absolute upper-left X:"), 100);
    EXPECT_EQ (Field (info, "Absolute upper-left Y:"), 50);
    EXPECT_EQ (Field (info, "Height:"), 720);

    // The panel, centred at (640, 360) of the window, is the skin's dialog colour. A point left
    // of the spinner, below the text lines: panel (100, 100), window (545, 360).
    int rgb = -1;
    EXPECT_TRUE (PumpMessagesUntil ([&] { return (rgb = ScreenPixel (645, 410)) >= 0; }, 10000));
    const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    // 0F1620, darkened a little by the gradient and, over Xvfb's black, by the pulse's alpha.
    EXPECT_TRUE (r >= 8 && r <= 0x10 && g >= 13 && g <= 0x17 && b >= 19 && b <= 0x21) << juce::String::toHexString (rgb);

    link.SendProgress (8, 0, {});
    EXPECT_TRUE (watcher.waitForProcessToFinish (10000));
    EXPECT_EQ (watcher.getExitCode(), 0u);
    const auto lines = Trace();
    EXPECT_TRUE (lines[lines.size() - 2].startsWith ("8 0 "));
    EXPECT_EQ (lines[lines.size() - 1], "exit quit");
}

TEST_F (WatcherProgram, AStaleHeartbeatEndsIt)
{
    ProgressWatcherConnection link (blockName, juce::File());
    ASSERT_TRUE (Start());
    ASSERT_TRUE (WaitForTrace ("ready"));

    // Written through the test's own view of the block; the link's timer is not pumped after it.
    auto opened = SharedMemoryBlock::Open (blockName.toStdString());
    ASSERT_NE (opened, nullptr);
    static_cast<ProgressWatcherRecord*> (opened->GetData())->StoreHeartbeat (juce::Time::getMillisecondCounter() - 60001);

    EXPECT_TRUE (watcher.waitForProcessToFinish (10000));
    EXPECT_EQ (watcher.getExitCode(), 0u);
    EXPECT_EQ (Trace().strings.getLast(), "exit heartbeat");
}

TEST_F (WatcherProgram, WithoutARecordItEndsAtOnceWithoutAWindow)
{
    ASSERT_TRUE (Start());
    EXPECT_TRUE (watcher.waitForProcessToFinish (10000));
    EXPECT_NE (watcher.getExitCode(), 0u);
    EXPECT_EQ (Trace(), juce::StringArray ("exit no-record"));
    EXPECT_TRUE (FindWindowLine ("Tinderbolt Progress Watcher").isEmpty());
}

TEST_F (WatcherProgram, ARecordOfAllOnesIsReadWithinItsFields)
{
    // Every byte 0xFF: the event names and the text hold no NUL, the lock word reads as held
    // and the heartbeat is far off. The watcher reads each name cut to 511 bytes, takes no
    // message (none is signalled) and ends on the heartbeat rule.
    auto block = SharedMemoryBlock::Create (blockName.toStdString(), sizeof (ProgressWatcherRecord));
    ASSERT_NE (block, nullptr);
    std::memset (block->GetData(), 0xff, sizeof (ProgressWatcherRecord));
    auto& record = *static_cast<ProgressWatcherRecord*> (block->GetData());
    EXPECT_EQ (ProgressWatcherRecord::ReadField (record.requestEventName).size(), 511u);
    EXPECT_EQ (ProgressWatcherRecord::ReadField (record.text).size(), 511u);

    ASSERT_TRUE (Start());
    EXPECT_TRUE (watcher.waitForProcessToFinish (20000));
    EXPECT_EQ (watcher.getExitCode(), 0u) << watcher.readAllProcessOutput();
    EXPECT_EQ (Trace(), juce::StringArray ("ready", "exit heartbeat"));
}
