#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

// The program starts on a fresh home folder, creates its library, opens its main window with
// the skin's title bar over the home screen, keeps the window's place across a restart and ends
// cleanly when the system asks it to.
TEST (Program, StartsOnAFreshMachineOpensItsWindowAndEndsOnATerminationSignal)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (scripts/test runs the tests under xvfb-run)";
    ASSERT_TRUE (GetProgramFile().existsAsFile());

    TempFolder home;
    ScopedSettingsStore store;
    ScopedHome scopedHome (home.Get()); // the child inherits it
    auto run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
    auto& program = *run;
    ASSERT_TRUE (program.Started());

    EXPECT_TRUE (program.WaitForOutput ("created MainWindow", 60000)) << program.GetOutput();
    EXPECT_TRUE (program.IsRunning()) << "the program stays up with its window open";

    const bool tools = HaveTools() && RunTool ({ "sh", "-c", "command -v xdotool" }).exitCode == 0;
    juce::Rectangle<int> frame;
    if (tools)
    {
        EXPECT_TRUE (WaitUntil ([&] { return ! (frame = FindWindow ("Tinderbolt")).isEmpty(); }, 30000))
            << RunTool ({ "xwininfo", "-root", "-tree" }).output;
        const auto id = FindWindowId ("Tinderbolt");
        EXPECT_TRUE (RunTool ({ "xwininfo", "-id", id }).output.contains ("IsViewable")) << "mapped";
        ASSERT_TRUE (program.WaitForOutput ("splash screen frames", 60000));
        // The skin's title bar: black, with the name in grey in its middle third. The home
        // screen: its main menu button, a white icon, at the content's top left; the content
        // starts below the title bar inside the border. The X server shows the first paint piece
        // by piece, so the probes wait for it together.
        const int contentTop = frame.getY() + 30;
        juce::Image screen;
        int grey = 0, white = 0;
        bool black = false;
        WaitUntil ([&] {
            screen = Screenshot (GetBinaryDirectory().getChildFile ("test-output/program_main_window.png"));
            if (! screen.isValid())
                return false;
            grey = white = 0;
            for (int x = frame.getX() + frame.getWidth() / 3; x < frame.getX() + 2 * frame.getWidth() / 3; ++x)
                for (int y = frame.getY() + 2; y < frame.getY() + 20; ++y)
                    grey += Near (screen.getPixelAt (x, y), juce::Colour (0xff808080)) ? 1 : 0;
            black = Near (screen.getPixelAt (frame.getX() + 40, frame.getY() + 10), juce::Colours::black);
            for (int x = frame.getX(); x < frame.getX() + 70; ++x)
                for (int y = contentTop - 5; y < contentTop + 40; ++y)
                    white += screen.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
            return grey > 20 && black && white > 10;
        }, 20000);
        ASSERT_TRUE (screen.isValid());
        EXPECT_GT (grey, 20) << "the title's letters";
        EXPECT_TRUE (black);
        EXPECT_GT (white, 10) << "the menu button's icon";

        // A real click on the button opens the home menu below it; a click on the page closes it.
        RunTool ({ "xdotool", "mousemove", juce::String (frame.getX() + 25), juce::String (contentTop + 12), "click", "1" });
        juce::Image menu;
        EXPECT_TRUE (WaitUntil ([&] {
            menu = Screenshot (GetBinaryDirectory().getChildFile ("test-output/program_home_menu.png"));
            int panel = 0;
            for (int y = contentTop + 80; y < contentTop + 200; y += 4)
                panel += menu.isValid() && ! Near (menu.getPixelAt (frame.getX() + 60, y), juce::Colours::black) ? 1 : 0;
            return panel > 20;
        }, 10000)) << "the menu's panel below the button";
        RunTool ({ "xdotool", "mousemove", juce::String (frame.getX() + 600), juce::String (frame.getY() + 400), "click", "1" });

        // A move lands in the options when the program quits.
        RunTool ({ "xdotool", "windowmove", id, "210", "160" });
        EXPECT_TRUE (WaitUntil ([&] { return FindWindow ("Tinderbolt").getPosition() == juce::Point<int> (210, 160); }, 10000))
            << FindWindow ("Tinderbolt").toString();
        juce::Thread::sleep (300);
    }
    EXPECT_EQ (program.Terminate (60000), 0) << program.GetOutput();
    EXPECT_FALSE (program.GetOutput().contains ("*** Leaked objects detected")) << program.GetOutput();

    if (tools)
    {
        const auto options = home.Get().getChildFile ("Quorvale Library/User/options.xml").loadFileAsString();
        EXPECT_TRUE (options.contains (" x=\"210\"") && options.contains (" y=\"160\""))
            << options.substring (0, 2000);
        auto again = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
        ASSERT_TRUE (again->WaitForOutput ("created MainWindow", 60000)) << again->GetOutput();
        EXPECT_TRUE (WaitUntil ([&] { return FindWindow ("Tinderbolt").getPosition() == juce::Point<int> (210, 160); }, 30000))
            << "reopens at its new place: " << FindWindow ("Tinderbolt").toString();
        EXPECT_EQ (again->Terminate (60000), 0) << again->GetOutput();
    }

    const auto output = program.GetOutput();
    EXPECT_TRUE (output.contains ("TINDERBOLT : ")) << output;
    const auto library = home.Get().getChildFile ("Quorvale Library");
    EXPECT_TRUE (library.getChildFile ("Riffmason/Templates").isDirectory());
    EXPECT_TRUE (library.getChildFile ("User/options.xml").existsAsFile()) << "the device name is saved at first start";
}

namespace
{
// Processes running the watcher program of this build.
int CountWatcherProcesses()
{
    const auto watcher = GetProgramFile().getSiblingFile ("Tinderbolt Watcher").getFullPathName();
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        if (entry.getFile().getFileName().containsOnly ("0123456789")
            && entry.getFile().getChildFile ("exe").getLinkedTarget().getFullPathName() == watcher)
            ++count;
    return count;
}
} // namespace

// The program starts the real watcher beside it and, on a clean quit, sends it the quit command,
// which ends it.
TEST (Program, StartsTheWatcherAndEndsItOnACleanQuit)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (scripts/test runs the tests under xvfb-run)";
    ASSERT_TRUE (GetProgramFile().getSiblingFile ("Tinderbolt Watcher").existsAsFile());

    TempFolder home;
    ScopedSettingsStore store;
    ScopedHome scopedHome (home.Get());
    const auto trace = home.Get().getChildFile ("watcher.txt");
    ScopedEnvironment traceVariable ("TINDERBOLT_WATCHER_TRACE", trace.getFullPathName());
    auto run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
    ASSERT_TRUE (run->Started());
    ASSERT_TRUE (run->WaitForOutput ("created MainWindow", 60000)) << run->GetOutput();

    const auto lines = [&] {
        juce::StringArray l;
        trace.readLines (l);
        l.removeEmptyStrings();
        return l;
    };
    EXPECT_TRUE (WaitUntil ([&] { return lines().contains ("ready"); }, 30000)) << "the watcher opened the record";

    EXPECT_EQ (run->Terminate (60000), 0) << run->GetOutput();
    EXPECT_TRUE (WaitUntil ([&] { return lines().contains ("exit quit"); }, 10000)) << lines().joinIntoString ("\n");
    const auto last = lines();
    ASSERT_GE (last.size(), 3);
    EXPECT_TRUE (last[last.size() - 2].startsWith ("8 ")) << last.joinIntoString ("\n");
    EXPECT_EQ (last[last.size() - 1], "exit quit");
    EXPECT_TRUE (WaitUntil ([] { return CountWatcherProcesses() == 0; }, 10000)) << "no watcher is left";
}
