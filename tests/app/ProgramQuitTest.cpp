#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

// A user quits with a song playing: a new song from the home screen, Play on the transport, the
// title bar's close button and Exit in the question, all by real X events. The quit stops the
// song before it saves the options, asks nothing but whether to exit, and the program ends
// cleanly. The offline device plays; the first start writes the options that name it.
namespace
{
// Points of the window at its first-start size (1024 x 768), from its top left.
const juce::Point<int> newSongButton (266, 500), playButton (318, 56), transportStrip (235, 40), dialogCentre (512, 400);

bool IsGreen (juce::Colour c) { return c.getGreen() > c.getRed() + 15 && c.getGreen() > c.getBlue() + 15; }
} // namespace

TEST (ProgramQuit, WithASongPlayingTheQuitStopsItSavesTheOptionsAndEndsCleanly)
{
    const auto why = WhyNoClickedRun();
    if (why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (GetProgramFile().existsAsFile());

    const FreshMachine machine;
    const ScopedEnvironment deviceTypes ("TINDERBOLT_AUDIO_DEVICE_TYPES", "Offline");
    const ScopedEnvironment device ("TINDERBOLT_OFFLINE_AUDIO", "name=Offline Audio Device;rate=44100;buffer=512");
    const auto optionsFile = machine.Library().getChildFile ("User/options.xml");
    {
        auto first = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
        ASSERT_TRUE (first->WaitForOutput ("splash screen frames", 120000)) << first->GetOutput();
        ASSERT_EQ (first->Terminate (60000), 0) << first->GetOutput();
    }
    const auto written = optionsFile.loadFileAsString();
    ASSERT_TRUE (written.contains ("<audio_device name=\"\"")) << written.substring (0, 3000);
    ASSERT_TRUE (optionsFile.replaceWithText (written.replace ("<audio_device name=\"\"", "<audio_device name=\"Offline Audio Device\"")));

    auto run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
    auto& program = *run;
    ASSERT_TRUE (program.WaitForOutput ("splash screen frames", 120000)) << program.GetOutput();
    juce::Rectangle<int> frame;
    ASSERT_TRUE (WaitUntil ([&] { return ! (frame = FindWindow ("Tinderbolt")).isEmpty(); }, 30000));
    const auto output = [&] (const juce::String& name) { return GetBinaryDirectory().getChildFile ("test-output/program_quit_" + name + ".png"); };
    juce::Image screen;
    const auto at = [&] (juce::Point<int> p) { return screen.isValid() ? screen.getPixelAt (frame.getX() + p.x, frame.getY() + p.y) : juce::Colour(); };

    // The home screen's New Song opens the song view with its transport, stopped.
    EXPECT_TRUE (WaitUntil ([&] {
        screen = Screenshot (output ("song"));
        if (Near (at (newSongButton), juce::Colour (222, 117, 38)))
            ClickScreen (frame.getPosition() + newSongButton);
        return Near (at (playButton), juce::Colour (226, 226, 226)) && ! IsGreen (at (transportStrip));
    }, 30000)) << "the song view's play button: " << at (playButton).toDisplayString (false);

    // Play: the strip turns green while the song plays.
    ClickScreen (frame.getPosition() + playButton);
    EXPECT_TRUE (WaitUntil ([&] {
        screen = Screenshot (output ("playing"));
        return IsGreen (at (transportStrip));
    }, 20000)) << "the playing transport: " << at (transportStrip).toDisplayString (false);

    // The title bar's close button asks whether to exit; Return answers Exit.
    ClickScreen ({ frame.getRight() - 23, frame.getY() + 17 });
    EXPECT_TRUE (WaitUntil ([&] {
        screen = Screenshot (output ("exit_question"));
        return ! Near (at (dialogCentre), juce::Colours::black);
    }, 20000)) << "the exit question";
    EXPECT_TRUE (program.IsRunning()) << "the close button only asks";
    RunTool ({ "xdotool", "key", "Return" });

    EXPECT_EQ (program.WaitForExit (60000), 0) << program.GetOutput();
    const auto log = program.GetOutput();
    EXPECT_FALSE (log.contains ("*** Leaked objects detected")) << log;
    const int stopped = log.indexOf ("RequestQuit: song stopped"), saved = log.indexOf ("RequestQuit: options saved");
    EXPECT_GE (stopped, 0) << "the song played when the quit came\n" << log;
    EXPECT_GT (saved, stopped) << "stopped before the options are saved\n" << log;
    EXPECT_TRUE (log.fromFirstOccurrenceOf ("RequestQuit: options saved", false, false).contains ("deleted ClientServer"))
        << "the whole shutdown ran\n" << log;
    const auto options = optionsFile.loadFileAsString();
    EXPECT_TRUE (options.contains ("<audio_device name=\"Offline Audio Device\"")) << "the device stays chosen\n" << options.substring (0, 3000);
}
