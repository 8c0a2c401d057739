#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

// The program starts on a fresh home folder, creates its library, opens its window and ends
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
    EXPECT_EQ (program.Terminate (60000), 0) << program.GetOutput();

    const auto output = program.GetOutput();
    EXPECT_TRUE (output.contains ("TINDERBOLT : ")) << output;
    const auto library = home.Get().getChildFile ("Quorvale Library");
    EXPECT_TRUE (library.getChildFile ("Riffmason/Templates").isDirectory());
    EXPECT_TRUE (library.getChildFile ("User/options.xml").existsAsFile()) << "the device name is saved at first start";
}
