#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"
#include "tests/online/StoreSaleFixture.h"
#include "tests/online/TlsStandIn.h"
#include "tests/online/ZipMaker.h"
#include "tests/ui/UiHarness.h"

#include <gtest/gtest.h>

#include <functional>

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

/** How many pixels of the area (placed in the frame) the test counts. */
int CountIn (const juce::Image& screen, juce::Rectangle<int> frame, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& counts)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (counts (screen.getPixelAt (frame.getX() + x, frame.getY() + y)))
                ++n;
    return n;
}

/** How many pixels of the area (placed in the frame) differ from the windows' black. */
int InkIn (const juce::Image& screen, juce::Rectangle<int> frame, juce::Rectangle<int> area)
{
    return CountIn (screen, frame, area, [] (juce::Colour c) { return ! Near (c, juce::Colours::black); });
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

    /** Starts the program as Start does, in the window of an earlier install (1300 x 800 at the
        top left, at scale 1, beside the general options given), and waits for the session and
        that window; its frame, or empty (with the failure told) when it did not come. */
    juce::Rectangle<int> StartInFixedWindow (const juce::String& sessionId, const juce::StringArray& switches, const Extras& extras,
                                             const juce::String& generalOptions = {})
    {
        const auto options = home.Get().getChildFile ("Quorvale Library/User/options.xml");
        EXPECT_TRUE (options.getParentDirectory().createDirectory());
        EXPECT_TRUE (options.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<g_options>"
                                              + (generalOptions.isEmpty() ? juce::String() : "<general>" + generalOptions + "</general>")
                                              + "<window ui_scale=\"1.00\" x=\"0\" y=\"0\" width=\"1300\" height=\"800\"/></g_options>\n"));
        auto* program = Start (sessionId, switches, extras);
        if (program == nullptr)
        {
            ADD_FAILURE() << "the program did not start";
            return {};
        }
        if (! program->WaitForOutput ("created MainWindow", 120000)
            || ! WaitUntil ([&] { return ! service.RequestsTo ("metrics/StartSession").empty(); }, 60000))
        {
            ADD_FAILURE() << program->GetOutput();
            return {};
        }
        const auto frame = WaitForFrame ({ 1300, 800 }, 30000);
        if (frame.isEmpty())
            ADD_FAILURE() << RunTool ({ "xwininfo", "-root", "-tree" }).output;
        return frame;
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

TEST_F (ProgramOnline, LaunchStoreOnTheCartAndItsLoopsAndMyStuffPagesShowTheirPictures)
{
    if (const auto why = WhyNoClickedRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    // A package on sale, so that the store has its Loops page; every profile reward claimed.
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    script->setProperty ("store/RecordStoreAccess", storesale::Reply ("body", "<R><StoreAccessID>3</StoreAccessID></R>"));
    script->setProperty ("store/refreshStoreCreditsXML", storesale::Reply ("body", "<R><Result>1</Result></R>"));
    Extras extras;
    const auto scriptText = juce::JSON::toString (juce::var (script.get()), true);
    extras.script = scriptText.substring (1, scriptText.length() - 1);
    for (const char* field : { "FirstName", "LastName", "Birthday", "Gender", "Genre", "SkillLevel" })
        extras.session << "<Reward" << field << ">1</Reward" << field << ">";
    extras.session << storesale::SessionTables (service.Base());
    const auto frame = StartInFixedWindow ("8686", { "-LaunchStore", "-Cart" }, extras);
    ASSERT_FALSE (frame.isEmpty());
    auto& program = *run;

    // Each page against its picture once the screen has settled, with the pointer off the
    // window so that nothing shows its hover state; a later paint gets its chance too.
    const auto away = [] { RunTool ({ "xdotool", "mousemove", "1700", "1000" }); };
    const auto matches = [&] (const juce::String& name) {
        auto result = ::testing::AssertionFailure() << "no picture";
        WaitUntil ([&] {
            const auto screen = StillScreenshot (GetBinaryDirectory().getChildFile ("test-output/" + name + ".png"), frame);
            result = UiHarness::ImageMatchesGolden (screen.getClippedImage (frame), GetSourceDirectory().getChildFile ("tests/online/golden"),
                                                    name, 24);
            return (bool) result;
        }, 30000);
        return result;
    };
    // The navigation column: Home, Loops, My Stuff and Cart, each a quarter of it.
    const auto click = [&] (int x, int y) { ClickScreen (frame.getPosition() + juce::Point<int> (x, y)); };
    away();
    EXPECT_TRUE (matches ("program_store_cart")) << program.GetOutput();
    click (72, 346);
    away();
    EXPECT_TRUE (matches ("program_store_loops"));
    click (72, 525);
    away();
    EXPECT_TRUE (matches ("program_store_my_stuff"));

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


namespace
{
/** Whether the text names the code beside a "cvv" (in a form, a log line or a file). */
bool NamesCvv (const juce::String& text, const juce::String& cvv)
{
    for (int at = text.indexOfIgnoreCase ("cvv"); at >= 0; at = text.indexOfIgnoreCase (at + 3, "cvv"))
        if (text.substring (at, at + 40).contains (cvv))
            return true;
    return false;
}
} // namespace

TEST_F (ProgramOnline, APackageBoughtFromItsTileInTheWholeProgramIsRedeemedOrderedAndInstalled)
{
    if (const auto why = WhyNoClickedRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    const juce::String cardNumber ("4111222233334444"), cvv ("987");

    // The package on sale in the session; every profile reward claimed, so no account form
    // covers the store.
    const auto payload = work / "payload.txt";
    ASSERT_TRUE (payload.replaceWithText ("loops!"));
    juce::DynamicObject::Ptr script (new juce::DynamicObject());
    script->setProperty ("store/RecordStoreAccess", storesale::Reply ("body", "<R><StoreAccessID>3</StoreAccessID></R>"));
    script->setProperty ("store/refreshStoreCreditsXML", storesale::Reply ("body", "<R><Result>1</Result></R>"));
    storesale::AddPurchaseReplies (*script, payload);
    Extras extras;
    const auto scriptText = juce::JSON::toString (juce::var (script.get()), true);
    extras.script = scriptText.substring (1, scriptText.length() - 1);   // its paths, without the braces
    for (const char* field : { "FirstName", "LastName", "Birthday", "Gender", "Genre", "SkillLevel" })
        extras.session << "<Reward" << field << ">1</Reward" << field << ">";
    extras.session << storesale::SessionTables (service.Base());
    // The options of an earlier install, kept over the content's: bought packages download at
    // once, and the window is the fixed one, where the points below lie.
    const auto library = home.Get().getChildFile ("Quorvale Library");
    const auto frame = StartInFixedWindow ("8585", { "-LaunchStore", "-Home" }, extras, "<download_content_method>1</download_content_method>");
    ASSERT_FALSE (frame.isEmpty());
    auto& program = *run;

    // Points and areas in the window (its own title bar included).
    const auto click = [&] (int x, int y) { ClickScreen (frame.getPosition() + juce::Point<int> (x, y)); };
    const auto type = [&] (int x, int y, const juce::String& text) {
        click (x, y);
        RunTool ({ "xdotool", "type", "--delay", "20", text });
    };
    const auto lit = juce::Colour (0, 174, 239), tile = juce::Colour (18, 51, 72), attention = juce::Colour (222, 117, 38);
    const auto barFill = juce::Colour (48, 90, 127);
    juce::Image screen;
    const auto pixel = [&] (int x, int y) { return screen.getPixelAt (frame.getX() + x, frame.getY() + y); };
    const auto count = [&] (juce::Rectangle<int> area, std::function<bool (juce::Colour)> counts) { return CountIn (screen, frame, area, counts); };
    const auto bright = [&] (juce::Rectangle<int> area) { return count (area, [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.4f; }); };
    const auto red = [&] (juce::Rectangle<int> area) {
        return count (area, [] (juce::Colour c) { return c.getRed() > 160 && c.getGreen() < 90 && c.getBlue() < 90; });
    };
    const auto inkOn = [&] (juce::Rectangle<int> area, juce::Colour background) {
        return count (area, [background] (juce::Colour c) { return ! Near (c, background); });
    };
    // The X server shows a window's paint piece by piece, so every probe of a state is taken
    // from one screenshot, again until all of them hold.
    const auto shows = [&] (const std::function<bool()>& probes) {
        return WaitUntil ([&] {
            screen = Screenshot (GetBinaryDirectory().getChildFile ("test-output/program_purchase.png"));
            return screen.isValid() && probes();
        }, 30000);
    };
    // The navigation column: Home, Loops, My Stuff and Cart, each a quarter of it.
    const auto homeButton = juce::Point<int> (72, 167), loopsButton = juce::Point<int> (72, 346);
    const auto myStuffButton = juce::Point<int> (72, 525), cartButton = juce::Point<int> (72, 704);
    const auto cartCount = juce::Rectangle<int> (100, 695, 30, 18);   // where "(1)" follows "Cart"
    const auto isLit = [&] (juce::Point<int> button) { return Near (pixel (button.x, button.y - 45), lit); };
    const auto isTile = [&] (juce::Point<int> button) { return Near (pixel (button.x, button.y - 45), tile); };

    // The store on Home, with Loops for the session's package and the credit it brought.
    ASSERT_TRUE (shows ([&] {
        return isLit (homeButton) && isTile (loopsButton) && Near (pixel (72, 660), attention) && bright ({ 1180, 48, 110, 14 }) > 20;
    })) << "the store on Home: " << pixel (72, 122).toDisplayString (false) << " " << pixel (72, 301).toDisplayString (false) << "\n"
        << program.GetOutput();

    // Loops, then the tile's price: the package goes into the cart, whose button counts it.
    click (loopsButton.x, loopsButton.y);
    const auto price = juce::Rectangle<int> (175, 368, 141, 34);
    ASSERT_TRUE (shows ([&] { return isLit (loopsButton) && isTile (homeButton) && Near (pixel (300, 300), tile) && bright (price) > 30; }))
        << "the Loops page with the tile\n" << program.GetOutput();
    click (price.getCentreX(), price.getCentreY());
    ASSERT_TRUE (shows ([&] { return inkOn (cartCount, attention) > 20; })) << "Cart (1)";

    // The cart: its one row, and Check Out for the card's share.
    click (cartButton.x, cartButton.y);
    ASSERT_TRUE (shows ([&] { return isLit (cartButton) && bright ({ 200, 130, 112, 16 }) > 30 && bright ({ 1100, 758, 110, 14 }) > 20; }))
        << "the cart's row and Check Out";
    click (1154, 765);

    // The form: a label turns from red to the text's colour once its field holds a valid value.
    // Rows 44 px apart, labels in two columns.
    const auto label = [] (int row, int column) { return juce::Rectangle<int> (column == 0 ? 165 : 645, 104 + 44 * row, 130, 20); };
    struct Field
    {
        int row, column;
        juce::Point<int> editor;
        juce::String text;
    };
    const Field typed[] = { { 0, 0, { 455, 114 }, "Ann" },           { 0, 1, { 935, 114 }, "Lee" },
                            { 1, 0, { 455, 158 }, "1 Road" },        { 1, 1, { 935, 158 }, "Suite 5 & 6" },
                            { 2, 0, { 455, 202 }, "Town" },          { 3, 0, { 455, 246 }, "35004" },
                            { 4, 0, { 455, 290 }, "ann+buy@lee.com" }, { 6, 0, { 455, 378 }, cardNumber },
                            { 7, 1, { 825, 422 }, cvv } };
    const auto state = label (2, 1), cardType = label (6, 1), expiration = label (7, 0);
    ASSERT_TRUE (shows ([&] { return red (label (0, 0)) > 10 && red (label (6, 0)) > 10 && Near (pixel (500, 110), tile); })) << "the empty form";
    for (const auto& field : typed)
        type (field.editor.x, field.editor.y, field.text);
    ASSERT_TRUE (shows ([&] {
        for (const auto& field : typed)
            if (red (label (field.row, field.column)) > 0)
                return false;
        return red (state) > 10 && red (cardType) > 10 && red (expiration) > 10;
    })) << "the typed fields";

    // The state from its pick list (its fifth row), over the dimmed form.
    click (885, 202);
    const auto california = juce::Rectangle<int> (725, 252, 65, 18);
    ASSERT_TRUE (shows ([&] { return bright (california) > 20 && ! Near (pixel (500, 110), tile); })) << "the states' list";
    click (california.getCentreX(), california.getCentreY());
    ASSERT_TRUE (shows ([&] { return red (state) == 0 && Near (pixel (500, 110), tile); })) << "the state picked";

    // The card's kind, month and year from their menus, which open under their boxes: the
    // arrow down to the item, then Return (a menu takes a click on an item only a while after it
    // opened). Mastercard, May, and the year after next.
    struct Pick
    {
        juce::Point<int> box;
        juce::Rectangle<int> item;   // the item's text in the open menu
        int downs;
    };
    const Pick picks[] = { { { 886, 378 }, { 790, 452, 70, 16 }, 2 }, { { 355, 422 }, { 310, 616, 35, 16 }, 5 },
                           { { 465, 422 }, { 430, 536, 35, 16 }, 3 } };
    for (const auto& pick : picks)
    {
        click (pick.box.x, pick.box.y);
        ASSERT_TRUE (shows ([&] { return bright (pick.item) > 20; })) << "the menu of the box at " << pick.box.toString();
        juce::StringArray keys { "xdotool", "key", "--delay", "30" };
        for (int i = 0; i < pick.downs; ++i)
            keys.add ("Down");
        keys.add ("Return");
        RunTool (keys);
        ASSERT_TRUE (shows ([&] { return bright (pick.item) == 0; })) << "the menu closed";
    }
    // Every field valid: Purchase is enabled.
    ASSERT_TRUE (shows ([&] {
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 2; ++column)
                if (red (label (row, column)) > 0)
                    return false;
        return true;
    })) << "the whole form valid";
    EXPECT_TRUE (service.RequestsTo ("RecordPackagePurchases").empty());

    // Purchase: the thanks, an empty cart, and the package downloads by itself into the place
    // its check path names.
    click (1112, 758);
    ASSERT_TRUE (shows ([&] { return bright ({ 637, 330, 165, 14 }) > 20 && isLit (cartButton) && inkOn (cartCount, lit) == 0; }))
        << "the thanks\n" << program.GetOutput();
    const auto installed = library.getChildFile ("Loops/P12/f12.txt");
    ASSERT_TRUE (WaitUntil ([&] { return installed.existsAsFile() && ! service.RequestsTo ("RecordPackageDownloadFinish").empty(); }, 60000))
        << program.GetOutput();
    EXPECT_EQ (installed.loadFileAsString(), "loops!");

    // My Stuff lists it installed: the row's bar is full.
    click (myStuffButton.x, myStuffButton.y);
    ASSERT_TRUE (shows ([&] {
        return isLit (myStuffButton) && bright ({ 152, 210, 100, 16 }) > 20 && Near (pixel (680, 210), barFill) && Near (pixel (816, 225), barFill);
    })) << "My Stuff: " << pixel (680, 210).toDisplayString (false) << " " << pixel (816, 225).toDisplayString (false);

    EXPECT_EQ (program.Terminate (60000), 0) << program.GetOutput();
    const auto output = program.GetOutput();
    EXPECT_FALSE (output.contains ("killing thread by force")) << output;

    // In order: the credit's redemption, the order, then the download's file and its record
    // (queued with the client, so either may come first); the credits are asked again.
    juce::StringArray paths;
    for (auto& entry : service.ReadLog())
        paths.add (entry["path"].toString().fromFirstOccurrenceOf ("/prod/", false, false));
    const auto at = [&] (const char* p) { return paths.indexOf (p); };
    EXPECT_GE (at ("store/redeemStoreCreditXML"), 0) << paths.joinIntoString (" ");
    EXPECT_LT (at ("store/redeemStoreCreditXML"), at ("store/RecordPackagePurchases")) << paths.joinIntoString (" ");
    EXPECT_LT (at ("store/RecordPackagePurchases"), at ("files/12")) << paths.joinIntoString (" ");
    EXPECT_LT (at ("store/RecordPackagePurchases"), at ("store/RecordPackageDownloadStart")) << paths.joinIntoString (" ");
    EXPECT_LT (at ("store/RecordPackageDownloadStart"), at ("store/RecordPackageDownloadFinish")) << paths.joinIntoString (" ");
    int lastRefresh = -1;
    for (int i = 0; i < paths.size(); ++i)
        if (paths[i] == "store/refreshStoreCreditsXML")
            lastRefresh = i;
    EXPECT_LT (at ("store/RecordPackagePurchases"), lastRefresh) << paths.joinIntoString (" ");

    storesale::ExpectTheCreditRedeemedOnce (service);
    // The order holds the form as typed and picked, after the cart's own fields.
    const auto orders = service.RequestsTo ("RecordPackagePurchases");
    ASSERT_EQ (orders.size(), 1u);
    const juce::StringArray expected { "LanguageCode=en", "SessionID=8585", "UserID=5", "TotalCost=1.99", "TotalCreditUsed=1.00",
                                       "TotalCartAmount=2.99", "PackageID1=12", "PackagePrice1=2.99", "PackageBundleID1=0",
                                       "PacksPurchased=1", "email=ann+buy@lee.com", "first_name=Ann", "last_name=Lee",
                                       "cc_number=" + cardNumber, "cardtype=Mastercard", "exp_month=5",
                                       "exp_year=" + juce::String (juce::Time::getCurrentTime().getYear() + 2), "cvv=" + cvv,
                                       "address_1=1 Road", "address_2=Suite 5 & 6", "city=Town", "State=California", "zip=35004",
                                       "Country=United States" };
    juce::StringArray sent;
    for (const auto& key : LoggedKeys (orders[0]))
        sent.add (key + "=" + LoggedValue (orders[0], key));
    EXPECT_EQ (sent.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // The card's number and code went out in the order alone: not in another request, the
    // program's output, or any file under the home folder (the library with it) or the settings.
    for (auto& entry : service.ReadLog())
    {
        const auto text = juce::JSON::toString (entry, true);
        const bool isOrder = entry["path"].toString().endsWith ("RecordPackagePurchases");
        EXPECT_EQ (text.contains (cardNumber), isOrder) << entry["path"].toString();
        EXPECT_EQ (NamesCvv (text, cvv), isOrder) << entry["path"].toString();
    }
    EXPECT_TRUE (output.contains ("RecordPackagePurchases"));   // the output tells of the exchange
    EXPECT_FALSE (output.contains (cardNumber));
    EXPECT_FALSE (NamesCvv (output, cvv));
    for (const auto& folder : { home.Get(), store->UserFile().getParentDirectory(), store->MachineFile().getParentDirectory() })
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        {
            // Bytes as ASCII, the rest as '?', so that binary files are read too.
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            std::string ascii (static_cast<const char*> (bytes.getData()), bytes.getSize());
            for (auto& c : ascii)
                if (c <= 0 || c > 126)
                    c = '?';
            const juce::String text (ascii);
            EXPECT_FALSE (text.contains (cardNumber) || NamesCvv (text, cvv)) << f.getFullPathName();
        }
}
