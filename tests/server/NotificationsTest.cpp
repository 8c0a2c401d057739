/*
 * Follows notifications from NotifyGui, called on several threads, through a bounded queue to the
 * views, which hear them on the message thread. The first test drives a bare queue; the others use
 * a harness whose view keeps each record as text for comparison. The test body runs off the
 * message thread, so views are added, removed and destroyed through RunOnMessageThread. Where a
 * test needs the queue to stay undrained, it parks the message thread in a callback until an event
 * releases it.
 */
#include "platform/Threading.h"
#include "server/NotificationQueue.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class Notifications : public ::testing::Test
{
protected:
    // Polls the view each millisecond and asks for no delivery, so a true result also shows that
    // the records arrive by themselves. More than the wanted count is accepted; a timeout gives
    // false.
    bool WaitForCount (int count, int timeoutMs = 10000) const
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (harness.GetView().GetCount() < count)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::Thread::sleep (1);
        }
        return true;
    }

    ServerHarness harness;
};

/** A view that counts into a number that outlives it. */
struct CountingView : GuiCallback
{
    // The tests never register this view by hand, yet expect it to be called: constructing one is
    // enough to enter it in the list. The counter is atomic because the message thread raises it
    // and the test thread reads it.
    explicit CountingView (std::atomic<int>& c) : count (c) {}
    void UpdateGui (const ServerNotification&) override { ++count; }
    std::atomic<int>& count;
};
}

TEST (NotificationQueue, KeepsOrderRefusesWhenFullAndClears)
{
    NotificationQueue queue (3); // rounded up to 4
    EXPECT_EQ (queue.GetCapacity(), 4);

    // Four records fill the queue, so the fifth has to be refused.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (queue.Push (DT_SONG, DF_PLAY, ServerValue::FromInt (i), {}, {}));
    EXPECT_FALSE (queue.Push (DT_SONG, DF_PLAY, ServerValue::FromInt (4), {}, {})) << "full: refused, not blocked";

    ServerNotification record;
    ASSERT_TRUE (queue.Pop (record));
    EXPECT_EQ (record.a1.GetInt(), 0);
    // Taking out record 0 freed one place. The new record fits there but still has to come out
    // after 1, 2 and 3.
    EXPECT_TRUE (queue.Push (DT_SONG, DF_STOP, ServerValue::FromString ("late"), {}, {}));

    for (int expected : { 1, 2, 3 })
    {
        ASSERT_TRUE (queue.Pop (record));
        EXPECT_EQ (record.a1.GetInt(), expected);
    }
    ASSERT_TRUE (queue.Pop (record));
    EXPECT_EQ (record.a1.GetString(), "late");
    EXPECT_FALSE (queue.Pop (record));

    queue.Push (DT_SONG, DF_PLAY, {}, {}, {});
    queue.Clear();
    EXPECT_FALSE (queue.Pop (record));
}

TEST_F (Notifications, ArriveInTheOrderTheyWereQueuedAcrossThreads)
{
    // Each worker is joined before the next record is queued, which fixes the order that the text
    // below expects.
    std::thread ([] { NotifyGui (DT_SONG, DF_PLAY, ServerValue::FromString ("first worker")); }).join();
    harness.RunOnMessageThread ([] { NotifyGui (DT_SONG, DF_STOP, ServerValue::FromString ("message thread")); });
    std::thread ([] { NotifyGui (DT_SONG, DF_PAUSE, ServerValue::FromString ("second worker")); }).join();

    ASSERT_TRUE (WaitForCount (3)) << "delivered without being asked";
    EXPECT_EQ (harness.GetView().Take().joinIntoString (" | "),
               "DT_SONG DF_PLAY str:first worker - - | DT_SONG DF_STOP str:message thread - - | DT_SONG DF_PAUSE str:second worker - -");

    // Two workers racing: each one's records stay in its own order, none is lost.
    constexpr int perThread = 2000;
    auto burst = [] (const char* name)
    {
        for (int i = 0; i < perThread; ++i)
            NotifyGui (DT_TRACK, DF_MUTE, ServerValue::FromString (name), ServerValue::FromInt (i));
    };
    std::thread a (burst, "a"), b (burst, "b");
    a.join();
    b.join();

    // One lost record would leave the count below 4000 and let this wait run out.
    ASSERT_TRUE (WaitForCount (2 * perThread));
    // The next number expected from each worker. After a's 0 and 1, next[0] is 2, however many of
    // b's records came in between.
    int next[2] = { 0, 0 };
    for (auto& text : harness.GetView().Take())
    {
        const int who = text.contains ("str:a") ? 0 : 1;
        EXPECT_EQ (text.fromFirstOccurrenceOf ("int:", false, false).getIntValue(), next[who]) << text;
        ++next[who];
    }
    EXPECT_EQ (next[0], perThread);
    EXPECT_EQ (next[1], perThread);
}

TEST_F (Notifications, RegistrationRules)
{
    auto& broadcaster = harness.GetServer().GetGuiBroadcaster();
    std::atomic<int> gone { 0 };

    harness.RunOnMessageThread ([&]
    {
        const int before = broadcaster.GetNumCallbacks();
        RegisterGuiCallback (&harness.GetView());
        EXPECT_EQ (broadcaster.GetNumCallbacks(), before) << "registering twice leaves one entry";

        // Constructed and destroyed before the queue drains: hears nothing.
        auto shortLived = std::make_unique<CountingView> (gone);
        // The record is queued while the view exists, but the message thread is still inside this
        // lambda, so delivery only starts after the view is gone.
        NotifyGui (DT_SONG, DF_PLAY);
        shortLived.reset();
    });
    // One record queued, one text received: the second registration does not make the view hear it
    // twice.
    EXPECT_EQ (harness.TakeNotifications().size(), 1);
    EXPECT_EQ (gone.load(), 0);

    harness.RunOnMessageThread ([&] { UnregisterGuiCallback (&harness.GetView()); });
    EXPECT_FALSE (broadcaster.HasCallback (&harness.GetView()));
    NotifyGui (DT_SONG, DF_PLAY);
    EXPECT_EQ (harness.TakeNotifications().size(), 0) << "one unregistration removed it";
    // Puts the harness's view back in the list, as the test found it.
    harness.RunOnMessageThread ([&] { RegisterGuiCallback (&harness.GetView()); });
}

TEST_F (Notifications, SuspendedAndEmptyRecordsReachNoView)
{
    SetGuiNotificationsSuspended (true);
    NotifyGui (DT_SONG, DF_PLAY);
    // The join comes before the suspension ends, so this record too is queued while suspended.
    std::thread ([] { NotifyGui (DT_SONG, DF_STOP); }).join();
    SetGuiNotificationsSuspended (false);
    EXPECT_EQ (harness.TakeNotifications().size(), 0) << "dropped, not deferred";

    // With both ids 0 the record is dropped, whatever its arguments; one id that is not 0 is
    // enough for delivery.
    NotifyGui (0, 0, ServerValue::FromInt (1));
    NotifyGui (DT_SONG, 0);
    NotifyGui (0, DF_PLAY);
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "DT_SONG 0 - - - | 0 DF_PLAY - - -");

    NotifyGui (DT_SONG, DF_PLAY);
    ClearGuiNotifications();
    EXPECT_EQ (harness.TakeNotifications().size(), 0) << "cleared undelivered";
}

TEST_F (Notifications, RemovalIsDeliveredAtOnceOnlyOnTheMessageThread)
{
    auto& server = harness.GetServer();

    harness.RunOnMessageThread ([&]
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        server.NotifyProcessorRemovalNow (ServerValue::FromString ("slot"), {}, {});
        // The view is read inside the same lambda, before the message thread could get round to a
        // queued record.
        EXPECT_EQ (harness.GetView().Take().joinIntoString (" | "), "DT_STREAM_PROCESSOR DF_REMOVE str:slot - -")
            << "delivered before returning";
    });

    // The message thread is held busy meanwhile, so a count above 0 can only come from the worker.
    juce::WaitableEvent messageThreadBusy, release;
    juce::MessageManager::callAsync ([&] { messageThreadBusy.signal(); release.wait (10000); });
    // Goes on only when the message thread is really inside the callback; before that it could
    // still deliver.
    ASSERT_TRUE (messageThreadBusy.wait (10000));
    std::thread ([&]
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        server.NotifyProcessorRemovalNow (ServerValue::FromString ("from a worker"), {}, {});
        EXPECT_EQ (harness.GetView().GetCount(), 0) << "a worker never touches the views";
    }).join();
    release.signal();
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "DT_STREAM_PROCESSOR DF_REMOVE str:from a worker - -");

    // Suspension also holds for the path that delivers at once.
    SetGuiNotificationsSuspended (true);
    harness.RunOnMessageThread ([&] { server.NotifyProcessorRemovalNow ({}, {}, {}); });
    SetGuiNotificationsSuspended (false);
    EXPECT_EQ (harness.TakeNotifications().size(), 0);
}

TEST_F (Notifications, ViewsThatChangeTheListDuringAPass)
{
    // The counters are declared before the views that refer to them, so they are destroyed after
    // them.
    std::atomic<int> laterCount { 0 }, addedCount { 0 };
    std::unique_ptr<CountingView> later, added;

    harness.RunOnMessageThread ([&]
    {
        // Created after the harness's view was registered, so it stands behind that view in the
        // list.
        later = std::make_unique<CountingView> (laterCount);
        harness.GetView().onUpdate = [&] (const ServerNotification& n)
        {
            if (n.function == DF_REMOVE)
                later.reset(); // destroys a view further down the list
            if (n.function == DF_ADD && added == nullptr)
                added = std::make_unique<CountingView> (addedCount);
            CallServerDirect (DT_GLOBAL, DF_SHOW_SET_LIST); // views may call the server
        };
    });

    NotifyGui (DT_TRACK, DF_REMOVE);
    harness.TakeNotifications();
    EXPECT_EQ (laterCount.load(), 0) << "destroyed by an earlier view: skipped";

    NotifyGui (DT_TRACK, DF_ADD);
    // The first record creates the view in the middle of its pass and this one reaches it, which
    // makes 1 and not 2.
    NotifyGui (DT_TRACK, DF_NAME);
    harness.TakeNotifications();
    EXPECT_EQ (addedCount.load(), 1) << "added during a pass: hears from the next record on";

    harness.RunOnMessageThread ([&]
    {
        // The callback refers to locals of this test, so it has to go before they do.
        harness.GetView().onUpdate = nullptr;
        added.reset();
    });
}

TEST_F (Notifications, AFullQueueDropsAndCountsWithoutBlocking)
{
    auto& broadcaster = harness.GetServer().GetGuiBroadcaster();
    juce::WaitableEvent release, held;

    // Hold the message thread so that nothing drains while the ring fills.
    juce::MessageManager::callAsync ([&] { held.signal(); release.wait (20000); });
    ASSERT_TRUE (held.wait (10000));

    std::thread ([&]
    {
        // Marks the worker as the audio thread, whose records wait for the poll.
        const ScopedAudioThreadMarker audioThread;
        for (int i = 0; i < GuiCallbackBroadcaster::kQueueCapacity + 5; ++i)
            NotifyGui (DT_SONG, DF_PLAY, ServerValue::FromInt (i));
    }).join();
    release.signal();

    EXPECT_EQ (broadcaster.GetDroppedCount(), 5);
    ASSERT_TRUE (WaitForCount (GuiCallbackBroadcaster::kQueueCapacity)) << "the audio thread's records are picked up by the poll";
    const auto received = harness.GetView().Take();
    EXPECT_EQ (received.size(), GuiCallbackBroadcaster::kQueueCapacity);
    // The last record to arrive has the number capacity - 1: the five newest were refused and no
    // waiting record was overwritten.
    EXPECT_EQ (received[received.size() - 1], "DT_SONG DF_PLAY int:" + juce::String (GuiCallbackBroadcaster::kQueueCapacity - 1) + " - -");
}
