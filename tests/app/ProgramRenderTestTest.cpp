// The program started with "-RenderTest" on the offline device runs the render test over its
// library's songs and writes the report; it ends cleanly on a termination signal.

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "platform/SettingsStore.h"
#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"
#include "tests/server/RenderTestSupport.h"

using namespace MixdownTest;

TEST (ProgramRenderTest, TheProgramTestsTheLibrarysSongsReportsPassAndFailAndEndsCleanly)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (scripts/test runs the tests under xvfb-run)";
    ASSERT_TRUE (GetProgramFile().existsAsFile());

    // The songs and their references, built and saved by a headless server in its library.
    RenderTestRig rig;
    ASSERT_TRUE (rig.opened);
    rig.SaveSongWithReference ("Alpha");
    rig.SaveSongWithReference ("Beta", true);   // off by 0.00001 in the right channel at sample 5000
    const juce::File report (GetUserDirectory() + "/" + RenderTest::reportName);

    // The program finds that library through its user settings under XDG_CONFIG_HOME.
    TempFolder machine;
    const auto config = machine / "config", home = machine / "home", data = machine / "data";
    home.createDirectory();
    {
        const ScopedEnvironment settings ("TINDERBOLT_USER_SETTINGS", config.getChildFile ("Tinderbolt/settings.xml").getFullPathName());
        ASSERT_TRUE (SettingsStore::SetValue (SettingsPaths::userLibrary, rig.Library().getFullPathName()));
    }

    const ScopedEnvironment noOverride ("TINDERBOLT_USER_SETTINGS", {});
    const ScopedEnvironment configHome ("XDG_CONFIG_HOME", config.getFullPathName());
    const ScopedEnvironment dataHome ("XDG_DATA_HOME", data.getFullPathName());
    const ScopedEnvironment userHome ("HOME", home.getFullPathName());
    const ScopedEnvironment deviceTypes ("TINDERBOLT_AUDIO_DEVICE_TYPES", "Offline");
    const ScopedEnvironment device ("TINDERBOLT_OFFLINE_AUDIO", "name=Offline Audio Device;rate=44100;buffer=512");

    auto run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName(), "-RenderTest"), 300000);
    auto& program = *run;
    ASSERT_TRUE (program.Started());

    // Generous: the start-up waits out the splash time, then both songs load and render.
    ASSERT_TRUE (program.WaitForOutput ("render tests failed", 300000)) << program.GetOutput();
    EXPECT_TRUE (program.IsRunning()) << "the program stays up after the run";
    // The log line and the report's last line are written one after the other: under load the
    // report may still be a line short when the log's line arrives.
    EXPECT_TRUE (WaitUntil ([&] { return report.loadFileAsString().contains ("render tests failed"); }, 10000));

    juce::StringArray lines;
    lines.addLines (report.loadFileAsString());
    lines.removeEmptyStrings();
    const auto dashes = juce::String::repeatedString ("-", 54);
    EXPECT_EQ (lines.joinIntoString ("\n"),
               juce::StringArray ("Render Test log file for Tinderbolt build # 6114", dashes, "[Alpha] passed render test",
                                  "[Beta] render test failed at sample 5000 channel 1", dashes, "1 render tests passed",
                                  "1 render tests failed")
                   .joinIntoString ("\n"));
    EXPECT_FALSE (rig.Reference ("Alpha").getSiblingFile (RenderTest::testFileName).exists());
    EXPECT_TRUE (rig.Reference ("Beta").getSiblingFile (RenderTest::testFileName).existsAsFile());

    EXPECT_EQ (program.Terminate (60000), 0) << program.GetOutput();

    // The start-up's log lines, in their order: the banner, the machine, the options, the
    // window, then the render test's report.
    const auto output = program.GetOutput();
    int at = 0;
    for (const auto* line : { "TINDERBOLT : -----", "TINDERBOLT : System stats Cores # ", "TINDERBOLT : Screen width ",
                              "TINDERBOLT : InitializeTinderBolt ui_scale in: ",
                              "TINDERBOLT : HostApplication::handleMessage() - created MainWindow",
                              "TINDERBOLT : Render Test log file for Tinderbolt build # 6114",
                              "TINDERBOLT : [Alpha] passed render test", "TINDERBOLT : 1 render tests failed" })
    {
        const int found = output.indexOf (at, line);
        EXPECT_GE (found, 0) << "missing or out of order: " << line << "\n" << output;
        at = juce::jmax (at, found);
    }
}
