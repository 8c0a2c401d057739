#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

// The program starts on a fresh home folder, creates its library and opens its window.
TEST (Program, StartsOnAFreshMachineAndOpensItsWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (scripts/test runs the tests under xvfb-run)";

    const auto program = GetBinaryDirectory().getChildFile ("bin/Tinderbolt");
    ASSERT_TRUE (program.existsAsFile());

    TempFolder home;
    ScopedSettingsStore store;
    juce::ChildProcess process;
    {
        ScopedHome scopedHome (home.Get()); // the child inherits it
        ASSERT_TRUE (process.start (program.getFullPathName(), juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    }

    // The pipe is read a byte at a time on its own thread: a read blocks until output comes.
    juce::CriticalSection lock;
    juce::String output;
    auto reader = std::thread ([&]
    {
        char c;
        while (process.readProcessOutput (&c, 1) == 1)
        {
            const juce::ScopedLock sl (lock);
            output += c;
        }
    });

    const auto seen = [&] (const char* text) { const juce::ScopedLock sl (lock); return output.contains (text); };
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! seen ("created MainWindow") && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);

    const bool running = process.isRunning();
    process.kill();
    reader.join();

    EXPECT_TRUE (output.contains ("TINDERBOLT : ")) << output;
    EXPECT_TRUE (output.contains ("created MainWindow")) << output;
    EXPECT_TRUE (running) << "the program stays up with its window open";

    const auto library = home.Get().getChildFile ("Quorvale Library");
    EXPECT_TRUE (library.getChildFile ("Riffmason/Templates").isDirectory());
    EXPECT_TRUE (library.getChildFile ("User/options.xml").existsAsFile()) << "the device name is saved at first start";
}
