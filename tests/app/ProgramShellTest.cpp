#include "app/AnimatedSplashScreen.h"
#include "app/CrashHandler.h"
#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"
#include "tests/companions/common/StandInService.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

// The shell's start on a fresh machine, seen from outside: the content stand-in installs the
// build's skin, the splash shows and goes, and a fatal signal leaves a dump, a report and the
// crash message. One start does it all: program starts are what these tests spend their time on.
namespace
{
/** The program's binary in a folder of the build tree with the fake reporter beside it and the
    build's content reached from it, as an installed program finds its reporter and content. */
class ProgramFolder
{
public:
    ProgramFolder() : folder (GetBinaryDirectory().getChildFile ("tests/shell-program"))
    {
        folder.deleteRecursively();
        folder.createDirectory();
        const auto program = folder.getChildFile ("Tinderbolt");
        // A hard link costs nothing; a copy does where links are refused.
        if (RunTool ({ "ln", GetProgramFile().getFullPathName(), program.getFullPathName() }).exitCode != 0)
            GetProgramFile().copyFileTo (program);
        program.setExecutePermission (true);
        GetProgramFile().getSiblingFile ("Tinderbolt Reporter").copyFileTo (folder.getChildFile ("Tinderbolt Reporter"));
        folder.getChildFile ("Tinderbolt Reporter").setExecutePermission (true);
        GetBinaryDirectory().getChildFile ("content").createSymbolicLink (folder.getChildFile ("content"), true);
    }
    ~ProgramFolder() { folder.deleteRecursively(); }

    juce::File Program() const { return folder.getChildFile ("Tinderbolt"); }

private:
    juce::File folder;
};
} // namespace

TEST (ProgramShell, FirstStartInstallsTheSkinShowsTheSplashAndACrashLeavesADumpAReportAndTheMessage)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (scripts/test runs the tests under xvfb-run)";
    if (! HaveTools())
        GTEST_SKIP() << "needs xwd, xwininfo and convert (scripts/packages.txt)";
    ASSERT_TRUE (GetProgramFile().existsAsFile());
    ASSERT_TRUE (GetBinaryDirectory().getChildFile ("content/Skins/Splash/Splash_01.png").existsAsFile());

    const ProgramFolder programFolder;
    TempFolder home;
    ScopedSettingsStore store;
    ScopedHome scopedHome (home.Get());
    // The real reporter, beside the program, reports to the local stand-in service.
    StandInService service;
    auto* script = new juce::DynamicObject();
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("body", "<Reply><CrashID>7</CrashID></Reply>");
    script->setProperty ("/ReportCrash", juce::Array<juce::var> { juce::var (reply) });
    ASSERT_TRUE (service.Start (juce::var (script)));
    ScopedEnvironment override ("TINDERBOLT_TEST_SERVICE", service.GetOverride());
    ScopedEnvironment noProxy ("no_proxy", "127.0.0.1"), httpProxy ("http_proxy", {});
    auto run = StartProgramAlone (juce::StringArray (programFolder.Program().getFullPathName()), 300000);
    auto& program = *run;
    ASSERT_TRUE (program.Started());

    // The splash, while the start-up thread works: centred, showing its frames' fixed marks.
    juce::Rectangle<int> splash;
    EXPECT_TRUE (WaitUntil ([&] { return ! (splash = FindWindow (AnimatedSplashScreen::windowName)).isEmpty() || ! program.IsRunning(); },
                            120000)
                 && ! splash.isEmpty())
        << "the splash window is up\n" << RunTool ({ "xwininfo", "-root", "-tree" }).output << "\n" << program.GetOutput();
    if (! splash.isEmpty())
    {
        // A few frames: the X server shows the first paint piece by piece, so the probes below
        // are waited for together.
        juce::Image screen;
        const auto at = [&] (int x, int y)
        {
            return screen.getPixelAt (splash.getX() + x * splash.getWidth() / 360, splash.getY() + y * splash.getHeight() / 320);
        };
        const auto marks = [&] {
            return Near (at (44, 44), juce::Colour (254, 230, 75)) && Near (at (44, 112), juce::Colour (85, 152, 177))
                && Near (at (100, 44), juce::Colour (141, 198, 63)) && Near (at (10, 200), juce::Colour (15, 24, 34));
        };
        WaitUntil ([&] {
            screen = Screenshot (GetBinaryDirectory().getChildFile ("test-output/program_splash.png"));
            return screen.isValid() && marks();
        }, 20000);
        ASSERT_TRUE (screen.isValid());
        EXPECT_NEAR (splash.getCentreX(), screen.getWidth() / 2, 2) << "centred on the screen";
        EXPECT_NEAR (splash.getCentreY(), screen.getHeight() / 2, 2);
        EXPECT_NEAR ((double) splash.getWidth() / splash.getHeight(), 360.0 / 320.0, 0.02) << "the frames' proportions";
        EXPECT_TRUE (Near (at (44, 44), juce::Colour (254, 230, 75))) << at (44, 44).toDisplayString (false);
        EXPECT_TRUE (Near (at (44, 112), juce::Colour (85, 152, 177))) << at (44, 112).toDisplayString (false);
        EXPECT_TRUE (Near (at (100, 44), juce::Colour (141, 198, 63))) << at (100, 44).toDisplayString (false);
        EXPECT_TRUE (Near (at (10, 200), juce::Colour (15, 24, 34))) << at (10, 200).toDisplayString (false);
    }

    // The end of the start-up: the splash is counted and closed.
    ASSERT_TRUE (program.WaitForOutput ("created MainWindow", 120000)) << program.GetOutput();
    ASSERT_TRUE (program.WaitForOutput ("splash screen frames", 10000)) << program.GetOutput();
    const auto framesShown = program.GetOutput().fromFirstOccurrenceOf ("Displayed ", false, false).getIntValue();
    EXPECT_GE (framesShown, 1);
    EXPECT_TRUE (WaitUntil ([&] { return FindWindow (AnimatedSplashScreen::windowName).isEmpty(); }, 10000)) << "the splash is gone";

    auto output = program.GetOutput();
    EXPECT_TRUE (output.contains ("Content updater stand-in")) << "a fresh machine has no content";
    EXPECT_TRUE (output.contains ("CalculateDefaultScale(): default scale_factor")) << output;
    EXPECT_TRUE (output.contains ("CalculateMaxScaleFactor() m_max_scale_factor")) << output;

    const auto library = home.Get().getChildFile ("Quorvale Library");
    const auto options = library.getChildFile ("User/options.xml").loadFileAsString();
    EXPECT_TRUE (options.contains ("QVL30_tree_downloaded")) << options;
    EXPECT_TRUE (library.getChildFile ("User/skin.xml").existsAsFile());
    const auto built = GetBinaryDirectory().getChildFile ("content/Skins");
    for (const auto& entry : juce::RangedDirectoryIterator (built, true, "*", juce::File::findFiles))
    {
        const auto relative = entry.getFile().getRelativePathFrom (built);
        if (! relative.endsWith (".stamp"))
        {
            EXPECT_TRUE (library.getChildFile ("Skins").getChildFile (relative).existsAsFile()) << relative;
        }
    }
    const auto imageLog = library.getChildFile ("ImageLog.txt");
    EXPECT_TRUE (! imageLog.existsAsFile() || imageLog.getSize() == 0) << "every picture was found:\n" << imageLog.loadFileAsString();

    // A fatal signal: the dump and its zip in the library, the report, the message.
    ASSERT_TRUE (program.Signal (SIGSEGV));
    EXPECT_EQ (program.WaitForExit (60000), 128 + SIGSEGV) << program.GetOutput();
    output = program.GetOutput();
    const auto zip = library.getChildFile ("DumpFiles/Tinderbolt_0.zip");
    EXPECT_TRUE (library.getChildFile ("DumpFiles/Tinderbolt_0.dmp").existsAsFile());
    EXPECT_TRUE (zip.existsAsFile());
    EXPECT_TRUE (output.contains (CrashHandler::GetSuccessMessage (zip.getFullPathName()))) << output;

    // The reporter sent the crash's fields, decoded, and uploaded the zip under the crash id.
    EXPECT_TRUE (WaitUntil ([&] { return service.GetRequests().size() >= 2; }, 30000)) << "the reporter ran";
    const auto requests = service.GetRequests();
    ASSERT_GE (requests.size(), 1);
    EXPECT_EQ (requests[0]["path"].toString(), "/prod/ReportCrash");
    juce::StringArray fields;
    if (auto* form = requests[0]["form"].getArray())
        for (auto& pair : *form)
            fields.add (pair[0].toString() + "=" + pair[1].toString());
    EXPECT_EQ (fields[0], "Module=Tinderbolt") << fields.joinIntoString ("&");
    EXPECT_EQ (fields[1], "ExceptionCode=b");
    EXPECT_TRUE (fields.contains ("DumpFile=" + zip.getFullPathName())) << fields.joinIntoString ("&");
    ASSERT_EQ (requests.size(), 2);
    EXPECT_EQ (requests[1]["parts"][0]["filename"].toString(), "Tinderbolt_7.zip");

    const auto messagePid = output.fromFirstOccurrenceOf ("crash message process ", false, false).getIntValue();
    EXPECT_GT (messagePid, 0) << output;
    juce::Rectangle<int> message;
    EXPECT_TRUE (WaitUntil ([&] { return ! (message = FindWindow (CrashHandler::messageTitle)).isEmpty(); }, 60000))
        << "the message process shows its window";
    if (! message.isEmpty())
    {
        juce::Thread::sleep (300);
        Screenshot (GetBinaryDirectory().getChildFile ("test-output/program_crash_message.png"));
    }
    if (messagePid > 0)
    {
        ::kill (messagePid, SIGTERM);
        if (! WaitUntil ([&] { return ::kill (messagePid, 0) != 0; }, 5000))
            ::kill (messagePid, SIGKILL);
    }
}
