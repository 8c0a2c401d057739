/*
 * Checks the link between the program and its watcher from both ends. One test starts the real
 * watcher, which writes a line to a trace file for each command it takes, and reads that file
 * back. The other tests pass no program file, open the shared record by its block name and look at
 * its fields directly, with a second thread holding the lock in the watcher's place. WatcherRun
 * supplies the block name and sets the environment that the child inherits, so it has to exist
 * before the connection.
 */
#include "AppTestFixture.h"

#include "app/ProgressWatcherConnection.h"

#include <thread>

namespace
{
// A random block name for each run keeps the record apart from those of other runs on the same
// machine.
struct WatcherRun
{
    WatcherRun()
    {
        ::setenv ("TINDERBOLT_WATCHER_BLOCK", blockName.toRawUTF8(), 1);
        ::setenv ("TINDERBOLT_WATCHER_TRACE", output.getFullPathName().toRawUTF8(), 1);
    }

    ~WatcherRun()
    {
        ::unsetenv ("TINDERBOLT_WATCHER_BLOCK");
        ::unsetenv ("TINDERBOLT_WATCHER_TRACE");
    }

    juce::StringArray Lines() const
    {
        juce::StringArray lines;
        output.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    bool WaitForLines (int n) const
    {
        // Messages are pumped during the wait, so timers and other message-thread work go on. The
        // count is a minimum, and the wait ends after 10 seconds.
        return PumpMessagesUntil ([&] { return Lines().size() >= n; }, 10000);
    }

    static juce::File Program()
    {
        return GetBinaryDirectory().getChildFile ("bin/Tinderbolt Watcher");
    }

    TempFolder temp;
    juce::String blockName = "tb watcher test " + juce::Uuid().toString();
    // Built from temp, so it must stay declared after it.
    juce::File output = temp / "watcher.txt";
};
} // namespace

using WatcherLink = LibraryFixture;

TEST_F (WatcherLink, CommandsReachTheWatcherWithStepsBoundsAndText)
{
    WatcherRun run;
    auto link = std::make_unique<ProgressWatcherConnection> (run.blockName, WatcherRun::Program());
    ASSERT_TRUE (link->IsActive());
    ASSERT_TRUE (run.WaitForLines (1)) << "the watcher starts and opens the record";

    const auto longText = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 300); // 600 bytes of UTF-8
    // The record holds one message at a time, so the test waits for the watcher's line after each
    // send. Otherwise the next send could overwrite a message not yet read.
    link->SendProgress (1, 0, "Loading");
    ASSERT_TRUE (run.WaitForLines (2));
    link->SendProgress (2, 2, "one");
    ASSERT_TRUE (run.WaitForLines (3));
    link->SendProgress (2, 2, longText);
    ASSERT_TRUE (run.WaitForLines (4));

    SetMainWindowStateQuery ([] { return MainWindowState { true, false, false, { 40, 30, 800, 600 } }; });
    link->SendProgress (4, 0, "");
    ASSERT_TRUE (run.WaitForLines (5));
    // The query is held outside the link, so it is cleared here and not left for later code.
    SetMainWindowStateQuery ({});

    link.reset(); // sends the quit command
    // Seven lines in all: ready, the four sends, the quit command and the exit.
    ASSERT_TRUE (run.WaitForLines (7));

    const auto lines = run.Lines();
    EXPECT_EQ (lines[0], "ready");
    // Without a main window the watcher gets the user area's size and the flag 0.
    EXPECT_EQ (lines[1], "1 0 0 0 0 0 1920 1040 1.00|Loading");
    // The third number counts the steps: the first command 2 gives 1, the next gives 2, and
    // command 4 reports 0.
    EXPECT_EQ (lines[2], "2 2 1 0 0 0 1920 1040 1.00|one");
    const auto cut = lines[3].fromFirstOccurrenceOf ("|", false, false);
    EXPECT_TRUE (lines[3].startsWith ("2 2 2 "));
    EXPECT_EQ (cut, juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 255))
        << "cut to 510 bytes: the 256th character would not fit with the NUL";
    EXPECT_EQ (lines[4], "4 0 0 1 40 30 800 600 1.00|");
    EXPECT_TRUE (lines[5].startsWith ("8 0 "));
    EXPECT_EQ (lines[6], "exit quit");
}

TEST_F (WatcherLink, RecordNamesAndHeartbeat)
{
    WatcherRun run;
    ProgressWatcherConnection link (run.blockName, juce::File()); // no program to start
    auto opened = SharedMemoryBlock::Open (run.blockName.toStdString());
    ASSERT_NE (opened, nullptr);
    auto& record = *static_cast<ProgressWatcherRecord*> (opened->GetData());

    const juce::String incoming (record.incomingEventName), request (record.requestEventName), reply (record.returnEventName);
    EXPECT_TRUE (incoming.startsWith ("Tinderbolt <- progress watcher event"));
    EXPECT_TRUE (request.startsWith ("Tinderbolt -> progress watcher event"));
    EXPECT_TRUE (reply.startsWith ("Tinderbolt progress watcher return event"));
    EXPECT_EQ (incoming.length(), juce::String ("Tinderbolt <- progress watcher event").length() + 32);

    const auto first = record.heartbeat;
    EXPECT_NE (first, 0u);
    // Three seconds leave room for more than one refresh, so a slightly late timer does not fail
    // the test.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return record.heartbeat != first; }, 3000)) << "refreshed every 1000 ms";
    EXPECT_FALSE (link.GetStatus());
}

TEST_F (WatcherLink, ABusyRecordDropsTheMessage)
{
    WatcherRun run;
    ProgressWatcherConnection link (run.blockName, juce::File());
    auto opened = SharedMemoryBlock::Open (run.blockName.toStdString());
    auto& record = *static_cast<ProgressWatcherRecord*> (opened->GetData());

    link.SendProgress (3, 7, "first");
    EXPECT_EQ (record.argument, 7);

    // Another thread holds the record's lock, as the watcher would.
    std::atomic<bool> held { false }, release { false };
    auto holder = std::thread ([&] { record.lock.Lock(); held = true; while (! release) juce::Thread::sleep (1); record.lock.Unlock(); });
    // The send must find the lock already taken, so it waits until the thread reports that it
    // holds it.
    while (! held)
        juce::Thread::sleep (1);
    // The lock is released after this call returns, so a send that waited for it without limit
    // would hang here.
    link.SendProgress (3, 9, "dropped");
    release = true;
    holder.join();

    EXPECT_EQ (record.argument, 7);
    EXPECT_STREQ (record.text, "first");
}

TEST_F (WatcherLink, TheQuitWaitsABoundedTimeForABusyRecord)
{
    WatcherRun run;
    ProgressWatcherConnection link (run.blockName, juce::File());
    auto opened = SharedMemoryBlock::Open (run.blockName.toStdString());
    auto& record = *static_cast<ProgressWatcherRecord*> (opened->GetData());

    // Held briefly, as the watcher's copy holds it: the quit still gets through.
    std::atomic<bool> held { false };
    auto holder = std::thread ([&] { record.lock.Lock(); held = true; juce::Thread::sleep (20); record.lock.Unlock(); });
    while (! held)
        juce::Thread::sleep (1);
    link.SendProgress (8, 0, "");
    holder.join();
    EXPECT_EQ (record.command, 8);

    // Held for good (a watcher that hangs): the quit gives up instead of hanging the program.
    record.command = 0;
    // The command was set back to 0 first, so an 8 left by the quit above cannot be mistaken for a
    // new one.
    std::atomic<bool> release { false };
    held = false;
    auto stuck = std::thread ([&] { record.lock.Lock(); held = true; while (! release) juce::Thread::sleep (1); record.lock.Unlock(); });
    while (! held)
        juce::Thread::sleep (1);
    link.SendProgress (8, 0, "");
    release = true;
    stuck.join();
    EXPECT_EQ (record.command, 0);
}
