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

/** The frame of the shown window named "Tinderbolt" of the given size (the program's windows
    share the name), once there; empty after the time-out. */
juce::Rectangle<int> WaitForFrame (juce::Point<int> size, int timeoutMs)
{
    juce::Rectangle<int> found;
    WaitUntil ([&] {
        for (const auto& frame : FindWindows ("Tinderbolt"))
            if (frame.getWidth() == size.x && frame.getHeight() == size.y)
                found = frame;
        return ! found.isEmpty();
    }, timeoutMs);
    return found;
}

/** How many pixels of the area (placed in the frame) differ from the windows' black. */
int InkIn (const juce::Image& screen, juce::Rectangle<int> frame, juce::Rectangle<int> area)
{
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! Near (screen.getPixelAt (frame.getX() + x, frame.getY() + y), juce::Colours::black))
                ++ink;
    return ink;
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

    /** What a start adds to the usual script and machine. */
    struct Extras
    {
        juce::String archiveFields;    // more fields of the archive's reply ("\"stall\": 0.5")
        juce::String script;           // more paths of the script ("\"a\": [...]")
        juce::String machineSettings;  // <value> elements of the machine hive
        juce::String session;          // more elements of the session start's reply
    };

    /** Scripts the stand-in, then starts the program with the switches; null when it did not start. */
    ProgramRun* Start (const juce::String& sessionId, const juce::StringArray& switches = {}, const Extras& extras = {})
    {
        const auto archive = MakeContentArchive (work / "content.zip");
        const auto archiveReply = "{\"file\": " + juce::JSON::toString (archive.getFullPathName())
                                  + (extras.archiveFields.isEmpty() ? juce::String() : ", " + extras.archiveFields) + "}";
        service.SetScriptText ("{\"GetQuorvaleLibraryInfo\": [{\"body\": " + juce::JSON::toString ("<R><ContentSize>" + juce::String (archive.getSize())
                                   + "</ContentSize><ContentURL>" + service.Base() + "content/TB_QVL.zip</ContentURL></R>") + "}],"
                               " \"content/TB_QVL.zip\": [" + archiveReply + "],"
                               + (extras.script.isEmpty() ? juce::String() : " " + extras.script + ",")
                               + " \"metrics/StartSession\": [{\"body\": \"<R><SessionID>" + sessionId + "</SessionID><UserID>5</UserID>" + extras.session + "</R>\"}]}");
        service.ClearLog();
        store = std::make_unique<ScopedSettingsStore>();
        if (extras.machineSettings.isNotEmpty())
        {
            store->MachineFile().getParentDirectory().createDirectory();
            store->MachineFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>" + extras.machineSettings + "</settings>\n");
        }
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
    // The store's own requests answered, so that the client stays online and the store open.
    Extras extras;
    extras.script = "\"store/RecordStoreAccess\": [{\"body\": \"<R><StoreAccessID>3</StoreAccessID></R>\"}],"
                    " \"store/refreshStoreCreditsXML\": [{\"body\": \"<R><Result>1</Result></R>\"}]";
    // Every profile reward claimed: the session offers no account form over the store.
    for (const char* field : { "FirstName", "LastName", "Birthday", "Gender", "Genre", "SkillLevel" })
        extras.session << "<Reward" << field << ">1</Reward" << field << ">";
    auto* started = Start ("8282", { "-LaunchStore", "-Cart" }, extras);
    ASSERT_NE (started, nullptr);
    auto& program = *started;
    ASSERT_TRUE (program.WaitForOutput ("created MainWindow", 120000)) << program.GetOutput();
    ASSERT_TRUE (WaitUntil ([&] { return ! service.RequestsTo ("metrics/StartSession").empty(); }, 60000)) << program.GetOutput();

    // The store covers the window, its Cart button lit as the page shown (the last of the
    // column: Home, My Stuff, Cart without catalogue), Home in the tile colour, with nothing
    // over them: no account form and no offline notice.
    juce::Rectangle<int> frame;
    ASSERT_TRUE (WaitUntil ([&] { return ! (frame = FindWindow ("Tinderbolt")).isEmpty(); }, 30000));
    const auto selected = juce::Colour (0, 174, 239), tile = juce::Colour (18, 51, 72);
    const auto matches = [] (juce::Colour c, juce::Colour wanted) { return Near (c, wanted); };
    juce::Image screen;
    const auto at = [&] (int x, int y) { return screen.getPixelAt (frame.getX() + x, frame.getY() + y); };
    // The empty page's middle shows its own background, as its right edge does: no dialog there.
    // The X server shows a window's first paint piece by piece, so every probe waits for it.
    const auto lit = [&] { return matches (at (20, frame.getHeight() - 30), selected); };
    const auto home = [&] { return matches (at (20, frame.getHeight() / 4), tile); };
    const auto bare = [&] { return Near (at (frame.getWidth() / 2, frame.getHeight() / 2), at (frame.getWidth() - 20, frame.getHeight() / 3)); };
    WaitUntil ([&] {
        screen = Screenshot (GetBinaryDirectory().getChildFile ("test-output/program_launch_store.png"));
        return screen.isValid() && lit() && home() && bare();
    }, 30000);
    ASSERT_TRUE (screen.isValid());
    EXPECT_TRUE (lit()) << at (20, frame.getHeight() - 30).toDisplayString (false);
    EXPECT_TRUE (home()) << at (20, frame.getHeight() / 4).toDisplayString (false);
    EXPECT_TRUE (bare()) << at (frame.getWidth() / 2, frame.getHeight() / 2).toDisplayString (false);

    EXPECT_EQ (program.Terminate (60000), 0) << program.GetOutput();
    EXPECT_FALSE (program.GetOutput().contains ("killing thread by force"));
}

TEST_F (ProgramOnline, CancelClickedMidDownloadQuitsAndDeletesTheArchive)
{
    if (const auto why = WhyNoClickedRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    // Long time-outs: the stand-in sends half the archive and holds the rest back for longer
    // than the click takes, so only the click ends the download.
    const ScopedEnvironment longTimeouts ("TINDERBOLT_TEST_SERVICE", service.OverrideText().replace (";short=1", ";short=0"));
    auto* started = Start ("8383", {}, { "\"stall\": 0.5, \"hold\": 25" });
    ASSERT_NE (started, nullptr);
    auto& program = *started;
    const auto archive = home.Get().getChildFile ("Quorvale Library/TB_QVL.zip");
    ASSERT_TRUE (WaitUntil ([&] { return ! service.RequestsTo ("TB_QVL.zip").empty(); }, 60000)) << program.GetOutput();

    // The updater's window is the only one. It opens before the options are read, at the
    // display's own scale s: a panel 460 s wide in a frame of 1 px and a 26 px title bar.
    // Points of the panel at scale 1 are placed from its bottom left at scale s.
    juce::Rectangle<int> frame;
    ASSERT_TRUE (WaitUntil ([&] { return ! (frame = FindWindow ("Tinderbolt")).isEmpty(); }, 20000)) << program.GetOutput();
    const double scale = (frame.getWidth() - 2) / 460.0;
    const auto at = [&] (int x, int y) {
        return juce::Point<int> (frame.getX() + 1 + juce::roundToInt (x * scale), frame.getBottom() - 1 - juce::roundToInt ((151 - y) * scale));
    };
    // Half the bar filled, at any skin: its first tenth and two fifths in one colour, its three
    // fifths and nine tenths in another. Ink of "Cancel" inside the button.
    juce::Image screen;
    const auto bar = [&] (double share) {
        const auto p = at (juce::roundToInt (18 + share * 424), 61);
        return screen.getPixelAt (p.x, p.y);
    };
    const bool half = WaitUntil ([&] {
        screen = Screenshot (GetBinaryDirectory().getChildFile ("test-output/program_content_cancel.png"));
        return screen.isValid() && Near (bar (0.1), bar (0.4)) && Near (bar (0.6), bar (0.9)) && ! Near (bar (0.4), bar (0.6));
    }, 20000);
    EXPECT_TRUE (half) << "scale " << scale << ": " << bar (0.1).toDisplayString (false) << " " << bar (0.4).toDisplayString (false)
                       << " " << bar (0.6).toDisplayString (false) << " " << bar (0.9).toDisplayString (false);
    const auto inside = juce::Rectangle<int>::leftTopRightBottom (at (366, 106).x, at (366, 106).y, at (426, 126).x, at (426, 126).y);
    EXPECT_GT (InkIn (screen, {}, inside), 20);

    ClickScreen (at (396, 116));
    EXPECT_EQ (program.WaitForExit (30000), 0) << program.GetOutput();
    EXPECT_FALSE (archive.exists());
    const auto output = program.GetOutput();
    // It was the click that ended it: the download had not failed, and nothing started after.
    EXPECT_FALSE (output.contains ("Library Content download failed")) << output;
    EXPECT_FALSE (output.contains ("created MainWindow")) << output;
    EXPECT_FALSE (output.contains ("killing thread by force")) << output;
}

TEST_F (ProgramOnline, YesClickedOnTheOfferStartsTheSignedInstallerAndTheProgramEnds)
{
    if (const auto why = WhyNoClickedRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    const auto marker = work / "installer ran";
    const auto installer = work / "installer.sh", signature = work / "installer.sig";
    installer.replaceWithText ("#!/bin/sh\necho ran > '" + marker.getFullPathName() + "'\n", false, false, "\n");
    ASSERT_TRUE (TlsStandIn::Run ({ "openssl", "pkeyutl", "-sign", "-rawin", "-inkey", service.SigningKey().getFullPathName(), "-in",
                                    installer.getFullPathName(), "-out", signature.getFullPathName() }));
    const auto offer = "<R><BuildNumber>6115</BuildNumber><ChangeLog><E><T>A</T></E><E><T>-newline-</T></E><E><T>B</T></E></ChangeLog>"
                       "<InstallerSize>" + juce::String (installer.getSize()) + "</InstallerSize><InstallerURL>" + service.Base()
                       + "files/TinderBolt_Updater</InstallerURL></R>";
    Extras extras;
    extras.script = "\"GetCurrentVersionInfo\": [{\"body\": " + juce::JSON::toString (offer) + "}],"
                    " \"files/TinderBolt_Updater\": [{\"file\": " + juce::JSON::toString (installer.getFullPathName()) + "}],"
                    " \"files/TinderBolt_Updater.sig\": [{\"file\": " + juce::JSON::toString (signature.getFullPathName()) + "}]";
    juce::XmlElement key ("value");
    key.setAttribute ("key", "Software\\Quorvale\\Update");
    key.setAttribute ("name", "InstallerSigningKey");
    key.addTextElement (service.SigningPublicKey().loadFileAsString());
    extras.machineSettings = key.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    // The user's options of an earlier install, kept over the content's, set scale 1.
    const auto options = home.Get().getChildFile ("Quorvale Library/User/options.xml");
    ASSERT_TRUE (options.getParentDirectory().createDirectory());
    ASSERT_TRUE (options.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<g_options><window ui_scale=\"1.00\"/></g_options>\n"));
    auto* started = Start ("8484", {}, extras);
    ASSERT_NE (started, nullptr);
    auto& program = *started;

    // The offer of three change-log lines (four counted) at scale 1: 600 x 194 in a frame of
    // 1 px and a 26 px title bar, with "Yes" where the click goes and nothing left of it.
    const auto frame = WaitForFrame ({ 602, 222 }, 120000);
    ASSERT_FALSE (frame.isEmpty()) << program.GetOutput();
    const auto yes = juce::Rectangle<int> (1 + 440, 27 + 134, 65, 40);
    juce::Image screen;
    // (A window shows what lay there before until it has painted itself.)
    EXPECT_TRUE (WaitUntil ([&] {
        screen = Screenshot (GetBinaryDirectory().getChildFile ("test-output/program_update_offer.png"));
        return screen.isValid() && InkIn (screen, frame, yes.reduced (10)) > 20 && InkIn (screen, frame, yes.translated (-80, 0).reduced (10)) == 0;
    }, 20000)) << InkIn (screen, frame, yes.reduced (10)) << " " << InkIn (screen, frame, yes.translated (-80, 0).reduced (10));
    EXPECT_TRUE (service.RequestsTo ("TinderBolt_Updater").empty());

    ClickScreen (frame.getPosition() + yes.getCentre());
    EXPECT_EQ (program.WaitForExit (60000), 0) << program.GetOutput();
    EXPECT_TRUE (WaitUntil ([&] { return marker.existsAsFile(); }, 20000));
    EXPECT_EQ (service.RequestsTo ("files/TinderBolt_Updater").size(), 1u);
    EXPECT_EQ (service.RequestsTo ("files/TinderBolt_Updater.sig").size(), 1u);
    EXPECT_FALSE (program.GetOutput().contains ("killing thread by force")) << program.GetOutput();
}
