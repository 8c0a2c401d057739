/*
 * Checks the request and reply link between two processes, with child programs of both builds or a
 * second object in this process as the far side. SendAndWait() signals the request event and
 * returns true once the far side signals the reply; a timeout, a cancel or the link's destruction
 * gives false. The two ends share three event names, with incoming and request swapped between
 * them. The link opens its events first, then the child is started and given time to open the same
 * names.
 */
#include "plugins/ProcessNotification.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Named as this process sees them; the far side takes request as its incoming event.
struct LinkNames
{
    juce::String incoming, request, reply;
};

// Each call makes new ids, so both ends must be given the same LinkNames; a second call would name
// three unrelated events.
LinkNames scannerNames (const char* bits)
{
    const juce::String app ("Tinderbolt");
    return { app + " <- plugin scanner " + bits + " event" + ProcessNotification::MakeEventId(),
             app + " -> plugin scanner " + bits + " event" + ProcessNotification::MakeEventId(),
             app + " return " + bits + " event" + ProcessNotification::MakeEventId() };
}

// Runs a helper program that lies beside the test executable. A failed start shows only in
// started, so tests check it before they wait.
struct ChildProcess
{
    ChildProcess (const LinkNames& n, const char* mode, const char* program = "tb_link_child")
    {
        // The 0 passed to start() leaves the child's output uncaptured, so there is no pipe to be
        // read.
        auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (program);
        // The child's incoming event is our request event, and the other way round.
        started = process.start (juce::StringArray { exe.getFullPathName(), n.request, n.incoming, n.reply, mode }, 0);
    }

    // Also ends a child that would never answer, and runs when a failed ASSERT leaves the test
    // early.
    ~ChildProcess() { process.kill(); }

    juce::ChildProcess process;
    bool started = false;
};

// Gives the child time to open the names before the first request.
void letChildStart() { juce::Thread::sleep (300); }
} // namespace

TEST (ProcessNotification, EventIdsAndScannerNames)
{
    const auto names = scannerNames ("64");
    const juce::String ids[] = { names.incoming.fromLastOccurrenceOf ("event", false, false),
                                 names.request.fromLastOccurrenceOf ("event", false, false),
                                 names.reply.fromLastOccurrenceOf ("event", false, false) };
    for (auto& id : ids)
    {
        EXPECT_EQ (id.length(), 32);
        EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    }
    EXPECT_NE (ids[0], ids[1]);
    EXPECT_NE (ids[1], ids[2]);
    EXPECT_TRUE (names.incoming.startsWith ("Tinderbolt <- plugin scanner 64 event"));
}

// Without open events there is nothing to wait for: false has to come within 100 ms, not after the
// 3000 asked for.
TEST (ProcessNotification, NeverOpenedReturnsAtOnce)
{
    ProcessNotification link;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (link.SendAndWait (3000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 100.0);
}

// The link between this 64-bit process and a child of each build.
const std::pair<const char*, const char*> children[] = { { "tb_link_child", "64" }, { "tb_link_child32", "32" } };

TEST (ProcessNotification, RequestAndReplyWithAChildProcess)
{
    for (const auto& [program, bits] : children)
    {
        SCOPED_TRACE (program);
        const auto names = scannerNames (bits);
        ProcessNotification link;
        link.OpenEvents (names.incoming, names.request, names.reply);
        ChildProcess child (names, "reply", program);
        ASSERT_TRUE (child.started);
        letChildStart();

        // One link serves all 50 rounds, so a signal left over from one would upset the next.
        // ASSERT stops at the first failure; otherwise a dead child could cost 50 waits of 5 s.
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE (link.SendAndWait (5000)) << i;
    }
}

TEST (ProcessNotification, ASilentChildTimesOut)
{
    for (const auto& [program, bits] : children)
    {
        SCOPED_TRACE (program);
        const auto names = scannerNames (bits);
        ProcessNotification link;
        link.OpenEvents (names.incoming, names.request, names.reply);
        ChildProcess child (names, "never", program);
        ASSERT_TRUE (child.started);
        letChildStart();

        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (link.SendAndWait (300));
        // 10 ms below the timeout, to allow for timer rounding.
        EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 290.0);
    }
}

TEST (ProcessNotification, AReplySentTwiceDoesNotAnswerTheNextRequest)
{
    {
        const auto names = scannerNames ("64");
        ProcessNotification link;
        link.OpenEvents (names.incoming, names.request, names.reply);

        // The far side in this process: it answers twice, then goes silent.
        struct Far : ProcessNotification
        {
            void NotificationReceived() override
            {
                // The first reply ends the wait and the second stays behind as a stale signal.
                // Later requests are counted but not answered.
                if (++count == 1) { SignalReply(); SignalReply(); }
            }
            std::atomic<int> count { 0 };
        } far;
        // Incoming and request change places here, while the reply event is the same for both
        // ends.
        far.OpenEvents (names.request, names.incoming, names.reply);

        EXPECT_TRUE (link.SendAndWait (5000));
        juce::Thread::sleep (50); // the second reply lands after the first wait ended
        EXPECT_FALSE (link.SendAndWait (200)) << "the stale reply is cleared before sending";
        // A count of 2 shows that the second request did arrive, so the false above means no reply
        // and not a lost request.
        EXPECT_EQ (far.count.load(), 2);
    }

    // A child of each build that answers its first request twice and no other.
    for (const auto& [program, bits] : children)
    {
        SCOPED_TRACE (program);
        const auto names = scannerNames (bits);
        ProcessNotification link;
        link.OpenEvents (names.incoming, names.request, names.reply);
        ChildProcess child (names, "twice", program);
        ASSERT_TRUE (child.started);
        letChildStart();
        EXPECT_TRUE (link.SendAndWait (5000));
        juce::Thread::sleep (50);
        EXPECT_FALSE (link.SendAndWait (300)) << "the second answer belongs to the first request";
    }
}

// With no peer, and against a silent child of each build, a cancel or the link's destruction
// ends a wait at once.
TEST (ProcessNotification, CancelAndDestructionEndAWait)
{
    // Waits on a thread of its own so that the test can interrupt it. The result starts at -1,
    // which keeps a wait that has not finished apart from one that returned false (0).
    struct Waiter : juce::Thread
    {
        Waiter (ProcessNotification& l, std::atomic<int>& r) : Thread ("waiter"), link (l), out (r) {}
        void run() override { out = link.SendAndWait (10000) ? 1 : 0; }
        ProcessNotification& link;
        std::atomic<int>& out;
    };
    const std::pair<const char*, const char*> peers[] = { { nullptr, "64" }, children[0], children[1] };
    for (const auto& [program, bits] : peers)
    {
        SCOPED_TRACE (program != nullptr ? program : "no peer");
        const auto names = scannerNames (bits);
        // Held by pointer so that it can be destroyed in the middle of a wait, further down.
        auto link = std::make_unique<ProcessNotification>();
        link->OpenEvents (names.incoming, names.request, names.reply);
        std::unique_ptr<ChildProcess> child;
        if (program != nullptr)
        {
            child = std::make_unique<ChildProcess> (names, "never", program);
            ASSERT_TRUE (child->started);
            letChildStart();
        }

        std::atomic<int> result { -1 };
        {
            Waiter waiter (*link, result);
            waiter.startThread();
            // Lets the waiter get into SendAndWait() first, so that the cancel meets a running
            // wait.
            juce::Thread::sleep (50);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            link->Cancel();
            // The 2 s here are far below the wait's own 10 s, so a plain timeout cannot pass for a
            // cancel.
            ASSERT_TRUE (waiter.waitForThreadToExit (2000));
            EXPECT_EQ (result.load(), 0);
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
        }
        // Back to -1, or the 0 from the cancelled wait would satisfy the last check.
        result = -1;
        Waiter waiter (*link, result);
        waiter.startThread();
        juce::Thread::sleep (50);
        link.reset(); // destroying the link while a wait runs ends it with false
        ASSERT_TRUE (waiter.waitForThreadToExit (2000));
        EXPECT_EQ (result.load(), 0);
    }
}

TEST (ProcessNotification, ALinkClosedAsSoonAsItOpensMeetsNoStartingThread)
{
    // A subclass, as every real link is: its destruction begins while the thread may still start.
    struct Link : ProcessNotification
    {
        void NotificationReceived() override { ++received; }
        std::atomic<int> received { 0 };
    };

    // Whether the thread is still starting when the link goes is a matter of timing, so one round
    // would prove little.
    for (int i = 0; i < 50; ++i)
    {
        const auto names = scannerNames ("64");
        Link link;
        link.OpenEvents (names.incoming, names.request, names.reply);
        // Had the events not opened, there would be no starting thread to meet and the test would
        // pass for nothing.
        ASSERT_TRUE (link.IsOpen());
        EXPECT_EQ (link.received.load(), 0);
    }
}
