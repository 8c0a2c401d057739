#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

// The order in which the real program makes its global services at start and deletes them at
// exit, read from its log. The expected lists are the documented start-up table and shutdown
// list, not a record of a run.
namespace
{
// What start-up makes, in order: `initialise`, `InitializeTinderbolt`, then the start-up
// thread's table (rows that make nothing, such as the build number or the splash wait, have no
// line). The ReWire connection of the table is made before the control-input manager, which
// opens the MIDI inputs as it is made: loaded into a host, those must be the host's buses.
struct Created
{
    const char* service;
    bool onlyWithMaximizeThreadUse;
};
const Created startupOrder[] = {
    { "control registry", false },
    { "InterfaceScaler", false },
    { "WindowScheme", false },
    { "LanguageManager", false },
    { "CustomLookAndFeel", false },
    { "AnimatedSplashScreen", false },
    { "Server", false },
    { "ReWire connection", false },
    { "control-input manager", false },
    { "PopupWindow", false },
    { "UserInfo", false },
    { "keyboard hook", false },
    { "AlienwareLightFX", false },
    { "audio format manager", false },
    { "PluginScanManager", false },
    { "plug-in format manager", false },
    { "AudioParticlePool", false },
    { "MidiParticlePool", false },
    { "AudioFileStreamThread", false },
    { "AudioStreamRecorderThreadPool", false },
    { "DrumSamplerRenderThread", false },
    { "controller value table", false },
    { "SignalChain Pool", true },
    { "WorkerThreadPool", false },
    { "DiskLoader", false },
    { "VUMeterMaster", false },
    { "HomeScreenBanners Tinderbolt_Banners", false },
    { "HomeScreenBanners Tinderbolt_HomeScreenBanners", false },
    { "HomeScreenBanners Tinderbolt_StoreBanners", false },
    { "HomeScreenBanners Tinderbolt_RiffmasonButtonBanners", false },
    { "HomeScreenBanners Tinderbolt_StoreButtonBanners", false },
    { "HomeScreenBanners Tinderbolt_MyProjectsButtonBanners", false },
    { "StorePackageList", false },
    { "store lists", false },
    { "update check", false },
    { "PlayMarkerBroadcaster", false },
    { "InternalPresetListCollection", false },
    { "AudioMemoryRecordingPool", false },
    { "ClientClient", false },
    { "ClientServer", false },
};

// The shutdown list. Some of its services live as long as the process here (function-level
// objects that nothing deletes) or do not exist in this program; they write no line.
enum class Gone { deleted, livesOn, absent, onlyWithMaximizeThreadUse };
struct Deleted
{
    const char* service;
    Gone gone;
};
const Deleted shutdownOrder[] = {
    { "keyboard hook", Gone::deleted },
    { "ClientClient", Gone::deleted },
    { "StorePackageList", Gone::deleted },
    { "store lists", Gone::deleted },             // bundle packages, store tabs, campaigns
    { "ReWire panel", Gone::deleted },
    { "in-memory WAV file list", Gone::absent },
    { "PopupWindow", Gone::deleted },
    { "control registry", Gone::deleted },
    { "controller value table", Gone::livesOn },
    { "VUMeterMaster", Gone::deleted },
    { "AudioMemoryRecordingPool", Gone::deleted },
    { "AudioStreamRecorderThreadPool", Gone::deleted },
    { "AudioFileStreamThread", Gone::deleted },
    { "DrumSamplerRenderThread", Gone::deleted },
    { "WorkerThreadPool", Gone::deleted },
    { "DiskLoader", Gone::deleted },
    { "MainWindow", Gone::deleted },
    { "second MainWindow", Gone::absent },        // only with dual_screen
    { "InterfaceScaler", Gone::deleted },
    { "Server", Gone::deleted },
    { "SignalChain Pool", Gone::onlyWithMaximizeThreadUse },
    { "AudioParticlePool", Gone::livesOn },
    { "MidiParticlePool", Gone::livesOn },
    { "CustomLookAndFeel", Gone::deleted },
    { "audio format manager", Gone::livesOn },
    { "PluginScanManager", Gone::deleted },
    { "plug-in format manager", Gone::livesOn },
    { "ProcessInstanceHeartBeat", Gone::absent },
    { "WindowScheme", Gone::deleted },
    { "PlayMarkerBroadcaster", Gone::deleted },
    { "InternalPresetListCollection", Gone::deleted },
    { "LanguageManager", Gone::deleted },
    { "HomeScreenBanners Tinderbolt_Banners", Gone::deleted },
    { "HomeScreenBanners Tinderbolt_HomeScreenBanners", Gone::deleted },
    { "HomeScreenBanners Tinderbolt_StoreBanners", Gone::deleted },
    { "HomeScreenBanners Tinderbolt_StoreButtonBanners", Gone::deleted },
    { "HomeScreenBanners Tinderbolt_RiffmasonButtonBanners", Gone::deleted },
    { "HomeScreenBanners Tinderbolt_MyProjectsButtonBanners", Gone::deleted },
    { "store-file list", Gone::livesOn },         // the StorePackageList's own, gone with it
    { "UserInfo", Gone::livesOn },
    { "AlienwareLightFX", Gone::deleted },
    { "ClientServer", Gone::deleted },
};

juce::StringArray ExpectedStartup (bool maximizeThreadUse)
{
    juce::StringArray lines;
    for (const auto& row : startupOrder)
        if (! row.onlyWithMaximizeThreadUse || maximizeThreadUse)
            lines.add (juce::String ("created ") + row.service);
    lines.add ("created MainWindow");
    lines.add ("Displayed splash screen frames");
    return lines;
}

juce::StringArray ExpectedShutdown (bool maximizeThreadUse)
{
    juce::StringArray lines;
    for (const auto& row : shutdownOrder)
        if (row.gone == Gone::deleted || (row.gone == Gone::onlyWithMaximizeThreadUse && maximizeThreadUse))
            lines.add (juce::String ("deleted ") + row.service);
    return lines;
}

constexpr const char* prefix = "TINDERBOLT : ";

// The program's lines about its services, in order, each cut to the words compared: start-up's
// "created …" lines up to the splash's frame count, and the "deleted …" lines after the quit
// request saved the options. The banner lists' names are compared without case (the service's
// replies write "TinderBolt_").
struct LoggedOrder
{
    juce::StringArray startup, shutdown;
};

LoggedOrder ReadOrder (const juce::String& output)
{
    LoggedOrder order;
    bool quitting = false;
    for (auto line : juce::StringArray::fromLines (output))
    {
        if (! line.startsWith (prefix))
            continue;
        line = line.substring ((int) strlen (prefix)).trim();
        if (line.startsWith ("RequestQuit: options saved"))
            quitting = true;
        else if (quitting && line.startsWith ("deleted "))
            order.shutdown.add (line);
        else if (! quitting && line.startsWith ("created "))
            order.startup.add (line);
        else if (! quitting && line.endsWith ("- created MainWindow"))
            order.startup.add ("created MainWindow");
        else if (! quitting && line.startsWith ("Displayed ") && line.endsWith (" splash screen frames"))
            order.startup.add ("Displayed splash screen frames");
    }
    return order;
}

bool SameLines (const juce::StringArray& a, const juce::StringArray& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (! a[i].equalsIgnoreCase (b[i]))
            return false;
    return true;
}

// Starts the program on the home folder, waits for its home screen, then quits it as a user
// does: Escape on the home screen's top page opens the exit question, or a click on the main
// menu button and one on its Exit item does; Return confirms it. Returns the exit status and the
// log.
enum class QuitBy { escape, menu };
std::pair<int, juce::String> RunAndQuit (QuitBy way)
{
    auto run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
    if (! run->Started() || ! run->WaitForOutput ("splash screen frames", 90000))
        return { -2, run->GetOutput() };
    // A move makes the window give its content the keyboard focus; the home screen, shown on a
    // later turn of the loop, settles first. The splash's window may still be listed under the
    // same name for a moment, so the move is repeated until it lands.
    juce::Thread::sleep (1000);
    juce::String id;
    const bool moved = WaitUntil ([&] {
        id = FindWindowId ("Tinderbolt");
        if (id.isEmpty())
            return false;
        RunTool ({ "xdotool", "windowmove", id, "120", "90" });
        return FindWindow ("Tinderbolt").getPosition() == juce::Point<int> (120, 90);
    }, 30000);
    EXPECT_TRUE (moved) << RunTool ({ "xwininfo", "-root", "-tree" }).output;
    juce::Thread::sleep (1000);
    RunTool ({ "xdotool", "windowfocus", id });
    juce::Thread::sleep (500);
    int status = -1;
    for (int attempt = 0; attempt < 5 && status == -1; ++attempt)
    {
        // A click on an empty part of the page gives it the focus should anything have taken it.
        ClickScreen ({ 120 + 100, 90 + 650 });
        juce::Thread::sleep (300);
        if (way == QuitBy::escape)
        {
            RunTool ({ "xdotool", "key", "Escape" });
        }
        else
        {
            // The home menu opens below its button; Exit is its fifth row, under Song, Settings,
            // Store and Fullscreen.
            const juce::Point<int> button (120 + 35, 90 + 51);
            ClickScreen (button);
            juce::Thread::sleep (1000);   // the menu is built on a later turn of the loop
            ClickScreen (button + juce::Point<int> (45, 227));
        }
        juce::Thread::sleep (1000);   // the question's dialog opens on a later turn of the loop
        Screenshot (GetBinaryDirectory().getChildFile ("test-output/program_order_exit_question_" + juce::String (attempt) + ".png"));
        RunTool ({ "xdotool", "key", "Return" });
        status = run->WaitForExit (attempt == 4 ? 60000 : 5000);
    }
    if (status == -1)
        status = run->Terminate (60000) == 0 ? -3 : -1;   // -3: ended only by the signal
    return { status, run->GetOutput() };
}
} // namespace

TEST (ProgramOrder, ServicesAreMadeInTheStartupTableOrderAndDeletedInTheShutdownOrder)
{
    const auto why = WhyNoClickedRun();
    if (why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (GetProgramFile().existsAsFile());

    const FreshMachine machine;

    // The first start writes the options with maximize_thread_use on and quits by Escape; the
    // second runs without it and quits through the main menu.
    for (const bool maximize : { true, false })
    {
        SCOPED_TRACE (maximize ? "maximize_thread_use on" : "maximize_thread_use off");
        if (! maximize)
        {
            const auto options = machine.Library().getChildFile ("User/options.xml");
            const auto text = options.loadFileAsString();
            ASSERT_TRUE (text.contains ("<maximize_thread_use>1</maximize_thread_use>")) << text.substring (0, 2000);
            ASSERT_TRUE (options.replaceWithText (text.replace ("<maximize_thread_use>1</maximize_thread_use>",
                                                                "<maximize_thread_use>0</maximize_thread_use>")));
        }
        const auto [status, output] = RunAndQuit (maximize ? QuitBy::escape : QuitBy::menu);
        EXPECT_EQ (status, 0) << "quit through the exit question, cleanly\n" << output;
        EXPECT_FALSE (output.contains ("*** Leaked objects detected")) << output;
        // The quit rewrote the options with the place the window was moved to.
        const auto saved = machine.Library().getChildFile ("User/options.xml").loadFileAsString();
        EXPECT_TRUE (saved.contains (" x=\"120\"") && saved.contains (" y=\"90\"")) << saved.substring (0, 2000);

        const auto order = ReadOrder (output);
        const auto startup = ExpectedStartup (maximize);
        EXPECT_TRUE (SameLines (order.startup, startup))
            << "logged:\n" << order.startup.joinIntoString ("\n") << "\n\nexpected:\n" << startup.joinIntoString ("\n");
        const auto shutdown = ExpectedShutdown (maximize);
        EXPECT_TRUE (SameLines (order.shutdown, shutdown))
            << "logged:\n" << order.shutdown.joinIntoString ("\n") << "\n\nexpected:\n" << shutdown.joinIntoString ("\n");
        EXPECT_EQ (order.shutdown[order.shutdown.size() - 1], "deleted ClientServer") << "the web-service client goes last";
    }
}
