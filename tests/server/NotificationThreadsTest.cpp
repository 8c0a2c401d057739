// Notifications queued off the message thread while it is busy: they must not allocate, since
// the block thread queues them too, and they must still arrive (ThreadSanitizer run: ctest -L tsan).

#include "tests/common/AllocationCounter.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

TEST (NotificationThreads, QueuedOffTheMessageThreadWhileItIsBusyWithoutAllocating)
{
    ServerHarness harness;
    auto waitForCount = [&harness] (int count)
    {
        for (int i = 0; i < 10000 && harness.GetView().GetCount() < count; ++i)
            juce::Thread::sleep (1);
        return harness.GetView().GetCount() >= count;
    };

    // A post into the framework's queue grows it when it is full, which happens while the
    // message thread does not drain it. Each round fills the queue with one more waiting
    // message before the records are queued, so some round finds it at the point of growing.
    constexpr int rounds = 24, perRound = 50;
    int allocations = 0;
    juce::WaitableEvent held, release;
    for (int round = 0; round < rounds; ++round)
    {
        held.reset();
        release.reset();
        juce::MessageManager::callAsync ([&] { held.signal(); release.wait (20000); });
        ASSERT_TRUE (held.wait (10000));
        for (int i = 0; i < round; ++i)
            juce::MessageManager::callAsync ([] {});

        {
            // This thread is neither the message thread nor marked as the audio thread, as the
            // song's block step in a test is not.
            const ScopedAllocationCounter counter;
            for (int i = 0; i < perRound; ++i)
                NotifyGui (DT_TRACK, DF_MUTE, ServerValue::FromInt (round), ServerValue::FromInt (i));
            allocations += counter.GetTotal();
        }
        release.signal();

        ASSERT_TRUE (waitForCount (perRound)) << "round " << round << ": delivered without being asked";
        const auto received = harness.GetView().Take();
        ASSERT_EQ (received.size(), perRound);
        EXPECT_EQ (received[0], "DT_TRACK DF_MUTE int:" + juce::String (round) + " int:0 -");
        EXPECT_EQ (received[perRound - 1], "DT_TRACK DF_MUTE int:" + juce::String (round) + " int:" + juce::String (perRound - 1) + " -");
    }
    EXPECT_EQ (allocations, 0) << "over " << rounds * perRound << " records queued while the message thread was busy";
    EXPECT_EQ (harness.GetServer().GetGuiBroadcaster().GetDroppedCount(), 0);
}
