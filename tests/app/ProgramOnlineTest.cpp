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
} // namespace

TEST (ProgramOnline, AFreshMachineInstallsTheServicesContentAndOpensTheMainWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (scripts/test runs the tests under xvfb-run)";
    if (! HaveTools())
        GTEST_SKIP() << "needs xwd, xwininfo and convert (scripts/packages.txt)";
    auto& service = TlsStandIn::Get();
    TempFolder work, home;
    const auto archive = MakeContentArchive (work / "content.zip");
    service.SetScriptText ("{\"GetQuorvaleLibraryInfo\": [{\"body\": " + juce::JSON::toString ("<R><ContentSize>" + juce::String (archive.getSize())
                               + "</ContentSize><ContentURL>" + service.Base() + "content/TB_QVL.zip</ContentURL></R>") + "}],"
                           " \"content/TB_QVL.zip\": [{\"file\": " + juce::JSON::toString (archive.getFullPathName()) + "}],"
                           " \"metrics/StartSession\": [{\"body\": \"<R><SessionID>8181</SessionID><UserID>5</UserID></R>\"}]}");
    service.ClearLog();
    ScopedSettingsStore store;
    ScopedHome scopedHome (home.Get());
    auto run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
    auto& program = *run;
    ASSERT_TRUE (program.Started());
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

TEST (ProgramOnline, LaunchStoreOpensTheStoreOnItsPageOnceTheSessionIsUp)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (scripts/test runs the tests under xvfb-run)";
    if (! HaveTools())
        GTEST_SKIP() << "needs xwd, xwininfo and convert (scripts/packages.txt)";
    auto& service = TlsStandIn::Get();
    TempFolder work, home;
    const auto archive = MakeContentArchive (work / "content.zip");
    service.SetScriptText ("{\"GetQuorvaleLibraryInfo\": [{\"body\": " + juce::JSON::toString ("<R><ContentSize>" + juce::String (archive.getSize())
                               + "</ContentSize><ContentURL>" + service.Base() + "content/TB_QVL.zip</ContentURL></R>") + "}],"
                           " \"content/TB_QVL.zip\": [{\"file\": " + juce::JSON::toString (archive.getFullPathName()) + "}],"
                           " \"metrics/StartSession\": [{\"body\": \"<R><SessionID>8282</SessionID><UserID>5</UserID></R>\"}]}");
    service.ClearLog();
    ScopedSettingsStore store;
    ScopedHome scopedHome (home.Get());
    auto run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName(), "-LaunchStore", "-Cart"), 300000);
    auto& program = *run;
    ASSERT_TRUE (program.Started());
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
