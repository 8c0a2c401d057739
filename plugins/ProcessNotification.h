#pragma once

#include "platform/NamedEvent.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** The signalling core of every link between the main program and a child process (scanner,
    containers, watcher, reporter): three named auto-reset events and a thread.

    The sender fills the link's shared record, then SendAndWait signals the request event and
    waits for the reply event; the receiver's thread ("process notification") wakes on its
    incoming event and calls NotificationReceived, which does the work and signals the reply.
    The same class runs on both sides; the child opens the main program's names with request and
    incoming swapped.

    Threads: NotificationReceived runs on the link's own thread. SendAndWait may be called from
    any other thread. Cancel aborts one waiting SendAndWait, as an auto-reset event would; the
    thread itself ends only when the link is closed. */
class ProcessNotification : private juce::Thread
{
public:
    ProcessNotification();
    ~ProcessNotification() override;

    /** Creates (or opens, when they exist) the three events under these names, replacing any
        earlier ones, and starts the thread; returns once the thread runs, so that a link closed
        at once does not meet the thread still on its way in. */
    void OpenEvents (const juce::String& incomingName, const juce::String& requestName, const juce::String& replyName);

    /** Signals a request and waits for its reply. False at once before OpenEvents; false on
        time-out or cancel. A reply left over from an earlier timed-out request is cleared first. */
    bool SendAndWait (int timeoutMs);

    /** SendAndWait that also watches the peer: when isPeerAlive turns false during the wait
        (checked every 20 ms on a helper thread), the wait ends at once and peerDied is set. For
        callers off the audio thread, whose time-outs are long. */
    bool SendAndWaitWhileAlive (int timeoutMs, const std::function<bool()>& isPeerAlive, bool& peerDied);

    /** Signals the cancel event: aborts a waiting SendAndWait (each SendAndWait clears it first). */
    void Cancel();

    /** Called on the link's thread each time the incoming event is signalled. */
    virtual void NotificationReceived() {}

    /** The lock "scannerLock" shared by every process that opens it; only the scan link takes it. */
    juce::InterProcessLock& GetScannerLock() noexcept { return scannerLock; }

    bool IsOpen() const noexcept { return requestEvent != nullptr; }

    /** For the receiver: signal that a request was handled. */
    void SignalReply();
    void SignalRequest();

    /** Ends a child process that still runs, through its own handle, and reaps it. */
    static void EndAndReap (juce::ChildProcess& child);

    /** A fresh version-4 uuid as 32 lower-case hexadecimal digits, for event names. */
    static juce::String MakeEventId();

protected:
    /** Ends the link's thread and waits for senders. A class that overrides
        NotificationReceived calls it first in its destructor: the thread must not call into a
        half-destroyed object. Safe to call more than once. */
    void CloseLink();

private:
    void run() override;
    bool consumeCancel() noexcept;
    void waitForSenders();
    void stopLinkThread();

    juce::InterProcessLock scannerLock { "scannerLock" };
    std::atomic<int> cancelSignals { 0 };
    std::atomic<int> activeSenders { 0 };
    std::unique_ptr<NamedEvent> requestEvent, replyEvent, incomingEvent;
    juce::CriticalSection eventsLock; // guards replacing the events against their users
    juce::WaitableEvent threadEntered;

    JUCE_DECLARE_NON_COPYABLE (ProcessNotification)
};
