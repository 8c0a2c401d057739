// The built reporter as a child process: the crash report and the dump's upload against the
// local stand-in service, and its window under X.

#include "app/BuildInfo.h"
#include "app/CrashHandler.h"
#include "app/FileNames.h"
#include "app/SystemInfo.h"
#include "platform/SettingsStore.h"
#include "tests/common/TestSupport.h"
#include "tests/companions/common/CompanionTestSupport.h"
#include "tests/companions/common/StandInService.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

using namespace CompanionTest;

namespace
{
// Runs the built reporter as users' machines would, then judges it from outside by its exit
// status, its output, the requests the service logged and the state of the dump folder. The
// fixture lays out a library with a dump, and RunReporter passes the query and waits for the end.
// The service has to be up before its override goes into the environment, and the environment has
// to be set before the child starts, since a child inherits it. The window tests instead start the
// reporter without arguments through WindowRun and work it with xdotool.
juce::var Reply (int status, const juce::String& body)
{
    // The returned var takes a counted reference to the object, so it is freed with the last var
    // that holds it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("status", status);
    o->setProperty ("body", body);
    return juce::var (o);
}

// Maps each request path to its list of replies. The upload's reply is fixed, so only the answer
// to the report varies between tests.
juce::var Script (const juce::var& reportReply)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("/ReportCrash", juce::Array<juce::var> { reportReply });
    o->setProperty ("/UploadMiniDumpFile", juce::Array<juce::var> { Reply (200, "<Reply/>") });
    return juce::var (o);
}

// The blanks around the number make every upload test depend on them being skipped as well.
const auto crashId52 = "<Reply><CrashID> 52 </CrashID></Reply>";

// Pairs of a logged list ([["a", "1"], ...]) as "a=1" texts, in order.
juce::StringArray Pairs (const juce::var& list)
{
    // Anything but an array gives an empty list, so a request without a form fails a comparison
    // instead of breaking the test.
    juce::StringArray pairs;
    if (auto* a = list.getArray())
        for (auto& pair : *a)
            pairs.add (pair[0].toString() + "=" + pair[1].toString());
    return pairs;
}

// Members are built in the order of their declaration, and SetUp runs after all of them. The
// settings and home are therefore already redirected when the library path is stored, and the
// temporary folder, declared first, is removed last.
class ReporterProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dumps.createDirectory();
        // The query names only the dump, so the library folder is handed over through the settings
        // store, before any child starts.
        SettingsStore::SetValue (SettingsPaths::userLibrary, library.getFullPathName());
        // The length is given because the data holds a zero byte, where a plain C string would
        // end. The upload test expects the same 22 as the part's size.
        zip.replaceWithData ("PK\x03\x04 a dump's bytes \x00\x01\xff", 22);
        // This is the name an upload gets for crash id 52. If the reporter made a renamed copy
        // beside the dump, it would overwrite this file and DumpFolderState would differ.
        earlier.replaceWithText ("an earlier report's upload");
    }

    struct Run
    {
        // Stays -1 when the child does not start or does not end in time, so expecting 0 covers
        // both cases.
        int status = -1;
        juce::String log;
    };

    Run RunReporter (const juce::StringArray& arguments) const
    {
        juce::ChildProcess reporter;
        juce::StringArray command { Program ("Tinderbolt Reporter").getFullPathName() };
        command.addArray (arguments);
        Run run;
        if (! reporter.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;
        // Reading comes before waiting: a child that fills its output pipe would block until
        // someone empties it, and would not end.
        run.log = reporter.readAllProcessOutput();
        if (reporter.waitForProcessToFinish (60000))
            run.status = (int) reporter.getExitCode();
        return run;
    }

    // Builds the argument with the crash handler's own encoder, so handler and reporter are tested
    // as a pair. Only the dump path and the choice of service vary.
    juce::String Query (const juce::String& dumpFile, bool dev = false) const
    {
        char buffer[4096];
        const auto length = CrashHandler::FormatQuery (buffer, sizeof (buffer), 11, 0, (const void*) 0x7ff6a1b2c3d4ull,
                                                       dumpFile.toRawUTF8(), 0, dev);
        return juce::String (buffer, length);
    }

    // Every file of DumpFiles with its bytes.
    juce::StringPairArray DumpFolderState() const
    {
        juce::StringPairArray state;
        for (const auto& f : dumps.findChildFiles (juce::File::findFilesAndDirectories, true))
        {
            // For a folder nothing is loaded and the bytes stay empty, but its path is still
            // recorded, so an added or removed folder shows up too.
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            state.set (f.getFullPathName(), bytes.toBase64Encoding());
        }
        return state;
    }

    TempFolder temp;
    ScopedSettingsStore store;
    ScopedHome home { temp / "home" };
    juce::File library = temp / "Lib rary & x=y";
    juce::File dumps = library.getChildFile (FileNames::dumpFilesFolder);
    juce::File zip = dumps.getChildFile ("Tinderbolt_3.zip");
    juce::File earlier = dumps.getChildFile ("Tinderbolt_52.zip");
    // A proxy set on the machine could otherwise take the child's requests away from the local
    // service.
    ScopedEnvironment httpProxy { "http_proxy", {} }, httpsProxy { "https_proxy", {} }, noProxy { "no_proxy", "127.0.0.1" };
    StandInService service;
};
} // namespace

TEST_F (ReporterProgram, AReportUploadsTheOriginalDumpUnderTheCrashIdsName)
{
    ASSERT_TRUE (service.Start (Script (Reply (200, crashId52))));
    ScopedEnvironment override ("TINDERBOLT_TEST_SERVICE", service.GetOverride());
    // Taken before the run, so that the comparison at the end shows any file added, removed or
    // changed.
    const auto before = DumpFolderState();

    const auto run = RunReporter ({ Query (zip.getFullPathName()) });
    EXPECT_EQ (run.status, 0) << run.log;

    const auto requests = service.GetRequests();
    // An assertion, not an expectation, because the lines below index both requests. The report
    // has to come first, as its reply supplies the name for the upload.
    ASSERT_EQ (requests.size(), 2) << run.log;

    const auto& report = requests[0];
    EXPECT_EQ (report["method"].toString(), "POST");
    EXPECT_EQ (report["path"].toString(), "/prod/ReportCrash");
    // The form repeats the query's pairs in order with their values decoded, but carries neither
    // Command nor UseDevServer.
    EXPECT_EQ (Pairs (report["form"]),
               juce::StringArray ("Module=Tinderbolt", "ExceptionCode=b", "ExceptionFlags=0", "Address=7ff6a1b2c3d4",
                                  "DumpFile=" + zip.getFullPathName(), "BuildNumber=" + juce::String (BuildInfo::buildNumber),
                                  "SessionID=0"));

    const auto& upload = requests[1];
    EXPECT_EQ (upload["method"].toString(), "POST");
    EXPECT_EQ (upload["path"].toString(), "/prod/UploadMiniDumpFile");
    ASSERT_EQ (upload["parts"].size(), 1);
    const auto part = upload["parts"][0];
    EXPECT_EQ (part["name"].toString(), "DumpFile");
    EXPECT_EQ (part["filename"].toString(), "Tinderbolt_52.zip");
    EXPECT_EQ (part["content_type"].toString(), "application/octet-stream");
    EXPECT_EQ ((int) part["size"], 22);
    // sha256sum prints the hash, a blank and the file name, so the text before the first blank is
    // the hash. Equal hashes show that the dump's bytes were sent unchanged under the new name.
    EXPECT_EQ (part["sha256"].toString(), RunTool ({ "sha256sum", zip.getFullPathName() }).upToFirstOccurrenceOf (" ", false, false));

    // No copy was made: the earlier Tinderbolt_52.zip is untouched and nothing was added or removed.
    EXPECT_EQ (DumpFolderState(), before);
    EXPECT_TRUE (FindWindowLine ("Tinderbolt Reporter").isEmpty());
}

TEST_F (ReporterProgram, TheDevelopmentServiceTakesBothRequests)
{
    ASSERT_TRUE (service.Start (Script (Reply (200, crashId52))));
    ScopedEnvironment override ("TINDERBOLT_TEST_SERVICE", service.GetOverride());

    // The override names both services, as in the other tests. Only the flag in the query differs,
    // so the /dev/ paths show that the flag made the choice.
    const auto run = RunReporter ({ Query (zip.getFullPathName(), true) });
    EXPECT_EQ (run.status, 0);
    const auto requests = service.GetRequests();
    ASSERT_EQ (requests.size(), 2) << run.log;
    EXPECT_EQ (requests[0]["path"].toString(), "/dev/ReportCrash");
    EXPECT_EQ (requests[1]["path"].toString(), "/dev/UploadMiniDumpFile");
}

// The first rows pair a good dump with an unusable reply, the later ones a good reply with an
// unfit dump. Either way the report itself still goes out, the upload does not, and the reporter
// ends with status 0.
TEST_F (ReporterProgram, RepliesWithoutAPositiveCrashIdAndUnfitDumpsSendOnlyTheReport)
{
    const auto outside = temp / "Tinderbolt_8.zip";
    outside.replaceWithText ("PK");
    dumps.getChildFile ("Tinderbolt_5.zip").createDirectory();
    outside.createSymbolicLink (dumps.getChildFile ("Tinderbolt_6.zip"), true);

    struct Case
    {
        const char* name;
        juce::var reply;
        juce::String dumpFile;
    };
    // The HTTP 500 row carries a body with a valid id, so it is the status that rules out the
    // upload there.
    const Case cases[] = {
        { "crash id abc", Reply (200, "<Reply><CrashID>abc</CrashID></Reply>"), zip.getFullPathName() },
        { "crash id 0", Reply (200, "<Reply><CrashID>0</CrashID></Reply>"), zip.getFullPathName() },
        { "crash id -3", Reply (200, "<Reply><CrashID>-3</CrashID></Reply>"), zip.getFullPathName() },
        { "the root is CrashID", Reply (200, "<CrashID>52</CrashID>"), zip.getFullPathName() },
        { "not XML", Reply (200, "CrashID=52"), zip.getFullPathName() },
        { "HTTP 500", Reply (500, crashId52), zip.getFullPathName() },
        { "DumpFile empty", Reply (200, crashId52), "" },
        { "DumpFile missing", Reply (200, crashId52), dumps.getChildFile ("Tinderbolt_9.zip").getFullPathName() },
        { "DumpFile a symbolic link", Reply (200, crashId52), dumps.getChildFile ("Tinderbolt_6.zip").getFullPathName() },
        { "DumpFile a folder", Reply (200, crashId52), dumps.getChildFile ("Tinderbolt_5.zip").getFullPathName() },
        { "DumpFile outside DumpFiles", Reply (200, crashId52), outside.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        // The service starts anew for each row with that row's reply. The check for exactly one
        // request relies on each start beginning with an empty log.
        ASSERT_TRUE (service.Start (Script (c.reply)));
        ScopedEnvironment override ("TINDERBOLT_TEST_SERVICE", service.GetOverride());
        const auto before = DumpFolderState();

        const auto run = RunReporter ({ Query (c.dumpFile) });
        EXPECT_EQ (run.status, 0) << c.name;
        const auto requests = service.GetRequests();
        ASSERT_EQ (requests.size(), 1) << c.name << "\n" << run.log;
        EXPECT_EQ (requests[0]["path"].toString(), "/prod/ReportCrash") << c.name;
        // An unfit path is still reported as it was given; it is only the file that is held back.
        EXPECT_TRUE (Pairs (requests[0]["form"]).contains ("DumpFile=" + c.dumpFile)) << c.name;
        EXPECT_EQ (DumpFolderState(), before) << c.name;
    }
}

// The first four rows vary the command: wrong case, a longer value, a longer key, and the command
// inside another key's encoded value. The last two send a valid query but name another host for
// "prod".
TEST_F (ReporterProgram, NothingIsSentWithoutAnExactReportCommandOrToAnotherHost)
{
    ASSERT_TRUE (service.Start (Script (Reply (200, crashId52))));
    const auto dump = PercentEncode (zip.getFullPathName());

    // The localhost row uses the running service's own port, so a request would normally reach it.
    // That none arrives shows that the host's spelling counts, not just where it leads.
    const std::pair<juce::String, juce::String> cases[] = {
        { "Command=reportcrash&DumpFile=" + dump, service.GetOverride() },
        { "Command=ReportCrashX&DumpFile=" + dump, service.GetOverride() },
        { "XCommand=ReportCrash&DumpFile=" + dump, service.GetOverride() },
        { "Module=Command%3DReportCrash", service.GetOverride() },
        { Query (zip.getFullPathName()), "prod=http://10.0.0.1:" + juce::String (service.GetPort()) + "/prod/;dev=" + service.GetBase ("dev") },
        { Query (zip.getFullPathName()), "prod=http://localhost:" + juce::String (service.GetPort()) + "/prod/;dev=" + service.GetBase ("dev") },
    };
    for (const auto& [query, overrideText] : cases)
    {
        ScopedEnvironment override ("TINDERBOLT_TEST_SERVICE", overrideText);
        const auto run = RunReporter ({ query });
        EXPECT_EQ (run.status, 0) << query;
        // One service runs for all rows and its log grows, so a request sent by one row makes the
        // later rows fail too.
        EXPECT_EQ (service.GetRequests().size(), 0) << query << "\n" << run.log;
    }
}

TEST_F (ReporterProgram, AClosedPortSendsNothingAndEndsCleanly)
{
    const auto port = StandInService::FindClosedPort();
    ASSERT_GT (port, 0);
    const auto base = "http://127.0.0.1:" + juce::String (port);
    ScopedEnvironment override ("TINDERBOLT_TEST_SERVICE", "prod=" + base + "/prod/;dev=" + base + "/dev/;short=1");
    const auto before = DumpFolderState();

    const auto run = RunReporter ({ Query (zip.getFullPathName()) });
    EXPECT_EQ (run.status, 0) << run.log;
    // Status 0 also comes when nothing was attempted, so this text is what shows that the reporter
    // tried to connect.
    EXPECT_TRUE (run.log.contains ("no connection")) << run.log;
    EXPECT_EQ (DumpFolderState(), before);
}

namespace
{
// The reporter started without arguments, its window found under X.
struct WindowRun
{
    // Waits up to 10 s for the window to be viewable. A timeout is not reported here: info then
    // keeps the last answer, so a test has to check it before using the window.
    WindowRun()
    {
        started = process.start (juce::StringArray { Program ("Tinderbolt Reporter").getFullPathName() },
                                 juce::ChildProcess::wantStdErr);
        PumpMessagesUntil ([&] {
            info = WindowInfo ("Tinderbolt Reporter");
            return info.contains ("IsViewable");
        }, 10000);
        id = FindWindowLine ("Tinderbolt Reporter").trim().upToFirstOccurrenceOf (" ", false, false);
    }
    // A test that stops early would otherwise leave its window open, and the next test, which
    // searches by the same title, could find that one.
    ~WindowRun()
    {
        if (process.isRunning())
            process.kill();
    }

    // Asks X again on each call, because info dates from the start and is out of date once the
    // window has moved.
    juce::Point<int> Position() const
    {
        const auto now = WindowInfo ("Tinderbolt Reporter");
        return { Field (now, "Absolute upper-left X:"), Field (now, "Absolute upper-left Y:") };
    }

    // The pointer passes the midpoint, so the window sees movement while the button is held. From
    // (805, 540) to (855, 570) it goes by way of (830, 555).
    void Drag (juce::Point<int> from, juce::Point<int> to) const
    {
        RunTool ({ "xdotool", "mousemove", juce::String (from.x), juce::String (from.y), "mousedown", "1", "mousemove",
                   juce::String ((from.x + to.x) / 2), juce::String ((from.y + to.y) / 2), "mousemove", juce::String (to.x),
                   juce::String (to.y), "mouseup", "1" });
    }

    // Gives false and leaves status untouched when the process is still running after 10 s.
    bool Ends (int& status)
    {
        if (! process.waitForProcessToFinish (10000))
            return false;
        status = (int) process.getExitCode();
        return true;
    }

    juce::ChildProcess process;
    bool started = false;
    juce::String info, id;
};

// Brightness is the sum of red, green and blue, from 0 to 765. The limit of 3 * 180 used below
// thus means an average of 180 per channel.
int Brightest (std::initializer_list<int> pixels)
{
    int best = 0;
    for (auto p : pixels)
        best = juce::jmax (best, ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff));
    return best;
}
} // namespace

TEST_F (ReporterProgram, WithoutArgumentsItShowsItsPanelWhichDragsAndEndsOnEscape)
{
    WindowRun window;
    ASSERT_TRUE (window.started);
    ASSERT_TRUE (window.info.contains ("IsViewable")) << window.info;

    // 390 × 200, centred on the work area of Xvfb's 1920 × 1080 screen.
    EXPECT_EQ (Field (window.info, "Width:"), 390);
    EXPECT_EQ (Field (window.info, "Height:"), 200);
    // (1920 - 390) / 2 = 765 and (1080 - 200) / 2 = 440.
    const juce::Point<int> origin { 765, 440 };
    EXPECT_EQ (window.Position(), origin);

    // The panel's dialog colour at (40, 100), below the text and left of the spinner, and its
    // light outline at x 6.
    int rgb = -1;
    // A negative value means that no pixel could be read yet, so this polls until one is there and
    // keeps it in rgb.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return (rgb = ScreenPixel (origin.x + 40, origin.y + 100)) >= 0; }, 5000));
    const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    // The limits mix decimal and hex: red 8 to 16, green 13 to 23, blue 19 to 33. They leave some
    // room around the colour.
    EXPECT_TRUE (r >= 8 && r <= 0x10 && g >= 13 && g <= 0x17 && b >= 19 && b <= 0x21) << juce::String::toHexString (rgb);
    // Takes the brightest of three neighbouring columns, so an outline drawn one pixel to either
    // side still passes.
    EXPECT_GT (Brightest ({ ScreenPixel (origin.x + 5, origin.y + 100), ScreenPixel (origin.x + 6, origin.y + 100),
                            ScreenPixel (origin.x + 7, origin.y + 100) }),
               3 * 180);

    // A drag from the panel moves the window; one that starts on Cancel does not.
    window.Drag (origin + juce::Point<int> (40, 100), origin + juce::Point<int> (90, 130));
    // The drag went from (40, 100) to (90, 130), a shift of 50 and 30, and the window has to
    // follow by just that.
    const auto moved = origin + juce::Point<int> (50, 30);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return window.Position() == moved; }, 5000)) << window.Position().toString();
    // (339, 164) is the centre of Cancel, whose bounds are 299, 139, 80 × 50. The release at (289,
    // 124) lies left of and above them.
    window.Drag (moved + juce::Point<int> (339, 164), moved + juce::Point<int> (289, 124));
    EXPECT_EQ (window.Position(), moved);
    EXPECT_TRUE (window.process.isRunning()) << "a press on Cancel released off it is no click";

    // Escape ends it: no peer exists to take the answer, and nothing else could close the window.
    RunTool ({ "xdotool", "windowfocus", window.id });
    RunTool ({ "xdotool", "key", "Escape" });
    int status = -1;
    EXPECT_TRUE (window.Ends (status));
    EXPECT_EQ (status, 0);
}

TEST_F (ReporterProgram, CancelEndsTheWindowWithStatusZero)
{
    WindowRun window;
    ASSERT_TRUE (window.info.contains ("IsViewable")) << window.info;
    // Uses the window's current position plus the centre of Cancel. Press and release fall on the
    // same point here, which makes it a click, unlike the drag in the test above.
    const auto cancel = window.Position() + juce::Point<int> (339, 164);
    RunTool ({ "xdotool", "mousemove", juce::String (cancel.x), juce::String (cancel.y), "click", "1" });
    int status = -1;
    EXPECT_TRUE (window.Ends (status));
    EXPECT_EQ (status, 0);
}
