#include "tests/online/OnlineFixture.h"

namespace
{
class Worker : public OnlineTest
{
};

const char* const sessionScript = "{\"metrics/StartSession\": [{\"fixture\": \"StartSession.xml\"}]}";
}

// The order between the three threads is left to chance, so the test does not fix one. It compares
// the order the client recorded while queueing with the order in which the requests reached the
// service.
TEST_F (Worker, RequestsQueuedFromThreeThreadsRunInQueueOrder)
{
    OpenSession();
    client->RecordRequestsForTest();
    struct Queuer : juce::Thread
    {
        Queuer (ClientServer& c, int i) : juce::Thread ("queuer " + juce::String (i)), client (c), index (i) {}
        void run() override
        {
            for (int k = 0; k < 8; ++k)
                client.QueueRequest (7, juce::String (index) + "-" + juce::String (k));
        }
        ClientServer& client;
        int index;
    };
    std::vector<std::unique_ptr<Queuer>> threads;
    for (int i = 0; i < 3; ++i)
        threads.push_back (std::make_unique<Queuer> (*client, i));
    for (auto& t : threads)
        t->startThread();
    // All threads have to be done before the drain, or the queue could run empty while one of them
    // is still adding.
    for (auto& t : threads)
        ASSERT_TRUE (t->waitForThreadToExit (10000));
    Drain();

    juce::StringArray queued, sent;
    // The banner id is the part of a recorded request between its first blank and the next bar,
    // such as "0-3" for thread 0 and k = 3.
    for (auto& r : client->TakeRequests())
        queued.add (r.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("|", false, false));
    for (auto& r : TlsStandIn::Get().RequestsTo ("metrics/RecordBannerClick"))
        sent.add (LoggedValue (r, "BannerID"));
    // Three threads with 8 requests each. Without this count two empty lists would pass as equal.
    EXPECT_EQ (queued.size(), 24);
    EXPECT_EQ (sent, queued);
}

TEST_F (Worker, EndingWithOneDrainsTheQueueThenStopsAndLaterRecordsAreFreed)
{
    OpenSession();
    client->QueueRequest (2, "1");
    client->QueueRequest (7, "after-end-1");
    client->QueueRequest (7, "after-end-2");
    ASSERT_TRUE (PumpMessagesUntil ([this] { return ! client->isThreadRunning(); }, 30000));
    EXPECT_FALSE (client->IsRunning());
    EXPECT_EQ (client->GetSessionId(), 0);
    // Without a session the banner clicks send nothing, but they ran.
    EXPECT_EQ (client->GetNumQueued(), 0);
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("metrics/EndSession").size(), 1u);

    // With the worker gone these records just pile up; queueing does not start it again.
    client->QueueRequest (1);
    client->QueueRequest (1);
    EXPECT_EQ (client->GetNumQueued(), 2);
    client.reset();   // frees the two records (the address checker sees the leak otherwise)
    EXPECT_TRUE (TlsStandIn::Get().RequestsTo ("metrics/StartSession").empty());
}

// Unlike "1" in the test above, "0" ends the session but not the worker, so the request 1 behind
// it opens a new session on the same thread. OpenSession leaves no start in the log, hence a count
// of one.
TEST_F (Worker, EndingWithZeroKeepsTheWorkerForTheNextSessionStart)
{
    OpenSession();
    client->QueueRequest (2, "0");
    client->QueueRequest (1);
    Drain();
    EXPECT_TRUE (client->IsRunning());
    EXPECT_TRUE (client->IsOnline());
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("metrics/StartSession").size(), 1u);
}

TEST_F (Worker, AServiceDownAtStartIsRetriedEveryMinuteUntilItAnswers)
{
    SetScript ("{\"metrics/StartSession\": [{\"fault\": \"drop\"}]}");
    StartClient();
    client->QueueRequest (1);
    Drain();
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("metrics/StartSession").size(), 1u);
    EXPECT_EQ (mainWindow.Ids(), std::vector<int> { MessageId::ServiceOffline });
    EXPECT_TRUE (client->IsOffline());
    EXPECT_EQ (client->GetTimerPeriod(), ClientServer::offlinePeriodMs);
    EXPECT_TRUE (client->isTimerRunning());
    EXPECT_EQ (client->getTimerInterval(), 60000);

    // Each tick while offline without a session is a new session start.
    client->timerCallback();
    Drain();
    // The script still drops the start, so the tick adds a second attempt. There is no session to
    // keep alive, hence no heartbeat.
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("metrics/StartSession").size(), 2u);
    EXPECT_TRUE (TlsStandIn::Get().RequestsTo ("metrics/SessionHeartbeat").empty());

    SetScript (sessionScript);
    client->timerCallback();
    Drain();
    // The second failed start posted ServiceOffline again, although the client was already
    // offline. A failed heartbeat in that state posts nothing, as the next test shows.
    EXPECT_EQ (mainWindow.Ids(), (std::vector<int> { MessageId::ServiceOffline, MessageId::ServiceOffline, MessageId::SessionUp }));
    EXPECT_TRUE (client->IsOnline());
    EXPECT_FALSE (client->IsOffline());
    EXPECT_EQ (client->getTimerInterval(), 3600000);

    // Online, a tick is a heartbeat.
    client->timerCallback();
    Drain();
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("metrics/SessionHeartbeat").size(), 1u);
}

TEST_F (Worker, TheHeartbeatMovesBetweenOnlineAndOffline)
{
    OpenSession();
    struct Step { const char* reply; bool online, offline; std::vector<int> messages; int period; };
    // One sequence, each row starting from the state the row above left. ResultZero keeps an
    // online client online in the first row but does not bring an offline one back in the fourth;
    // ResultOne does. Messages are expected just where the state changes.
    const Step steps[] = {
        { "{\"fixture\": \"ResultZero.xml\"}", true, false, {}, 3600000 },
        { "{\"fault\": \"500\"}", false, true, { MessageId::ServiceOffline }, 60000 },
        { "{\"fault\": \"nonxml\"}", false, true, {}, 60000 },
        { "{\"fixture\": \"ResultZero.xml\"}", false, true, {}, 60000 },
        { "{\"fixture\": \"ResultOne.xml\"}", true, false, { MessageId::ServiceOnline }, 3600000 },
    };
    for (const auto& step : steps)
    {
        mainWindow.entries.clear();
        SetScript (juce::String ("{\"metrics/SessionHeartbeat\": [") + step.reply + "]}");
        client->timerCallback();
        Drain();
        EXPECT_EQ (client->IsOnline(), step.online) << step.reply;
        EXPECT_EQ (client->IsOffline(), step.offline) << step.reply;
        EXPECT_EQ (mainWindow.Ids(), step.messages) << step.reply;
        EXPECT_EQ (client->getTimerInterval(), step.period) << step.reply;
    }
    // Offline with a session, the ticks stayed heartbeats.
    EXPECT_TRUE (TlsStandIn::Get().RequestsTo ("metrics/StartSession").empty());
}

TEST_F (Worker, TheCreditWaitOfflineReturnsAtOnceAndTheWaitsEndWhenTheirThreadIsAskedToExit)
{
    SetScript ("{\"metrics/StartSession\": [{\"fault\": \"empty\"}]}");
    StartClient();
    client->QueueRequest (1);
    Drain();
    ASSERT_TRUE (client->IsOffline());
    // The counter is unsigned, so the difference below holds even if it wraps between the two
    // readings.
    const auto before = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (client->RefreshStoreCreditsAndWait());
    EXPECT_TRUE (client->AreCreditsDone());
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 20000u);   // far below the 30 s wait
    EXPECT_TRUE (TlsStandIn::Get().RequestsTo ("refreshStoreCreditsXML").empty());

    // The worker is held by a stalled reply; each waiting caller ends when asked to.
    SetScript ("{\"metrics/UpdateDeviceName\": [{\"fault\": \"stall\"}]}");
    for (int which = 0; which < 4; ++which)
    {
        client->QueueRequest (36);
        // An empty queue means the worker has taken request 36 and hangs on its stalled reply, so
        // the waiter's own request cannot be served.
        ASSERT_TRUE (WaitUntil ([&] { return client->GetNumQueued() == 0; }, 10000));
        struct Waiter : juce::Thread
        {
            Waiter (ClientServer& c, int w) : juce::Thread ("waiter"), client (c), which (w) {}
            void run() override
            {
                switch (which)
                {
                    case 0: result = client.RecordPackageDownloadStartAndWait (3); break;
                    case 1: result = client.RefreshStoreCreditsAndWait() ? 1 : 0; break;
                    case 2: result = client.RedeemStoreCreditAndWait (5, 1.0); break;
                    default: result = client.RefreshLocalDevices() ? 1 : 0; break;
                }
                finished = true;
            }
            ClientServer& client;
            int which;
            // Starts at a value no case expects, so a call that never stored its result cannot
            // pass.
            std::atomic<int> result { 99 };
            std::atomic<bool> finished { false };
        } waiter (*client, which);
        waiter.startThread();
        // One queued record shows that the waiter has got as far as queueing its request; only
        // then is it asked to exit.
        ASSERT_TRUE (WaitUntil ([&] { return client->GetNumQueued() == 1; }, 10000));
        waiter.signalThreadShouldExit();
        EXPECT_TRUE (waiter.waitForThreadToExit (10000)) << which;
        EXPECT_TRUE (waiter.finished.load()) << which;
        // Cases 0 and 2 return a number, -1 when given up; cases 1 and 3 return false, stored as
        // 0.
        EXPECT_EQ (waiter.result.load(), which == 0 || which == 2 ? -1 : 0) << which;
        // Lets the stalled reply and the abandoned request run off, so the next round starts with
        // an empty queue.
        Drain();
    }
}
