/*
 * Passes numbered web-service requests from callers on other threads to one worker. QueueRequest
 * resets the polled result fields, appends the request and wakes run(), which takes requests from
 * the front and hands them to RunRequest; the form posts go through Exchange. The waiting helpers
 * queue a request and then poll its atomic result until it changes or the wait ends. queueLock
 * guards the queue and the record of the running request, textLock the texts and lists. Timer
 * changes travel as messages, so the timer is started and stopped in handleMessage, and its
 * callback merely queues further requests.
 */
#include "online/client/ClientServer.h"

#include "app/CustomMessage.h"
#include "app/ServiceSettings.h"
#include "platform/Log.h"

#include <algorithm>

namespace
{
std::atomic<int> currentUserId { 0 };
std::atomic<ClientServer*> theClient { nullptr };

// Carries a new timer period in milliseconds to handleMessage.
struct TimerChange : juce::Message
{
    explicit TimerChange (int p) : period (p) {}
    const int period;   // 0 stops
};

// Guards the test values below. Once set, they take precedence over the client's state.
std::mutex testSessionLock;
bool testOnlineSet = false, testOnline = false;
bool testSessionSet = false;
WebServiceSession testSession;
} // namespace

int GetCurrentUserId() noexcept { return currentUserId.load(); }
void SetCurrentUserId (int id) noexcept { currentUserId = id; }

ClientServer* ClientServer::GetInstance() noexcept { return theClient.load(); }
void ClientServer::SetInstance (ClientServer* client) noexcept { theClient = client; }

bool IsClientServerOnline()
{
    {
        const std::lock_guard<std::mutex> l (testSessionLock);
        if (testOnlineSet)
            return testOnline;
    }
    // The pointer is loaded once, so the null test and the call use the same value.
    auto* client = ClientServer::GetInstance();
    return client != nullptr && client->IsOnline();
}

WebServiceSession GetWebServiceSession()
{
    {
        const std::lock_guard<std::mutex> l (testSessionLock);
        if (testSessionSet)
            return testSession;
    }
    // Without a client the defaults go back: all flags false and all addresses empty.
    WebServiceSession session;
    auto* client = ClientServer::GetInstance();
    if (client == nullptr)
        return session;
    session.starting = client->IsStartInProgress();
    // The online state is sampled once, so the texts are filled in exactly when the returned flag
    // is true.
    session.up = client->IsOnline();
    session.languageAdmin = client->IsLanguageAdmin();
    // The texts are written before online is set and read only while it is.
    if (session.up)
    {
        const auto texts = client->GetSessionTexts();
        session.helpUrl = texts.helpUrl;
        session.privacyUrl = texts.privacyUrl;
        session.forumUrl = texts.forumUrl;
    }
    return session;
}

void SetClientServerOnlineForTest (bool isOnline)
{
    const std::lock_guard<std::mutex> l (testSessionLock);
    testOnlineSet = true;
    testOnline = isOnline;
}

void SetWebServiceSessionForTest (const WebServiceSession& session)
{
    const std::lock_guard<std::mutex> l (testSessionLock);
    testSessionSet = true;
    testSession = session;
}

//==================================================================================================

ClientServer::ClientServer (const juce::String& base, Environment env)
    : juce::Thread ("ClientServer Thread"), baseAddress (base), environment (std::move (env))
{
    const auto adapters = juce::MACAddress::getAllAddresses();
    // Stays all zero when there is no adapter, which gives the text "00-00-00-00-00-00".
    juce::MACAddress first;
    if (! adapters.isEmpty())
        first = adapters.getFirst();
    macAddress = first.toString ("-").toLowerCase();
    startThread();
}

ClientServer::~ClientServer()
{
    // The transfer in progress ends through its abort check, so the thread is never killed.
    signalThreadShouldExit();
    // The worker may be sleeping in a wait without a timeout; without this signal the join below
    // would never return.
    wakeEvent.signal();
    waitForThreadToExit (-1);
    {
        const std::lock_guard<std::mutex> l (queueLock);
        queue.clear();
    }
    stopTimer();
    // Another client may have been registered since; its registration must stay.
    if (ClientServer::GetInstance() == this)
        SetInstance (nullptr);
}

bool ClientServer::QueueRequest (int number, const juce::String& a, const juce::String& b,
                                 const juce::String& c, const juce::String& d)
{
    // Results that callers poll go back to their "no answer yet" values before the request is
    // queued. Resetting them afterwards could wipe out an answer the worker had already delivered.
    switch (number)
    {
        case 8:  storeAccessId = 0; break;
        case 14: downloadId = -1; break;
        case 20: creditsDone = false; creditsRead = false; break;
        case 22: redeemDone = false; redeemResult = -1; break;
        case 35: devicesDone = false; devicesCompleted = false; break;
        default: break;
    }
    auto record = std::make_unique<QueuedRequest>();
    record->number = number;
    record->a = a;
    record->b = b;
    record->c = c;
    record->d = d;
    {
        const std::lock_guard<std::mutex> l (queueLock);
        // For example, number 22 with "7" and "2.5" is kept as "22 7|2.5||"; unused texts stay as
        // empty fields.
        if (recordRequests)
            recordedRequests.add (juce::String (number) + " " + a + "|" + b + "|" + c + "|" + d);
        queue.push_back (std::move (record));
    }
    // The event stays signalled if the worker is not waiting at this moment, so the wake-up is not
    // lost.
    wakeEvent.signal();
    return true;
}

void ClientServer::RecordRequestsForTest()
{
    const std::lock_guard<std::mutex> l (queueLock);
    recordRequests = true;
}

juce::StringArray ClientServer::TakeRequests()
{
    // Copying and clearing under one lock keeps a request recorded in between from being lost.
    // Recording stays switched on.
    const std::lock_guard<std::mutex> l (queueLock);
    auto taken = recordedRequests;
    recordedRequests.clear();
    return taken;
}

// Holding queueLock throughout means a request is found either in the queue or as the running one,
// because run() moves it under the same lock. With 35 running and 20, 35 queued, AbortRequest (35)
// leaves 20 in the queue and flags the running exchange.
void ClientServer::AbortRequest (int number)
{
    const std::lock_guard<std::mutex> l (queueLock);
    queue.erase (std::remove_if (queue.begin(), queue.end(), [number] (const auto& r) { return r->number == number; }),
                 queue.end());
    if (busy && runningNumber == number)
    {
        // Read by the abort check from MakeOptions; the exchange ends when it next asks.
        runningAborted = true;
        LogLineWithPrefix ({}, "ClientServer::AbortRequest: " + juce::String (number));
    }
}

bool ClientServer::IsIdle() const
{
    const std::lock_guard<std::mutex> l (queueLock);
    // Between two requests busy stays true until the worker finds the queue empty, so a caller
    // does not see a false idle moment there.
    return queue.empty() && ! busy;
}

int ClientServer::GetNumQueued() const
{
    const std::lock_guard<std::mutex> l (queueLock);
    return (int) queue.size();
}

void ClientServer::run()
{
    running = true;
    while (! threadShouldExit())
    {
        // One signal can stand for several requests, so the inner loop empties the queue before
        // waiting again.
        wakeEvent.wait (-1);
        for (;;)
        {
            QueuedRequest request;
            {
                const std::lock_guard<std::mutex> l (queueLock);
                if (queue.empty())
                {
                    busy = false;
                    break;
                }
                // The worker runs its own copy, so the lock need not be held during the exchange
                // and callers can go on queueing.
                request = *queue.front();
                queue.pop_front();
                busy = true;
                runningNumber = request.number;
                // An abort meant for an earlier request must not end this one.
                runningAborted = false;
            }
            // A request taken after the exit signal is dropped without being run.
            if (threadShouldExit())
                return;
            LogLineWithPrefix ({}, "ClientServer::run(): command: " + juce::String (request.number));
            RunRequest (request);
            {
                // With the number back at 0, a late AbortRequest for the finished request no
                // longer matches.
                const std::lock_guard<std::mutex> l (queueLock);
                runningNumber = 0;
                runningAborted = false;
            }
        }
        // Tested after the inner loop, so requests already queued are still run before the thread
        // ends this way.
        if (! running)
            return;
    }
}

// Queues nothing while neither flag is set, as before the first session start has succeeded or
// failed. While offline, a remaining session id leads to a heartbeat (4), and an id of 0 to a new
// session start (1).
void ClientServer::timerCallback()
{
    if (online)
        QueueRequest (4);
    else if (offline)
        QueueRequest (sessionId != 0 ? 4 : 1);
}

void ClientServer::handleMessage (const juce::Message& message)
{
    if (auto* change = dynamic_cast<const TimerChange*> (&message))
    {
        // Stopping first makes a period of 0 a plain stop; a positive period then starts a full
        // new interval.
        stopTimer();
        if (change->period > 0)
            startTimer (change->period);
    }
}

void ClientServer::SetTimerPeriodAndRestart (int period)
{
    // The stored period changes at once, the timer itself when the message is handled.
    timerPeriod = period;
    postMessage (new TimerChange (period));
}

void ClientServer::StopTimerAsync()
{
    // timerPeriod keeps its last value, so a stopped timer does not show there.
    postMessage (new TimerChange (0));
}

void ClientServer::GoOffline()
{
    // Raised before online is cleared, so a timer callback in between still finds one of the two
    // set and queues its request.
    offline = true;
    online = false;
    PostMainWindowMessage (MessageId::ServiceOffline, 0, {});
    SetTimerPeriodAndRestart (offlinePeriodMs);
}

bool ClientServer::ShuttingDown() const
{
    // Without the callback the program counts as not shutting down.
    return environment.shuttingDown && environment.shuttingDown();
}

juce::String ClientServer::LanguageCode() const
{
    if (environment.languageCode)
        return environment.languageCode();
    return "en";
}

juce::String ClientServer::GetAccountEmail() const
{
    const std::lock_guard<std::mutex> l (textLock);
    return accountEmail;
}

ClientServer::SessionTexts ClientServer::GetSessionTexts() const
{
    const std::lock_guard<std::mutex> l (textLock);
    return sessionTexts;
}

std::unique_ptr<juce::XmlElement> ClientServer::TakeAddressReply()
{
    const std::lock_guard<std::mutex> l (textLock);
    // Ownership moves to the caller, so a second call returns null until another reply is stored.
    return std::move (addressReply);
}

void ClientServer::SetCampaignListEnabled (bool enabled)
{
    const std::lock_guard<std::mutex> l (textLock);
    campaignListEnabled = enabled;
    // Disabling also empties the list under the same lock.
    if (! enabled)
        campaigns.clear();
}

void ClientServer::ClearCampaigns()
{
    const std::lock_guard<std::mutex> l (textLock);
    campaigns.clear();
}

std::vector<ClientServer::CampaignInfo> ClientServer::GetCampaigns() const
{
    const std::lock_guard<std::mutex> l (textLock);
    return campaigns;
}

//==================================================================================================
// The exchange.

juce::String ClientServer::ReadReplyValue (const juce::XmlElement* reply, const juce::String& name)
{
    // A null reply reads like a missing child, so callers can pass on a failed exchange's reply
    // unchecked.
    if (reply == nullptr)
        return {};
    if (auto* child = reply->getChildByName (name))
        return child->getAllSubText().trim();
    return {};
}

int ClientServer::ReadReplyInt (const juce::XmlElement* reply, const juce::String& name)
{
    const auto text = ReadReplyValue (reply, name);
    // The sign is split off because the digit scan would stop at it. "-12abc" gives -12, "3.9"
    // gives 3, and "abc" or a lone "-" gives 0.
    const auto digits = text.startsWithChar ('-') ? "-" + text.substring (1).initialSectionContainingOnly ("0123456789")
                                                   : text.initialSectionContainingOnly ("0123456789");
    return digits.getIntValue();
}

HttpExchange::Options ClientServer::MakeOptions() const
{
    HttpExchange::Options options;
    // Ends the transfer both when the client shuts down and when AbortRequest names the running
    // request.
    options.shouldAbort = [this] { return threadShouldExit() || runningAborted.load(); };
    // A reply may move only within the service itself.
    const auto origin = ParsedServiceUrl::Parse (baseAddress);
    // The origin is captured by value because the options are used after this function has
    // returned.
    options.acceptRedirect = [origin] (const juce::String& url) { return ParsedServiceUrl::Parse (url).SameOrigin (origin); };
    return options;
}

bool ClientServer::Exchange (const juce::String& logName, const juce::String& path, const FormPairs& pairs,
                             std::unique_ptr<juce::XmlElement>& reply)
{
    // A failed exchange must leave null, not the caller's earlier reply.
    reply.reset();
    LogLineWithPrefix ({}, "ClientServer::" + logName + ": " + path + " (" + pairs.KeyList() + ")");
    if (baseAddress.isEmpty() || ! ServiceSettings::IsAllowedAddress (baseAddress))
    {
        LogLineWithPrefix ({}, "ClientServer::" + logName + ": no usable service address, nothing sent");
        return false;
    }
    // The path is appended as it is; no separator is inserted.
    const auto result = HttpExchange::PostForm (baseAddress + path, pairs, MakeOptions());
    reply = HttpExchange::ParseXmlReply (result);
    if (reply == nullptr)
        LogLineWithPrefix ({}, "ClientServer::" + logName + ": no XML reply"
                                   + (result.error.isNotEmpty() ? " (" + result.error + ")" : juce::String()));
    return reply != nullptr;
}

int ClientServer::SendRequest (const juce::String& path, const FormPairs& pairs, const juce::String& resultKey)
{
    std::unique_ptr<juce::XmlElement> reply;
    if (! Exchange ("SendRequest", path, pairs, reply))
    {
        LogLineWithPrefix ({}, "ClientServer::SendRequest pXmlResponse is nullptr");
        return -1;
    }
    const int result = ReadReplyInt (reply.get(), resultKey);
    LogLineWithPrefix ({}, "ClientServer::SendRequest result: " + juce::String (result));
    return result;
}

//==================================================================================================
// Waiting helpers.

void ClientServer::SignalDone()
{
    // One signal may release just one of several waiters; the others notice their flag at their
    // next 50 ms poll.
    doneEvent.signal();
}

// The event is shared by all waiters, so waking up proves nothing and the flag is tested again
// each time. An early wake-up still uses up one of the 600 polls, which makes 30 seconds the upper
// limit and not a fixed time.
bool ClientServer::WaitFor (const std::atomic<bool>& flag)
{
    for (int poll = 0; poll < 600; ++poll)
    {
        if (flag.load())
            return true;
        // Asks about the caller's thread, not the worker; on a thread not started through JUCE
        // this is false.
        if (juce::Thread::currentThreadShouldExit())
            return false;
        doneEvent.wait (50);
    }
    // Catches a flag raised during the last wait.
    return flag.load();
}

bool ClientServer::RefreshStoreCreditsAndWait()
{
    QueueRequest (20, "0");
    WaitFor (creditsDone);
    // Queueing set this to false, so a wait that runs out before credits are read returns false.
    return creditsRead.load();
}

int ClientServer::RedeemStoreCreditAndWait (int creditId, double amount)
{
    QueueRequest (22, juce::String (creditId), juce::String (amount));
    WaitFor (redeemDone);
    // Still -1 if the wait ended before a result was stored.
    return redeemResult.load();
}

bool ClientServer::RefreshLocalDevices()
{
    // Counted before queueing, so another waiter giving up now sees this one and leaves the
    // request alone. With two waiters, the first to exit lowers the count to 1 and cancels
    // nothing; the second reaches 0 and aborts. A mere timeout does not cancel.
    ++deviceWaiters;
    QueueRequest (35, "0");
    const bool done = WaitFor (devicesDone);
    // The last waiter to give up takes the request with it, so a stalled exchange does not
    // hold the worker (and the peer's connection) after nobody wants its answer.
    if (--deviceWaiters == 0 && ! done && juce::Thread::currentThreadShouldExit())
        AbortRequest (35);
    // Done alone says that the request ended, not that it succeeded.
    return done && devicesCompleted.load();
}

int ClientServer::RecordPackageDownloadStartAndWait (int packageId)
{
    QueueRequest (14, juce::String (packageId));
    // Polls the id itself instead of a done flag; any value other than -1 ends the wait.
    for (int poll = 0; poll < 600 && downloadId.load() == -1; ++poll)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;
        LogLineWithPrefix ({}, "RecordPackageDownloadStart waiting...");
        doneEvent.wait (50);
    }
    return downloadId.load();
}

void ClientServer::RequestHighScores()
{
    QueueRequest (32);
}

// Returns without waiting. Level 3 with score 1500 is queued as the texts "3" and "1500".
void ClientServer::RecordMiniGameResult (int level, int score)
{
    QueueRequest (33, juce::String (level), juce::String (score));
}
