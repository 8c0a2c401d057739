/*
 * Checks named events and shared memory within one process, between threads and between processes.
 * Each test makes its objects under a fresh unique name, and a second handle opened by that name
 * stands for another user of the same object. The last test joins both parts: a child process adds
 * to a counter in the shared block, and two events pass the turn back and forth so that the two
 * sides do not touch it at once.
 */
#include "platform/NamedEvent.h"
#include "platform/SharedMemoryBlock.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// The names are visible to the whole system, so the UUID keeps parallel runs and leftovers of a
// crashed run from meeting each other.
std::string uniqueName (const char* what)
{
    return std::string ("Tinderbolt test ") + what + " " + juce::Uuid().toString().toStdString();
}
} // namespace

TEST (NamedEvent, AutoResetsAfterOneSuccessfulWait)
{
    NamedEvent event (uniqueName ("event"), NamedEvent::Mode::create);
    ASSERT_TRUE (event.IsValid());

    // A timeout of 0 only polls. A new event starts unsignalled, and a successful wait uses up the
    // signal.
    EXPECT_FALSE (event.Wait (0));
    event.Signal();
    EXPECT_TRUE (event.Wait (0));
    EXPECT_FALSE (event.Wait (0));

    event.Signal();
    // Reset discards a signal that nobody has waited for yet.
    event.Reset();
    EXPECT_FALSE (event.Wait (10));
}

TEST (NamedEvent, WaitTimesOutAndWakesOnASignalFromAnotherThread)
{
    const auto name = uniqueName ("event");
    NamedEvent event (name, NamedEvent::Mode::create);
    NamedEvent opened (name, NamedEvent::Mode::open);
    ASSERT_TRUE (opened.IsValid());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (event.Wait (50));
    // The 5 ms of slack allow for a wait that ends slightly early by this clock.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 45.0);

    // Signals through the second handle while the test waits on the first, which shows that both
    // reach one event. The 20 ms sleep gives the wait time to begin.
    struct Signaller : juce::Thread
    {
        explicit Signaller (NamedEvent& e) : Thread ("signaller"), target (e) {}
        void run() override { sleep (20); target.Signal(); }
        NamedEvent& target;
    } signaller (opened);

    signaller.startThread();
    EXPECT_TRUE (event.Wait (5000));
    signaller.stopThread (5000);
}

TEST (NamedEvent, OpeningAMissingNameFailsCleanly)
{
    NamedEvent missing (uniqueName ("missing"), NamedEvent::Mode::open);
    EXPECT_FALSE (missing.IsValid());
    EXPECT_FALSE (missing.Wait (0));
    missing.Signal(); // no effect, no crash
}

TEST (NamedEvent, NameIsRemovedWithItsCreator)
{
    const auto name = uniqueName ("gone");
    {
        NamedEvent event (name, NamedEvent::Mode::create);
        ASSERT_TRUE (event.IsValid());
    }
    // The creator's scope has ended, so the name must be gone and opening it must fail.
    NamedEvent reopened (name, NamedEvent::Mode::open);
    EXPECT_FALSE (reopened.IsValid());
}

TEST (SharedMemoryBlock, IsZeroFilledOwnerOnlyAndSharedBetweenMappings)
{
    const auto name = uniqueName ("block");
    auto block = SharedMemoryBlock::Create (name, 2112);
    ASSERT_NE (block, nullptr);
    // The block may be larger than asked for, for instance when rounded up to whole pages.
    ASSERT_GE (block->GetSize(), 2112u);

    auto* bytes = static_cast<unsigned char*> (block->GetData());
    for (size_t i = 0; i < 2112; ++i)
        ASSERT_EQ (bytes[i], 0) << i;

    struct stat info {};
    // The block's file shares its ending with the event's system name; substr (6) drops the first
    // six characters of that name before the block's own prefix is put in front.
    const auto path = "/dev/shm/tb_mem_" + NamedEvent::ToSystemName (name).substr (6);
    ASSERT_EQ (::stat (path.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    auto other = SharedMemoryBlock::Open (name);
    ASSERT_NE (other, nullptr);
    bytes[100] = 42;
    EXPECT_EQ (static_cast<unsigned char*> (other->GetData())[100], 42);

    EXPECT_EQ (SharedMemoryBlock::Open (uniqueName ("absent")), nullptr);
}

TEST (NamedEvent, ExchangesRequestsWithAChildProcess)
{
    const auto blockName = uniqueName ("ipc block");
    const auto requestName = uniqueName ("-> child event");
    const auto replyName = uniqueName ("<- child event");

    // All three objects must exist before the child starts, because it only opens them and exits
    // with 3 if one is missing.
    auto block = SharedMemoryBlock::Create (blockName, 64);
    NamedEvent request (requestName, NamedEvent::Mode::create);
    NamedEvent reply (replyName, NamedEvent::Mode::create);
    ASSERT_TRUE (block != nullptr && request.IsValid() && reply.IsValid());

    const auto child = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("tb_ipc_child");
    ASSERT_TRUE (child.existsAsFile());

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { child.getFullPathName(), blockName, requestName, replyName }));

    // Volatile, because another process changes the value and each round has to read it from
    // memory again.
    auto* counter = static_cast<volatile int*> (block->GetData());
    // The block starts at zero, so round i must read i. The child leaves its loop once the counter
    // is 100; fewer rounds would leave it waiting until it timed out with exit code 4.
    for (int i = 1; i <= 100; ++i)
    {
        request.Signal();
        ASSERT_TRUE (reply.Wait (5000)) << "round " << i;
        ASSERT_EQ (*counter, i);
    }

    ASSERT_TRUE (process.waitForProcessToFinish (5000));
    EXPECT_EQ (process.getExitCode(), 0u);
}
