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

#include <gtest/gtest.h>

using namespace CompanionTest;

namespace
{
juce::var Reply (int status, const juce::String& body)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("status", status);
    o->setProperty ("body", body);
    return juce::var (o);
}

juce::var Script (const juce::var& reportReply)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("/ReportCrash", juce::Array<juce::var> { reportReply });
    o->setProperty ("/UploadMiniDumpFile", juce::Array<juce::var> { Reply (200, "<Reply/>") });
    return juce::var (o);
}

const auto crashId52 = "<Reply><CrashID> 52 </CrashID></Reply>";

// Pairs of a logged list ([["a", "1"], ...]) as "a=1" texts, in order.
juce::StringArray Pairs (const juce::var& list)
{
    juce::StringArray pairs;
    if (auto* a = list.getArray())
        for (auto& pair : *a)
            pairs.add (pair[0].toString() + "=" + pair[1].toString());
    return pairs;
}

class ReporterProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dumps.createDirectory();
        SettingsStore::SetValue (SettingsPaths::userLibrary, library.getFullPathName());
        zip.replaceWithData ("PK\x03\x04 a dump's bytes \x00\x01\xff", 22);
        earlier.replaceWithText ("an earlier report's upload");
    }

    struct Run
    {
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
        run.log = reporter.readAllProcessOutput();
        if (reporter.waitForProcessToFinish (60000))
            run.status = (int) reporter.getExitCode();
        return run;
    }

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
    ScopedEnvironment httpProxy { "http_proxy", {} }, httpsProxy { "https_proxy", {} }, noProxy { "no_proxy", "127.0.0.1" };
    StandInService service;
};
} // namespace

TEST_F (ReporterProgram, AReportUploadsTheOriginalDumpUnderTheCrashIdsName)
{
    ASSERT_TRUE (service.Start (Script (Reply (200, crashId52))));
    ScopedEnvironment override ("TINDERBOLT_TEST_SERVICE", service.GetOverride());
    const auto before = DumpFolderState();

    const auto run = RunReporter ({ Query (zip.getFullPathName()) });
    EXPECT_EQ (run.status, 0) << run.log;

    const auto requests = service.GetRequests();
    ASSERT_EQ (requests.size(), 2) << run.log;

    const auto& report = requests[0];
    EXPECT_EQ (report["method"].toString(), "POST");
    EXPECT_EQ (report["path"].toString(), "/prod/ReportCrash");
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
    EXPECT_EQ (part["sha256"].toString(), RunTool ({ "sha256sum", zip.getFullPathName() }).upToFirstOccurrenceOf (" ", false, false));

    // No copy was made: the earlier Tinderbolt_52.zip is untouched and nothing was added or removed.
    EXPECT_EQ (DumpFolderState(), before);
    EXPECT_TRUE (FindWindowLine ("Tinderbolt Reporter").isEmpty());
}

TEST_F (ReporterProgram, TheDevelopmentServiceTakesBothRequests)
{
    ASSERT_TRUE (service.Start (Script (Reply (200, crashId52))));
    ScopedEnvironment override ("TINDERBOLT_TEST_SERVICE", service.GetOverride());

    const auto run = RunReporter ({ Query (zip.getFullPathName(), true) });
    EXPECT_EQ (run.status, 0);
    const auto requests = service.GetRequests();
    ASSERT_EQ (requests.size(), 2) << run.log;
    EXPECT_EQ (requests[0]["path"].toString(), "/dev/ReportCrash");
    EXPECT_EQ (requests[1]["path"].toString(), "/dev/UploadMiniDumpFile");
}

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
        ASSERT_TRUE (service.Start (Script (c.reply)));
        ScopedEnvironment override ("TINDERBOLT_TEST_SERVICE", service.GetOverride());
        const auto before = DumpFolderState();

        const auto run = RunReporter ({ Query (c.dumpFile) });
        EXPECT_EQ (run.status, 0) << c.name;
        const auto requests = service.GetRequests();
        ASSERT_EQ (requests.size(), 1) << c.name << "\n" << run.log;
        EXPECT_EQ (requests[0]["path"].toString(), "/prod/ReportCrash") << c.name;
        EXPECT_TRUE (Pairs (requests[0]["form"]).contains ("DumpFile=" + c.dumpFile)) << c.name;
        EXPECT_EQ (DumpFolderState(), before) << c.name;
    }
}

TEST_F (ReporterProgram, NothingIsSentWithoutAnExactReportCommandOrToAnotherHost)
{
    ASSERT_TRUE (service.Start (Script (Reply (200, crashId52))));
    const auto dump = PercentEncode (zip.getFullPathName());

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
    EXPECT_TRUE (run.log.contains ("no connection")) << run.log;
    EXPECT_EQ (DumpFolderState(), before);
}
