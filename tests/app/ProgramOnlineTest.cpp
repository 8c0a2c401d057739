#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"
#include "tests/online/TlsStandIn.h"
#include "tests/online/ZipMaker.h"

#include <gtest/gtest.h>

namespace
{
/** The build's skin as the content archive the stand-in serves. */
juce::File MakeContentArchive (const juce::File& zip)
{
    const auto skins = GetBinaryDirectory().getChildFile ("content/Skins");
    std::vector<std::pair<juce::String, juce::String>> none;
    const auto script = zip.getSiblingFile ("pack.py");
    script.replaceWithText ("import os, sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                            "for root, dirs, files in os.walk(sys.argv[2]):\n"
                            "    for f in files:\n"
                            "        if f.endswith('.stamp'): continue\n"
                            "        p = os.path.join(root, f)\n"
                            "        z.write(p, 'Skins/' + os.path.relpath(p, sys.argv[2]))\n"
                            "z.writestr('User/options.xml', '<options/>')\nz.close()\n");
    EXPECT_TRUE (TlsStandIn::Run ({ "python3", script.getFullPathName(), zip.getFullPathName(), skins.getFullPathName() }));
    return zip;
}

/** A fresh machine's first start of the whole program against the stand-in: the library content
    to install and a session for user 5. */
class ProgramOnline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display (scripts/test runs the tests under xvfb-run)";
        if (! HaveTools())
            GTEST_SKIP() << "needs xwd, xwininfo and convert (scripts/packages.txt)";
    }

    /** Scripts the stand-in, then starts the program with the switches; null when it did not start. */
    ProgramRun* Start (const juce::String& sessionId, const juce::StringArray& switches = {})
    {
        const auto archive = MakeContentArchive (work / "content.zip");
        service.SetScriptText ("{\"GetQuorvaleLibraryInfo\": [{\"body\": " + juce::JSON::toString ("<R><ContentSize>" + juce::String (archive.getSize())
                                   + "</ContentSize><ContentURL>" + service.Base() + "content/TB_QVL.zip</ContentURL></R>") + "}],"
                               " \"content/TB_QVL.zip\": [{\"file\": " + juce::JSON::toString (archive.getFullPathName()) + "}],"
                               " \"metrics/StartSession\": [{\"body\": \"<R><SessionID>" + sessionId + "</SessionID><UserID>5</UserID></R>\"}]}");
        service.ClearLog();
        store = std::make_unique<ScopedSettingsStore>();
        scopedHome = std::make_unique<ScopedHome> (home.Get());
        juce::StringArray arguments (GetProgramFile().getFullPathName());
        arguments.addArray (switches);
        run = StartProgramAlone (arguments, 300000);
        return run->Started() ? run.get() : nullptr;
    }

    void TearDown() override
    {
        run.reset();
        scopedHome.reset();
        store.reset();
    }

    TlsStandIn& service = TlsStandIn::Get();
    TempFolder work, home;
    std::unique_ptr<ScopedSettingsStore> store;
    std::unique_ptr<ScopedHome> scopedHome;
    std::unique_ptr<ProgramRun> run;
};
} // namespace

TEST_F (ProgramOnline, AFreshMachineInstallsTheServicesContentAndOpensTheMainWindow)
{
    auto* started = Start ("8181");
    ASSERT_NE (started, nullptr);
    auto& program = *started;
    ASSERT_TRUE (program.WaitForOutput ("created MainWindow", 120000)) << program.GetOutput();
    ASSERT_TRUE (WaitUntil ([&] { return ! service.RequestsTo ("metrics/StartSession").empty(); }, 60000)) << program.GetOutput();

    const auto library = home.Get().getChildFile ("Quorvale Library");
    EXPECT_TRUE (library.getChildFile ("Skins/Splash/Splash_01.png").existsAsFile());
    EXPECT_FALSE (library.getChildFile ("TB_QVL.zip").exists());
    EXPECT_FALSE (program.GetOutput().contains ("Content updater stand-in"));
    EXPECT_EQ (program.Terminate (60000), 0) << program.GetOutput();

    const auto options = library.getChildFile ("User/options.xml").loadFileAsString();
    EXPECT_TRUE (options.contains ("QVL30_tree_downloaded=\"1\"") || options.contains ("QVL30_tree_downloaded>1<")) << options;
    // The session ended at shutdown, and the log names no session id.
    EXPECT_EQ (service.RequestsTo ("metrics/EndSession").size(), 1u);
    EXPECT_FALSE (program.GetOutput().contains ("8181")) << program.GetOutput();
    EXPECT_FALSE (program.GetOutput().contains ("killing thread by force"));
}

TEST_F (ProgramOnline, LaunchStoreOpensTheStoreOnItsPageOnceTheSessionIsUp)
{
    auto* started = Start ("8282", { "-LaunchStore", "-Cart" });
    ASSERT_NE (started, nullptr);
    auto& program = *started;
    ASSERT_TRUE (program.WaitForOutput ("created MainWindow", 120000)) << program.GetOutput();
    ASSERT_TRUE (WaitUntil ([&] { return ! service.RequestsTo ("metrics/StartSession").empty(); }, 60000)) << program.GetOutput();

    // The store covers the window, its Cart button lit as the page shown (the last of the
    // column: Home, My Stuff, Cart without catalogue), Home in the tile colour. The account form
    // the session offers may already lie over it, behind an overlay that halves every colour.
    juce::Rectangle<int> frame;
    ASSERT_TRUE (WaitUntil ([&] { return ! (frame = FindWindow ("Tinderbolt")).isEmpty(); }, 30000));
    const auto selected = juce::Colour (0, 174, 239), tile = juce::Colour (18, 51, 72);
    const auto matches = [] (juce::Colour c, juce::Colour wanted) {
        const auto half = juce::Colour ((juce::uint8) (wanted.getRed() / 2), (juce::uint8) (wanted.getGreen() / 2), (juce::uint8) (wanted.getBlue() / 2));
        return Near (c, wanted) || Near (c, half);
    };
    juce::Image screen;
    const auto at = [&] (int x, int y) { return screen.getPixelAt (frame.getX() + x, frame.getY() + y); };
    const bool lit = WaitUntil ([&] {
        screen = Screenshot (GetBinaryDirectory().getChildFile ("test-output/program_launch_store.png"));
        return screen.isValid() && matches (at (20, frame.getHeight() - 30), selected);
    }, 30000);
    EXPECT_TRUE (lit) << at (20, frame.getHeight() - 30).toDisplayString (false);
    EXPECT_TRUE (matches (at (20, frame.getHeight() / 4), tile)) << at (20, frame.getHeight() / 4).toDisplayString (false);

    EXPECT_EQ (program.Terminate (60000), 0) << program.GetOutput();
    EXPECT_FALSE (program.GetOutput().contains ("killing thread by force"));
}
