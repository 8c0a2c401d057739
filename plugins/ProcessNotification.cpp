/*
 * Carries requests and replies between two processes over three named events. A sender signals the
 * request event and blocks on the reply event, while a thread waits on the incoming event and runs
 * NotificationReceived for each signal. Cancelling works through a shared count that the waiting
 * sender tests whenever it is woken. Events may be replaced or the link closed only after the
 * thread has been stopped and the count of active senders has dropped to zero, because both use
 * the event pointers outside eventsLock.
 */
#include "plugins/ProcessNotification.h"

#include <condition_variable>
#include <mutex>
#include <thread>

ProcessNotification::ProcessNotification() : Thread ("process notification") {}

ProcessNotification::~ProcessNotification()
{
    CloseLink();
}

void ProcessNotification::CloseLink()
{
    stopLinkThread();
    waitForSenders();
}

void ProcessNotification::stopLinkThread()
{
    // The exit flag must be set before the wake, since the woken thread tests it to decide whether
    // to go on waiting.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (eventsLock);
        if (incomingEvent != nullptr)
            incomingEvent->WakeWaiters();
    }
    stopThread (1000);
}

void ProcessNotification::waitForSenders()
{
    // A sender still on its way out of SendAndWait uses the events; they outlive it.
    while (activeSenders.load() > 0)
    {
        // Repeated on each pass because a sender that has not begun its wait zeroes the count and
        // would lose a single cancel.
        Cancel();
        juce::Thread::sleep (1);
    }
}

juce::String ProcessNotification::MakeEventId()
{
    return juce::Uuid().toString(); // 32 lower-case hex digits, no separators
}

void ProcessNotification::OpenEvents (const juce::String& incomingName, const juce::String& requestName, const juce::String& replyName)
{
    // Stop the thread while the events are replaced; it waits on the new incoming event after.
    stopLinkThread();
    waitForSenders();
    cancelSignals = 0;

    const auto make = [] (const juce::String& name)
    {
        // Creating an event whose name exists opens it, so the child reaches the main program's.
        auto opened = std::make_unique<NamedEvent> (name.toStdString(), NamedEvent::Mode::open);
        if (opened->IsValid())
            return opened;
        return std::make_unique<NamedEvent> (name.toStdString(), NamedEvent::Mode::create);
    };

    {
        const juce::ScopedLock sl (eventsLock);
        incomingEvent = make (incomingName);
        requestEvent = make (requestName);
        replyEvent = make (replyName);
    }

    // Cleared before the start, so that the wait below answers to this thread and not to an
    // earlier one.
    threadEntered.reset();
    if (startThread (juce::Thread::Priority::highest))
        threadEntered.wait (5000);
}

bool ProcessNotification::consumeCancel() noexcept
{
    // A failed exchange reloads pending, so the count drops by exactly one, say from 2 to 1, and
    // never below zero.
    for (int pending = cancelSignals.load(); pending > 0;)
        if (cancelSignals.compare_exchange_weak (pending, pending - 1))
            return true;

    return false;
}

void ProcessNotification::Cancel()
{
    // Raised before the wake, so that the woken sender finds the count above zero.
    ++cancelSignals;

    const juce::ScopedLock sl (eventsLock);
    if (replyEvent != nullptr)
        replyEvent->WakeWaiters();
}

bool ProcessNotification::SendAndWait (int timeoutMs)
{
    // Counted before the pointers are fetched, so waitForSenders holds back their replacement; the
    // guard lowers the count on every return.
    ++activeSenders;
    const struct Leave { std::atomic<int>& n; ~Leave() { --n; } } leave { activeSenders };

    NamedEvent* request = nullptr;
    NamedEvent* reply = nullptr;
    {
        const juce::ScopedLock sl (eventsLock);
        request = requestEvent.get();
        reply = replyEvent.get();
    }

    if (request == nullptr || reply == nullptr)
        return false;

    // The reply is cleared before the request goes out; the other way round, a fast answer could
    // be erased and the wait would run to its time-out.
    reply->Reset();
    cancelSignals = 0;
    request->Signal();

    const auto result = reply->WaitUnless (timeoutMs, [this] { return cancelSignals.load() > 0; });
    if (result == NamedEvent::WaitResult::aborted)
        consumeCancel();

    return result == NamedEvent::WaitResult::signalled;
}

void ProcessNotification::SignalReply()
{
    const juce::ScopedLock sl (eventsLock);
    if (replyEvent != nullptr)
        replyEvent->Signal();
}

void ProcessNotification::SignalRequest()
{
    const juce::ScopedLock sl (eventsLock);
    if (requestEvent != nullptr)
        requestEvent->Signal();
}

void ProcessNotification::run()
{
    NamedEvent* incoming = nullptr;
    {
        const juce::ScopedLock sl (eventsLock);
        incoming = incomingEvent.get();
    }
    // Signalled even when there is no event, or OpenEvents would sit out its five seconds.
    threadEntered.signal();

    if (incoming == nullptr)
        return;

    while (! threadShouldExit())
    {
        if (incoming->WaitUnless (-1, [this] { return threadShouldExit(); }) == NamedEvent::WaitResult::signalled)
            NotificationReceived();
    }
}

bool ProcessNotification::SendAndWaitWhileAlive (int timeoutMs, const std::function<bool()>& isPeerAlive, bool& peerDied)
{
    // A peer that crashes never replies; its death ends the wait rather than the time-out.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    peerDied = false;

    std::thread watch ([&]
    {
        std::unique_lock<std::mutex> lk (m);
        while (! done)
        {
            if (! isPeerAlive())
            {
                peerDied = true;
                Cancel();
                return;
            }
            cv.wait_for (lk, std::chrono::milliseconds (20));
        }
    });

    const bool replied = SendAndWait (timeoutMs);
    {
        const std::lock_guard<std::mutex> lk (m);
        done = true;
    }
    // Cuts short the watcher's 20 ms pause. The join must follow before returning, as the watcher
    // uses this function's locals by reference.
    cv.notify_all();
    watch.join();
    return replied;
}

void ProcessNotification::EndAndReap (juce::ChildProcess& child)
{
    if (child.isRunning())
    {
        child.kill();
        child.waitForProcessToFinish (5000); // reaps it
    }
}
