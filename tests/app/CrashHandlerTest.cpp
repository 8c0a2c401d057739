/*
 * Runs a child process that crashes and checks what it leaves: its exit status and output, the
 * dump and zip on disk, the requests the local service received and the arguments the message
 * program wrote down. RunVictim prepares settings, service and environment before the start, waits
 * for the processes that outlive the victim, and gathers the results in a Crash for the tests to
 * compare. The last two tests start no process and call the handler's query and check-sum
 * functions directly.
 */
#include "app/CrashHandler.h"
#include "tests/app/ProgramRun.h"
#include "app/FileNames.h"
#include "platform/SettingsStore.h"
#include "tests/common/TestSupport.h"
#include "tests/companions/common/StandInService.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>

// The crash handler in a program that crashes on request (tb_crash_victim), with the real
// reporter beside it, which reports to the local stand-in service, and a fake message program
// that writes down its arguments.
namespace
{
juce::File GetCrashFolder() { return GetBinaryDirectory().getChildFile ("tests/crash"); }
juce::File GetVictim() { return GetCrashFolder().getChildFile ("tb_crash_victim"); }
juce::File GetReporter() { return GetCrashFolder().getChildFile ("Tinderbolt Reporter"); }
juce::File GetFakeMessageProgram() { return GetCrashFolder().getChildFile ("tb_fake_crash_message"); }

/** The query's values, percent-decoded. */
std::map<juce::String, juce::String> DecodeQuery (const juce::String& query)
{
    std::map<juce::String, juce::String> values;
    // Split first and decoded after, so that an encoded & or = stays in its value:
    // DumpFile=%2Fa%26b gives /a&b. The last of two equal names wins.
    for (const auto& pair : juce::StringArray::fromTokens (query, "&", {}))
        values[pair.upToFirstOccurrenceOf ("=", false, false)] =
            juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false));
    return values;
}

juce::var Reply (const juce::String& body)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("status", 200);
    o->setProperty ("body", body);
    return juce::var (o);
}

struct Crash
{
    // -1 until the run has ended. A death by signal reads as 128 plus its number, so 139 for
    // signal 11.
    int status = -1;
    juce::String output;
    juce::Array<juce::var> requests;   // what the reporter sent the service
    // Taken from the first request only. It is empty when none came, and at() then throws, so the
    // tests check the number of requests first.
    std::map<juce::String, juce::String> report; // the report's form fields
    juce::StringArray messageArguments;
};

/** Runs the victim in the mode. The library is the dump folder's parent, so that a dump in its
    "DumpFiles" is uploaded; the service answers the report with crash id 52. */
Crash RunVictim (const TempFolder& temp, const juce::String& mode, const juce::File& dumpFolder, bool withMessageProgram,
                 int expectedRequests)
{
    ScopedSettingsStore store;
    SettingsStore::SetValue (SettingsPaths::userLibrary, dumpFolder.getParentDirectory().getFullPathName());
    StandInService service;
    auto* script = new juce::DynamicObject();
    // The keys leave out the /dev that the requests carry in front. The id given here comes back
    // in the upload's name, Tinderbolt_52.zip.
    script->setProperty ("/ReportCrash", juce::Array<juce::var> { Reply ("<Reply><CrashID>52</CrashID></Reply>") });
    script->setProperty ("/UploadMiniDumpFile", juce::Array<juce::var> { Reply ("<Reply/>") });
    EXPECT_TRUE (service.Start (juce::var (script)));
    // Set before the start, since a child gets a copy of the environment. The proxy settings below
    // keep requests to the loopback address from going through a proxy set on the machine.
    ScopedEnvironment override ("TINDERBOLT_TEST_SERVICE", service.GetOverride());
    ScopedEnvironment noProxy ("no_proxy", "127.0.0.1"), httpProxy ("http_proxy", {});

    const auto record = temp.Get().getChildFile ("message.txt");
    ScopedEnvironment messageOut ("TINDERBOLT_FAKE_CRASH_MESSAGE_OUT", record.getFullPathName());
    juce::StringArray arguments { GetVictim().getFullPathName(), mode, dumpFolder.getFullPathName() };
    if (withMessageProgram)
        arguments.add (GetFakeMessageProgram().getFullPathName());

    Crash crash;
    {
        ProgramRun run (arguments);
        EXPECT_TRUE (run.Started());
        // Exit first, then output, so that the text is whole.
        crash.status = run.WaitForExit (60000);
        crash.output = run.GetOutput();
    }

    // The reporter and the message program outlive the victim.
    WaitUntil ([&] { return service.GetRequests().size() >= expectedRequests && (! withMessageProgram || record.existsAsFile()); }, 30000);
    // A wait that ran out is not reported here: the requests are then too few, and the tests'
    // counts fail.
    crash.requests = service.GetRequests();
    if (! crash.requests.isEmpty())
        if (auto* form = crash.requests[0]["form"].getArray())
            for (auto& pair : *form)
                crash.report[pair[0].toString()] = pair[1].toString();
    if (withMessageProgram)
    {
        // One argument to a line, each line ended: only the last, empty line is not an argument.
        crash.messageArguments.addLines (record.loadFileAsString());
        // An empty last argument survives: -ShowCrashMessage followed by an empty argument reads
        // as three lines, of which the third goes and the second stays.
        if (! crash.messageArguments.isEmpty() && crash.messageArguments[crash.messageArguments.size() - 1].isEmpty())
            crash.messageArguments.remove (crash.messageArguments.size() - 1);
    }
    return crash;
}

// A missing entry gives an empty block. The stream unpacks as it reads, so the bytes can be
// compared with the file that went in.
juce::MemoryBlock ReadEntry (const juce::File& zipFile, int index)
{
    juce::ZipFile zip (zipFile);
    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    juce::MemoryBlock data;
    if (stream != nullptr)
        stream->readIntoMemoryBlock (data);
    return data;
}
} // namespace

TEST (CrashHandler, AMainThreadFaultLeavesADumpItsZipTheReporterAndTheMessageAndDiesByTheSignal)
{
    // A program that was not built fails here, not later as a crash without a report.
    ASSERT_TRUE (GetVictim().existsAsFile());
    ASSERT_TRUE (GetReporter().existsAsFile());
    TempFolder temp;
    // A library name the query must encode.
    const auto dumps = temp.Get().getChildFile ("library & a=b/DumpFiles");
    ASSERT_TRUE (dumps.createDirectory());
    // Serials 0 to 4 are taken, so the next dump has to be number 5.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (dumps.getChildFile ("Tinderbolt_" + juce::String (i) + ".dmp").replaceWithText ("older"));

    const auto crash = RunVictim (temp, "main", dumps, true, 2);
    EXPECT_EQ (crash.status, 128 + SIGSEGV) << "it dies by the signal, allocating nothing on the way (86 would say it did)\n"
                                            << crash.output;

    const auto dump = dumps.getChildFile ("Tinderbolt_5.dmp");
    const auto zip = dumps.getChildFile ("Tinderbolt_5.zip");
    ASSERT_TRUE (dump.existsAsFile()) << "the first free serial after the five present";
    ASSERT_TRUE (zip.existsAsFile());
    EXPECT_EQ (dumps.getChildFile ("Tinderbolt_0.dmp").loadFileAsString(), "older") << "a present dump is never overwritten";

    const auto text = dump.loadFileAsString();
    EXPECT_TRUE (text.contains ("Signal: 11")) << text;
    EXPECT_TRUE (text.contains ("Registers:") && text.contains ("rip 0x")) << text;
    EXPECT_TRUE (text.contains ("Backtrace:") && text.contains ("CrashVictimWriteThroughNull")) << text;
    EXPECT_TRUE (text.contains ("Maps:") && text.contains ("tb_crash_victim")) << text;

    {
        juce::ZipFile archive (zip);
        ASSERT_EQ (archive.getNumEntries(), 1);
        EXPECT_EQ (archive.getEntry (0)->filename, "Tinderbolt_5.dmp");
    }
    juce::MemoryBlock original;
    ASSERT_TRUE (dump.loadFileAsData (original));
    EXPECT_TRUE (ReadEntry (zip, 0) == original) << "the zip holds the dump byte for byte";

    // The reporter decoded the query and sent its fields to the development service (the victim
    // ran with it), then uploaded the zip under the crash id's name.
    ASSERT_EQ (crash.requests.size(), 2) << crash.output;
    EXPECT_EQ (crash.requests[0]["path"].toString(), "/dev/ReportCrash");
    const auto& query = crash.report;
    EXPECT_EQ (query.count ("Command"), 0u) << "not sent";
    EXPECT_EQ (query.at ("Module"), "Tinderbolt");
    EXPECT_EQ (query.at ("ExceptionCode"), "b") << "the signal's number in hexadecimal";
    EXPECT_EQ (query.at ("ExceptionFlags"), "1") << "a null write is an unmapped address";
    EXPECT_EQ (query.at ("Address"), "0");
    // The path has spaces, & and = in it, so equality shows that the reporter's decoding undoes
    // the handler's encoding.
    EXPECT_EQ (query.at ("DumpFile"), zip.getFullPathName());
    EXPECT_EQ (query.at ("SessionID"), "4321");
    EXPECT_TRUE (query.count ("BuildNumber") == 1);
    EXPECT_EQ (crash.requests[1]["path"].toString(), "/dev/UploadMiniDumpFile");
    // Only the name in the upload takes the crash id; the file on disk keeps serial 5.
    EXPECT_EQ (crash.requests[1]["parts"][0]["filename"].toString(), "Tinderbolt_52.zip");
    EXPECT_EQ ((juce::int64) crash.requests[1]["parts"][0]["size"], zip.getSize());

    ASSERT_EQ (crash.messageArguments.size(), 2) << crash.messageArguments.joinIntoString ("\n");
    EXPECT_EQ (crash.messageArguments[0], "-ShowCrashMessage");
    EXPECT_EQ (crash.messageArguments[1], zip.getFullPathName());
    EXPECT_EQ (dumps.getChildFile ("Tinderbolt_52.zip").exists(), false) << "the reporter makes no copy";
    EXPECT_TRUE (crash.output.contains (CrashHandler::GetSuccessMessage (zip.getFullPathName()))) << crash.output;
    EXPECT_TRUE (crash.output.contains ("crash message process ")) << crash.output;
}

TEST (CrashHandler, AProjectThreadFaultIsHandledOnItsOwnStack)
{
    TempFolder temp;
    const auto crash = RunVictim (temp, "thread", temp.Get().getChildFile ("DumpFiles"), false, 2);
    EXPECT_EQ (crash.status, 128 + SIGSEGV) << crash.output;
    const auto dump = temp.Get().getChildFile ("DumpFiles/Tinderbolt_0.dmp");
    ASSERT_TRUE (dump.existsAsFile()) << "the folder is created and the first serial taken";
    // In this mode the function is called on the second thread alone, so its name shows that the
    // backtrace is the faulting thread's.
    EXPECT_TRUE (dump.loadFileAsString().contains ("CrashVictimWriteThroughNull"));
    ASSERT_GE (crash.requests.size(), 1);
    EXPECT_EQ (crash.report.at ("DumpFile"), temp.Get().getChildFile ("DumpFiles/Tinderbolt_0.zip").getFullPathName());
}

// A thread whose stack is used up has no room for a signal handler's frame, so the handler needs
// another stack; the victim's thread calls PrepareThread before it recurses. The status alone
// proves little, as an unhandled overflow dies by the same signal. The dump and zip show that the
// handler ran.
TEST (CrashHandler, AStackOverflowOnAPreparedThreadIsHandled)
{
    TempFolder temp;
    const auto crash = RunVictim (temp, "overflow", temp.Get().getChildFile ("DumpFiles"), false, 2);
    EXPECT_EQ (crash.status, 128 + SIGSEGV) << crash.output;
    const auto dump = temp.Get().getChildFile ("DumpFiles/Tinderbolt_0.dmp");
    ASSERT_TRUE (dump.existsAsFile());
    EXPECT_TRUE (dump.loadFileAsString().contains ("CrashVictimRecurse"));
    EXPECT_TRUE (temp.Get().getChildFile ("DumpFiles/Tinderbolt_0.zip").existsAsFile());
}

TEST (CrashHandler, AnAbortIsHandledAndTheProcessDiesByIt)
{
    TempFolder temp;
    const auto crash = RunVictim (temp, "abort", temp.Get().getChildFile ("DumpFiles"), false, 2);
    // Signal 6, so 134. A victim that nothing stopped would return 3.
    EXPECT_EQ (crash.status, 128 + SIGABRT) << crash.output;
    ASSERT_GE (crash.requests.size(), 1);
    EXPECT_EQ (crash.report.at ("ExceptionCode"), "6");
    EXPECT_TRUE (temp.Get().getChildFile ("DumpFiles/Tinderbolt_0.dmp").existsAsFile());
}

TEST (CrashHandler, AnUnwritableDumpFolderStillReportsWithAnEmptyDumpFileAndTheFailureMessage)
{
    TempFolder temp;
    // A plain file in place of the parent folder makes creating DumpFiles fail for root too, which
    // taking away permissions would not.
    const auto blocker = temp.Get().getChildFile ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto crash = RunVictim (temp, "main", blocker.getChildFile ("DumpFiles"), true, 1);
    EXPECT_EQ (crash.status, 128 + SIGSEGV) << crash.output;
    ASSERT_EQ (crash.requests.size(), 1) << "the report without an upload";
    const auto& query = crash.report;
    // Present but empty: at() would throw if the field were missing.
    EXPECT_EQ (query.at ("DumpFile"), "");
    EXPECT_EQ (query.at ("ExceptionCode"), "b");
    EXPECT_TRUE (crash.output.contains (CrashHandler::failureMessage)) << crash.output;
    // Two, so the empty name is passed as an argument and not left out.
    ASSERT_EQ (crash.messageArguments.size(), 2);
    EXPECT_EQ (crash.messageArguments[0], "-ShowCrashMessage");
    EXPECT_EQ (crash.messageArguments[1], "") << "the message program is told no file was written";
}

TEST (CrashHandler, TheQueryIsPercentEncodedAndRefusesABufferTooSmall)
{
    char buffer[512];
    // The path has a space, &, = and %, which would be misread in a query if left as they are.
    const auto length = CrashHandler::FormatQuery (buffer, sizeof (buffer), SIGFPE, 3, reinterpret_cast<const void*> (0xabcdef),
                                                   "/tmp/a b/c&d=e%f.zip", -7, false);
    ASSERT_GT (length, 0u);
    const juce::String query (buffer);
    EXPECT_EQ ((size_t) query.length(), length);
    // The slash, space, &, = and % each become a % with two hexadecimal digits, while letters and
    // the dot stay. The % needs it too, or a decoder could take a bare one for the start of an
    // escape.
    EXPECT_TRUE (query.contains ("DumpFile=%2Ftmp%2Fa%20b%2Fc%26d%3De%25f.zip")) << query;
    const auto values = DecodeQuery (query);
    EXPECT_EQ (values.at ("ExceptionCode"), "8");
    EXPECT_EQ (values.at ("ExceptionFlags"), "3");
    EXPECT_EQ (values.at ("Address"), "abcdef");
    EXPECT_EQ (values.at ("SessionID"), "-7");
    EXPECT_EQ (values.at ("UseDevServer"), "0");
    EXPECT_EQ (values.at ("DumpFile"), "/tmp/a b/c&d=e%f.zip");

    // ExceptionCode=, ExceptionFlags= and SessionID= alone take 14 + 15 + 10 = 39 characters, so
    // 32 cannot do. The result is then 0 and an empty string, not a cut query that might name a
    // wrong file.
    char tiny[32];
    EXPECT_EQ (CrashHandler::FormatQuery (tiny, sizeof (tiny), SIGSEGV, 1, nullptr, "/x.zip", 1, false), 0u);
    EXPECT_EQ (tiny[0], 0);
}

TEST (CrashHandler, TheCrcIsTheZipFormats)
{
    // The standard check value of CRC-32 over these nine digits.
    EXPECT_EQ (CrashHandler::UpdateCrc (0, "123456789", 9), 0xcbf43926u);
    // Handing the first result to the next call gives the sum of the whole, so data can be fed in
    // pieces.
    EXPECT_EQ (CrashHandler::UpdateCrc (CrashHandler::UpdateCrc (0, "1234", 4), "56789", 5), 0xcbf43926u);
}
