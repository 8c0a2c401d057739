/*
 * Posts messages from worker threads and from the test's own thread to a recording
 * juce::MessageListener, then pumps the message loop and compares what was recorded. Delivery is
 * asynchronous, so a test posts first, pumps until the expected count is there and only then looks
 * at the entries. The last test goes through the main window target, shared state that it sets and
 * clears again while its listener is still alive.
 */
#include "app/CustomMessage.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
struct Receiver : juce::MessageListener
{
    void handleMessage (const juce::Message& m) override
    {
        // The cast tells a CustomMessage from another juce::Message, which is only counted, so a
        // test can wait for a plain message too.
        if (auto* c = dynamic_cast<const CustomMessage*> (&m))
            received.push_back ({ c->id, c->value, c->text, c->object });
        else
            ++foreign;
    }

    struct Entry { int id, value; juce::String text; void* object; };
    std::vector<Entry> received;
    int foreign = 0;
};
} // namespace

TEST (CustomMessage, PostsFromManyThreadsArriveInOrderOnTheMessageThread)
{
    Receiver receiver;
    constexpr int threads = 4, perThread = 200;

    juce::OwnedArray<juce::Thread> senders;
    struct Sender : juce::Thread
    {
        Sender (Receiver& r, int i) : Thread ("sender"), receiver (r), index (i) {}
        void run() override
        {
            for (int n = 0; n < perThread; ++n)
                PostCustomMessage (&receiver, 1000 + index, n, "t" + juce::String (index));
        }
        Receiver& receiver;
        int index;
    };

    for (int i = 0; i < threads; ++i)
        senders.add (new Sender (receiver, i))->startThread();
    // Nothing pumps while the senders are joined, so their 800 messages wait in the queue until
    // the loop below runs.
    for (auto* s : senders)
        ASSERT_TRUE (s->waitForThreadToExit (10000));

    ASSERT_TRUE (PumpMessagesUntil ([&] { return receiver.received.size() == threads * perThread; }, 10000));

    // Holds the value due next for each id. Ids 1000 to 1003 each count from 0 to 199, so a
    // repeated or swapped message breaks the comparison, while messages of different senders may
    // interleave.
    std::map<int, int> next;
    for (auto& e : receiver.received)
    {
        EXPECT_EQ (e.value, next[e.id]++) << "messages of one sender arrive in posting order, each once";
        EXPECT_EQ (e.text, "t" + juce::String (e.id - 1000));
        EXPECT_EQ (e.object, nullptr);
    }
}

TEST (CustomMessage, NullListenerObjectMessagesAndForeignMessages)
{
    PostCustomMessage (nullptr, 1, 2, "x");  // nothing happens
    PostObjectMessage (nullptr, 23, nullptr);

    Receiver receiver;
    int payload = 0;
    PostObjectMessage (&receiver, 23, &payload);
    // postMessage takes ownership of the raw pointer.
    receiver.postMessage (new juce::Message());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return receiver.received.size() == 1 && receiver.foreign == 1; }, 5000));
    EXPECT_EQ (receiver.received[0].id, 23);
    EXPECT_EQ (receiver.received[0].value, 0);
    EXPECT_EQ (receiver.received[0].text, "");
    EXPECT_EQ (receiver.received[0].object, &payload);
}

TEST (CustomMessage, AListenerDeletedBeforeDeliveryGetsNothing)
{
    auto receiver = std::make_unique<Receiver>();
    for (int i = 0; i < 10; ++i)
        PostCustomMessage (receiver.get(), 5, i, "gone");
    // The listener dies with its ten messages still undelivered.
    receiver.reset();

    // This message is posted after the ten, so its arrival shows that the queue has been worked
    // past them.
    Receiver survivor;
    PostCustomMessage (&survivor, 6, 0, {});
    EXPECT_TRUE (PumpMessagesUntil ([&] { return survivor.received.size() == 1; }, 5000));
}

TEST (CustomMessage, MainWindowTargetReceivesWhileRegistered)
{
    Receiver window;
    PostMainWindowMessage (52, 0, "before");   // no window yet: dropped
    SetMainWindowMessageTarget (&window);
    EXPECT_TRUE (HasMainWindowMessageTarget());
    PostMainWindowMessage (52, 0, "during");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return window.received.size() == 1; }, 5000));
    EXPECT_EQ (window.received[0].text, "during");

    SetMainWindowMessageTarget (nullptr);
    PostMainWindowMessage (52, 0, "after");
    // A dropped message gives nothing to wait for, so the loop runs for a fixed 50 ms before the
    // count is compared.
    PumpMessagesFor (50);
    EXPECT_EQ (window.received.size(), 1u);
}
