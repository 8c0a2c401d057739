// The scan link between the main program's PluginScanProcess and real "Tinderbolt Scanner64"
// processes: Debian's VST 2 plug-ins, the gain fixture, modules that crash or hang the scanner,
// a stale heartbeat, and a record that a hostile scanner fills.

#include "ScanTestSupport.h"
#include "platform/ExecutableKind.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Member order matters: the record refers into the block and the process holds a pointer to it, so
// the block is built first and destroyed last.
struct PluginScanTest : ::testing::Test
{
    std::unique_ptr<SharedMemoryBlock> block = MakeRecord();
    ScanSharedRecord& record = RecordOf (*block);
    PluginScanProcess process { scanner64, block.get(), true };

    void SetUp() override
    {
        // Written before the launch so that the new scanner finds a current time; a scanner ends
        // itself once the heartbeat is too old.
        process.WriteHeartbeat();
        ASSERT_TRUE (process.Launch());
    }
};

} // namespace

TEST_F (PluginScanTest, RealFilesGiveTheirTypesAndFilesWithoutTypesGiveNone)
{
    const auto truncated = juce::File::createTempFile (".so");
    juce::MemoryBlock elf;
    ASSERT_TRUE (juce::File (dpfPlugin).loadFileAsData (elf));
    // 64 bytes are just the size of a 64-bit ELF header, so the file begins like a shared library
    // but lacks everything the header points to.
    truncated.replaceWithData (elf.getData(), 64);
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no such plugin.so");

    struct Case
    {
        juce::String path;
        int entries;
        juce::String name, fileName;
    };
    // For files without types the expected name is the file name without its extension; for the
    // gain bundle it comes from the plug-in and differs from the file name.
    const Case cases[] = {
        { dpfPlugin, 1, "MVerb-vst", "MVerb-vst.so" },
        { gainBundle.getFullPathName(), 1, "Tinderbolt Fixture Gain", gainBundle.getFileName() },
        { truncated.getFullPathName(), 0, truncated.getFileNameWithoutExtension(), truncated.getFileName() },
        { missing.getFullPathName(), 0, "no such plugin", "no such plugin.so" },
        { "/usr/lib/vst/3BandEQ-vst.so", 1, "3BandEQ-vst", "3BandEQ-vst.so" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        juce::OwnedArray<PluginInfo> entries;
        // Refreshed for each file, so that time spent on earlier files does not age the heartbeat.
        process.WriteHeartbeat();
        // A file that yields nothing still counts as scanned: the scanner did answer, and the
        // failure shows in the record's failed flag and the empty list.
        ASSERT_EQ (process.ScanFile (c.path, entries), PluginScanProcess::scanned);
        ASSERT_EQ (entries.size(), c.entries);
        EXPECT_EQ (ScanSharedRecord::ReadText (record.fileName), c.fileName);
        EXPECT_EQ (ScanSharedRecord::ReadText (record.pluginName), c.name);
        if (c.entries == 0)
        {
            EXPECT_EQ (record.failed, 1);
            EXPECT_EQ (record.typeCount, 0);
            continue;
        }
        const auto& entry = *entries[0];
        EXPECT_EQ (entry.name, c.name);
        EXPECT_EQ (entry.filename, c.fileName);
        EXPECT_FALSE (entry.quarantined);
        EXPECT_TRUE (entry.plugin_64_bit);
        EXPECT_EQ (entry.format, PluginInfo::formatVst);
        // The description came through its XML whole: it can create the plug-in again.
        EXPECT_EQ (entry.description.name, c.name);
        EXPECT_EQ (entry.description.fileOrIdentifier, entry.full_filename);
        EXPECT_TRUE (juce::File (entry.full_filename).exists());
    }
    truncated.deleteFile();
}

TEST_F (PluginScanTest, APathLongerThanItsFieldIsNotSentCut)
{
    // Cut to 511 bytes, this path would name the existing dpf plug-in.
    const auto padding = juce::String::repeatedString ("/", 511 - (int) std::strlen (dpfPlugin));
    // The padding brings the path to 511 bytes and the x makes it 512, which leaves no room for a
    // terminator in the 512-byte field. Extra leading slashes do not change which file a path
    // names, so the cut path would still open the plug-in. A 25-character path, for example, gets
    // 486 slashes.
    const auto longPath = padding + dpfPlugin + "x";
    juce::OwnedArray<PluginInfo> entries;
    EXPECT_EQ (process.ScanFile (longPath, entries), PluginScanProcess::noAnswer);
    EXPECT_TRUE (entries.isEmpty());
    // Handled still 0 and an empty path show that the request was refused before anything reached
    // the scanner.
    EXPECT_EQ (record.handled, 0);
    EXPECT_EQ (ScanSharedRecord::ReadText (record.path), "");
    EXPECT_TRUE (process.IsScannerRunning());
}

TEST_F (PluginScanTest, CopyTypeCopiesOnlyTypesTheLastScanFound)
{
    juce::OwnedArray<PluginInfo> entries;
    ASSERT_EQ (process.ScanFile (dpfPlugin, entries), PluginScanProcess::scanned);
    ASSERT_EQ (entries.size(), 1);

    // Indices from the main side are bounded by the scanner: outside the types, nothing changes.
    for (const int32_t index : { 1, -1, 2147483647, (int32_t) 0x80000000 })
    {
        SCOPED_TRACE (index);
        // The x bytes are a marker: if the scanner copied anything for a bad index, the name would
        // no longer read as 512 of them.
        std::memset (record.pluginName, 'x', sizeof (record.pluginName)); // unterminated
        // The test speaks the protocol itself here, so command and index must be in the record
        // before SendAndWait wakes the scanner.
        record.command = ScanSharedRecord::commandCopyType;
        record.index = index;
        ASSERT_TRUE (process.SendAndWait (PluginScanProcess::copyTypeTimeoutMs));
        EXPECT_EQ (ScanSharedRecord::ReadText (record.pluginName), juce::String::repeatedString ("x", 512));
    }

    // The same request with a valid index does overwrite the marker, which shows that the
    // unchanged names above came from the index check and not from a dead link.
    record.command = ScanSharedRecord::commandCopyType;
    record.index = 0;
    ASSERT_TRUE (process.SendAndWait (PluginScanProcess::copyTypeTimeoutMs));
    EXPECT_EQ (ScanSharedRecord::ReadText (record.pluginName), "MVerb-vst");
    EXPECT_TRUE (ScanSharedRecord::ReadText (record.descriptionXml).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST_F (PluginScanTest, APluginThatCrashesTheScannerEndsTheWaitAndARelaunchScansOn)
{
    juce::OwnedArray<PluginInfo> entries;
    // The difference of two unsigned counter values stays right even if the millisecond counter
    // wraps during the scan.
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_EQ (process.ScanFile (TINDERBOLT_FAULT_CRASH, entries), PluginScanProcess::noAnswer);
    // The scanner's death ends the wait, not the 20 s time-out.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (uint32_t) PluginScanProcess::scanTimeoutMs);
    EXPECT_TRUE (entries.isEmpty());
    EXPECT_FALSE (process.IsScannerRunning());

    // The file is quarantined by name and a new scanner goes on with the next file.
    ASSERT_TRUE (process.RestartScanner (TINDERBOLT_FAULT_CRASH, entries));
    ASSERT_EQ (entries.size(), 1);
    EXPECT_TRUE (entries[0]->quarantined);
    EXPECT_EQ (entries[0]->name, "FaultVst2-crash");
    EXPECT_EQ (entries[0]->full_filename, TINDERBOLT_FAULT_CRASH);
    ASSERT_EQ (process.ScanFile (dpfPlugin, entries), PluginScanProcess::scanned);
    ASSERT_EQ (entries.size(), 2);
    EXPECT_FALSE (entries[1]->quarantined);
}

TEST_F (PluginScanTest, AScannerKilledWhileHangingInAPluginEndsTheWaitAndIsReaped)
{
    // Stays -1 until ScanFile returns, which lets the test see that the scan is still waiting. It
    // is atomic because the scan thread writes it while this thread reads it.
    std::atomic<int> outcome { -1 };
    std::thread scan ([&]
    {
        juce::OwnedArray<PluginInfo> entries;
        outcome = process.ScanFile (TINDERBOLT_FAULT_HANG, entries);
    });

    // The scanner has taken the request and sits in the plug-in's entry point.
    ASSERT_TRUE (Eventually ([&] { return Handled (*block); }));
    EXPECT_EQ (outcome.load(), -1);
    process.KillScanner();
    scan.join();

    EXPECT_EQ (outcome.load(), PluginScanProcess::noAnswer);
    EXPECT_FALSE (process.IsScannerRunning());

    juce::OwnedArray<PluginInfo> entries;
    ASSERT_TRUE (process.RestartScanner (TINDERBOLT_FAULT_HANG, entries));
    EXPECT_EQ (process.ScanFile (dpfPlugin, entries), PluginScanProcess::scanned);
    // One quarantined entry from the restart and one from the scan of the working plug-in.
    EXPECT_EQ (entries.size(), 2);
}

TEST_F (PluginScanTest, AStaleHeartbeatEndsTheScannerAtItsNextTick)
{
    // 30000 ms is not yet stale: the scanner still answers after a few ticks.
    const auto now = juce::Time::getMillisecondCounter();
    // 29000 ms plus the 500 ms watched below still stays under the limit, so a scanner that exits
    // in that time has ended too early.
    record.heartbeat = now - 29000;
    record.command = ScanSharedRecord::commandPing;
    ASSERT_TRUE (process.SendAndWait (PluginScanProcess::pingTimeoutMs));
    // Eventually is expected to run out here: it watches for an exit for the whole 500 ms and must
    // not see one.
    EXPECT_FALSE (Eventually ([&] { return ! process.IsScannerRunning(); }, 500));

    // The counter is read again because time has passed since the first reading; the age now
    // starts just over the limit, and the scanner needs no request to notice it.
    record.heartbeat = juce::Time::getMillisecondCounter() - 30001;
    EXPECT_TRUE (Eventually ([&] { return ! process.IsScannerRunning(); }, 5000));
}

TEST (PluginScanLinkTest, CancellingEndsAWaitingScanAtOnceAndARestartReplacesTheHungScanner)
{
    struct Case
    {
        bool all;
        PluginScanProcess::ScanOutcome outcome;
    };
    for (const Case c : { Case { true, PluginScanProcess::cancelled }, Case { false, PluginScanProcess::skipped } })
    {
        SCOPED_TRACE (c.all ? "cancel all" : "cancel current");
        // Each case gets its own record and process, so the cancel state of the first cannot reach
        // the second.
        auto block = MakeRecord();
        PluginScanProcess process { scanner64, block.get(), true };
        process.WriteHeartbeat();
        ASSERT_TRUE (process.Launch());

        std::atomic<int> outcome { -1 };
        std::thread scan ([&]
        {
            juce::OwnedArray<PluginInfo> entries;
            outcome = process.ScanFile (TINDERBOLT_FAULT_HANG, entries);
        });
        // Cancelling only after the scanner has taken the request makes sure that a scan in
        // progress is what gets ended.
        ASSERT_TRUE (Eventually ([&] { return Handled (*block); }));
        if (c.all)
            process.CancelAll();
        else
            process.CancelCurrent();
        scan.join();
        EXPECT_EQ (outcome.load(), c.outcome);
        // Only CancelAll leaves the process marked as cancelled; skipping the current file does
        // not.
        EXPECT_EQ (process.IsCancelled(), c.all);

        // The hung scanner answers quit on its link's thread but cannot leave its plug-in: the
        // restart ends it, and the new scanner has the record to itself.
        juce::OwnedArray<PluginInfo> entries;
        ASSERT_TRUE (process.RestartScanner (TINDERBOLT_FAULT_HANG, entries));
        // Must succeed in both cases, so even a CancelAll may not outlast the restart.
        ASSERT_EQ (process.ScanFile (dpfPlugin, entries), PluginScanProcess::scanned);
        ASSERT_EQ (entries.size(), 2);
        EXPECT_EQ (entries[1]->name, "MVerb-vst");
    }
}

TEST (PluginScanLinkTest, AMissingScannerProgramOrRecordFailsTheLaunch)
{
    auto block = MakeRecord();
    PluginScanProcess missing { "/nonexistent/Tinderbolt Scanner64", block.get(), true };
    EXPECT_FALSE (missing.Launch());
    PluginScanProcess noRecord { scanner64, nullptr, true };
    EXPECT_FALSE (noRecord.Launch());
    juce::OwnedArray<PluginInfo> entries;
    // With no record there is nowhere to put a request, so the scan has to report noAnswer without
    // using the null block.
    EXPECT_EQ (noRecord.ScanFile (dpfPlugin, entries), PluginScanProcess::noAnswer);
}

TEST (PluginScanLinkTest, EventNamesCarryTheBitsAndThreeIdentifiers)
{
    for (const bool bits64 : { true, false })
    {
        const auto names = PluginScanProcess::MakeEventNames (bits64);
        const juce::String bits = bits64 ? "64" : "32";
        // The order is fixed: the first two names are for the two directions between program and
        // scanner, the third is the return event.
        const juce::StringArray heads { "Tinderbolt <- plugin scanner ", "Tinderbolt -> plugin scanner ", "Tinderbolt return " };
        juce::StringArray ids;
        for (int i = 0; i < 3; ++i)
        {
            const auto head = heads[i] + bits + " event";
            ASSERT_TRUE (names[i].startsWith (head)) << names[i];
            const auto id = names[i].fromFirstOccurrenceOf (head, false, false);
            // 32 hexadecimal digits make a 128-bit identifier written without dashes.
            EXPECT_EQ (id.length(), 32);
            EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
            ids.addIfNotAlreadyThere (id);
        }
        // Repeated identifiers are not added above, so a size of 3 means that all three differ.
        EXPECT_EQ (ids.size(), 3);
    }
}

namespace
{
// A scanner that answers every scan with what the test put into the record, however damaged.
struct HostileScanner : ProcessNotification
{
    explicit HostileScanner (ScanSharedRecord& r) : record (r) {}
    void NotificationReceived() override
    {
        if (record.command == ScanSharedRecord::commandScan)
            std::memcpy (&record.handled, &fill.handled, offsetof (ScanSharedRecord, index) + 4 - offsetof (ScanSharedRecord, handled));
        // The reply comes after the copy, because it releases the waiting side to read the record.
        // Commands other than a scan are answered too, with the record left as it is.
        SignalReply();
    }
    ScanSharedRecord& record;
    ScanSharedRecord fill {};
};
} // namespace

TEST (PluginScanLinkTest, AHostileRecordGivesBoundedEntriesOrNone)
{
    auto block = MakeRecord();
    auto& record = RecordOf (*block);
    PluginScanProcess process { "", block.get(), true };
    HostileScanner hostile (record);
    const auto names = PluginScanProcess::MakeEventNames (true);
    process.OpenEvents (names[0], names[1], names[2]);
    // The first two names are swapped between the ends, so that what one side signals is what the
    // other waits for; the return event has the same name on both. No scanner is launched in this
    // test.
    hostile.OpenEvents (names[1], names[0], names[2]);

    // The fixed seed makes each run use the same byte sequence, so a failure can be repeated.
    juce::Random random (46);
    struct Case
    {
        const char* what;
        int32_t typeCount;
        uint8_t handled;
        int expectedEntries;
        PluginScanProcess::ScanOutcome outcome;
    };
    // The count is used only if the record says handled. A negative count is taken as no types,
    // while an absurdly large one discards the whole answer.
    const Case cases[] = {
        { "not handled", 1, 0, 0, PluginScanProcess::noAnswer },
        { "negative count", -5, 1, 0, PluginScanProcess::scanned },
        { "huge count", 2147483647, 1, 0, PluginScanProcess::noAnswer },
        { "three types", 3, 1, 3, PluginScanProcess::scanned },
    };

    for (const auto& c : cases)
        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE (c.what);
            // Changed only between scans, when no request is waiting, because the notification
            // callback copies from it.
            auto& f = hostile.fill;
            // Unterminated texts of random bytes in every field the scanner writes.
            for (auto* field : { f.fileName, f.pluginName, f.path })
                for (int i = 0; i < 512; ++i)
                    field[i] = (char) random.nextInt ({ 1, 256 });
            for (auto& ch : f.descriptionXml)
                ch = (char) random.nextInt ({ 1, 256 });
            f.handled = c.handled;
            f.failed = (uint8_t) random.nextInt (256);
            f.typeCount = c.typeCount;

            juce::OwnedArray<PluginInfo> entries;
            EXPECT_EQ (process.ScanFile ("/tmp/x.so", entries), c.outcome);
            ASSERT_EQ (entries.size(), c.expectedEntries);
            for (auto* e : entries)
            {
                // Allows three UTF-8 bytes for each of the 512 bytes in the field, 1536 in all.
                EXPECT_LE (e->name.getNumBytesAsUTF8(), 512u * 3);
                // The flag byte is random, and any value other than 0 has to count as failed, not
                // just 1.
                EXPECT_EQ (e->quarantined, f.failed != 0);
            }
        }
}

TEST (PluginScanLinkTest, EachScannerListsThePluginsOfItsOwnBuild)
{
    const auto gain32 = juce::File (TINDERBOLT_FIXTURE_VST2_DIR).getChildFile ("Vst2-gain32.so").getFullPathName();
    const auto gain64 = juce::File (TINDERBOLT_FIXTURE_VST2_DIR).getChildFile ("Vst2-gain64.so").getFullPathName();
    const auto shell = juce::File (TINDERBOLT_FIXTURE_VST2_DIR).getChildFile ("Vst2-shell.so").getFullPathName();
    const juce::String scanner32 = juce::File (scanner64).getSiblingFile ("Tinderbolt Scanner32").getFullPathName();

    // The programs and plug-ins are what their names say.
    EXPECT_EQ (ReadExecutableMachine (juce::File (scanner32)), MachineCode::i386);
    EXPECT_EQ (ReadExecutableMachine (juce::File (scanner64)), MachineCode::amd64);
    EXPECT_EQ (ReadExecutableMachine (juce::File (gain32)), MachineCode::i386);
    EXPECT_EQ (ReadExecutableMachine (juce::File (gain64)), MachineCode::amd64);

    struct Case
    {
        bool bits64;
        juce::String path;
        juce::StringArray names; // none: the scanner's build cannot load the file
    };
    // A file of the other build gives an answered scan with no entries, not a lost scanner. The
    // shell file gives three entries that share one path.
    const Case cases[] = {
        { false, gain32, { "Vst2-gain32" } },
        { false, gain64, {} },
        { true, gain64, { "Vst2-gain64" } },
        { true, gain32, {} },
        { true, shell, { "Tinderbolt Shell Gain A", "Tinderbolt Shell Gain B", "Tinderbolt Shell Gain C" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + (c.bits64 ? " in the 64-bit scanner" : " in the 32-bit scanner"));
        auto block = MakeRecord();
        // The bits flag has to match the chosen program; the entries are checked against it below.
        PluginScanProcess process { c.bits64 ? scanner64 : scanner32, block.get(), c.bits64 };
        process.WriteHeartbeat();
        ASSERT_TRUE (process.Launch());
        juce::OwnedArray<PluginInfo> entries;
        ASSERT_EQ (process.ScanFile (c.path, entries), PluginScanProcess::scanned);
        juce::StringArray names;
        for (auto* entry : entries)
        {
            names.add (entry->name);
            EXPECT_EQ (entry->plugin_64_bit, c.bits64);
            EXPECT_EQ (entry->full_filename, c.path);
            EXPECT_FALSE (entry->quarantined);
        }
        // The arrays are compared in order, so the shell's plug-ins must also arrive in the order
        // listed.
        EXPECT_EQ (names, c.names);
    }
}

TEST (ScanRecordTexts, FieldsThatAreNotWellFormedUtf8ReadAsEmpty)
{
    ScanSharedRecord record;
    std::memset (&record, 0, sizeof (record));
    // The name fills its field unterminated and ends inside a character: the framework's
    // strings would step over the field's end.
    std::memset (record.pluginName, 'x', sizeof (record.pluginName));
    // 0xe2 opens a three-byte character, but the field ends right after it.
    record.pluginName[sizeof (record.pluginName) - 1] = (char) 0xe2;
    // 0xc0 0xae carries the bits of 0x2e, the dot, in two bytes where one is enough; UTF-8 forbids
    // such forms.
    std::strcpy (record.fileName, "MVerb\xc0\xaevst.so");      // an overlong dot
    // The literal is split because the a would otherwise be read as another digit of the hex
    // escape.
    std::strcpy (record.path, "/usr/lib/vst/\x80" "a.so");   // a lone continuation byte
    // Apart from the overlong slash in the name this is a complete description, so a lenient
    // reader would have returned a plug-in from it.
    std::strcpy (record.descriptionXml, "<PLUGIN name=\"a\xc0\xaf" "b\" format=\"VST\" file=\"/a.so\"/>");

    const auto entry = PluginScanProcess::ReadEntry (record, true);
    // One bad sequence empties the whole text; nothing is kept of the part before it.
    EXPECT_TRUE (entry->name.isEmpty());
    EXPECT_TRUE (entry->filename.isEmpty());
    EXPECT_TRUE (entry->full_filename.isEmpty());
    EXPECT_TRUE (entry->description.name.isEmpty());

    // The same fields well-formed are read.
    record.pluginName[sizeof (record.pluginName) - 1] = 'x';
    std::strcpy (record.fileName, "MVerb\xc3\xa9.so");
    const auto good = PluginScanProcess::ReadEntry (record, true);
    // All 512 bytes are text with no terminator, so the read has to stop at the field's size.
    EXPECT_EQ (good->name, juce::String::repeatedString ("x", 512));
    // The pointer type tells the string class that the bytes are UTF-8; 0xc3 0xa9 is the single
    // character U+00E9.
    EXPECT_EQ (good->filename, juce::String (juce::CharPointer_UTF8 ("MVerb\xc3\xa9.so")));
}
