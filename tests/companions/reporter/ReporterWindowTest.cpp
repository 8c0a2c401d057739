// The reporter's window in-process: its memory line, pulse, buttons and their places.

#include "companions/reporter/ReporterWindow.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Companions;

namespace
{
// Builds the reporter's window inside the test process, kept off the desktop, and reads its state
// directly. The options give it a memory file that a test can rewrite, and a callback that counts
// quits. The counter is held by pointer, so it has to outlive the window; both tests declare it
// first.
ReporterWindow::Options Offscreen (const juce::File& meminfo, int* quits)
{
    ReporterWindow::Options options;
    options.meminfo = meminfo;
    options.addToDesktop = false;
    options.onQuit = [quits] { ++*quits; };
    return options;
}
} // namespace

TEST (ReporterWindow, TheMemoryLineRoundsHalfToEven)
{
    TempFolder temp;
    const auto meminfo = temp / "meminfo";
    int quits = 0;
    ReporterWindow window (Offscreen (meminfo, &quits));

    // Half-up rounding would fail the second row: 62.5 available would become 63 and the line
    // would say 37%.
    const std::pair<const char*, const char*> cases[] = {
        { "MemTotal: 1000 kB\nMemAvailable: 375 kB\n", " Memory Used 62%" }, // 37.5 rounds to 38
        { "MemTotal: 1000 kB\nMemAvailable: 625 kB\n", " Memory Used 38%" }, // 62.5 rounds to 62
        { "MemTotal: 1000 kB\nMemAvailable: 500 kB\n", " Memory Used 50%" },
        { "garbage", " Memory Used 100%" },                                   // unreadable: nothing available
    };
    for (const auto& [text, line] : cases)
    {
        // The same window is used for all rows, so GetMemoryLine has to read the file afresh on
        // each call.
        meminfo.replaceWithText (text);
        EXPECT_EQ (window.GetMemoryLine(), line) << text;
    }
}

TEST (ReporterWindow, PulseButtonsAndCancel)
{
    TempFolder temp;
    int quits = 0;
    ReporterWindow window (Offscreen (temp / "meminfo", &quits));
    EXPECT_EQ (window.getName(), "Tinderbolt Reporter");
    EXPECT_EQ (window.getWidth(), 390);
    EXPECT_EQ (window.getHeight(), 200);

    // 34 ticks give a phase of 0.17, that is 0.005 per tick, and the brightness is 1 minus the
    // phase.
    for (int i = 0; i < 34; ++i)
        window.Tick();
    EXPECT_NEAR (window.GetPhase(), 0.17f, 1e-4f);
    EXPECT_NEAR (window.GetBrightness(), 0.83f, 1e-4f);
    // Ends only if the phase wraps to exactly 0; a wrap that kept a remainder could loop forever.
    while (window.GetPhase() != 0.0f)
        window.Tick();
    EXPECT_EQ (window.GetBrightness(), 1.0f);

    EXPECT_EQ (window.GetCancelButton().getBounds(), juce::Rectangle<int> (299, 139, 80, 50));
    EXPECT_TRUE (window.GetCancelButton().isVisible());
    EXPECT_EQ (window.GetSkipButton().getBounds(), juce::Rectangle<int> (208, 139, 80, 50));
    EXPECT_FALSE (window.GetSkipButton().isVisible());

    // No peer takes the result: Cancel ends the program.
    window.GetCancelButton().triggerClick();
    EXPECT_TRUE (PumpMessagesUntil ([&] { return quits == 1; }, 5000));
}
