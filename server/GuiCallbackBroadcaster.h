#pragma once

#include "server/GuiCallback.h"
#include "server/NotificationQueue.h"
#include "server/ServerLock.h"

#include <juce_events/juce_events.h>

#include <atomic>

/** Holds the registered views and the queue of notifications for them, and delivers the queue
    on the message thread in the order in which it was filled.

    Threads: Enqueue and ClearQueue from any thread (Enqueue from the audio thread too: off the
    message thread it neither allocates nor locks nor waits); AddCallback and RemoveCallback
    from the thread that constructs or destroys a view; Broadcast and DrainQueue on the message
    thread only.

    The callback lock guards the callback list and is never held while a view's UpdateGui runs:
    views call the server, and threads that hold the server lock register and unregister model
    objects that hear, so holding it across UpdateGui could deadlock. A pass delivers to a copy
    of the list taken when it starts; a callback removed or destroyed during the pass is
    skipped, one added during it hears from the next record on. A callback that hears under
    the server lock is checked and called with that lock held (lock order: server lock, then
    callback lock), so another thread that unregisters it waits for the call to end.

    Wake-ups are coalesced: the first record of a burst triggers one delivery on the message
    thread. Only the message thread posts that wake-up; a record queued on any other thread
    (the block thread among them, marked or not) only raises a flag, which a message-thread
    timer polls every few milliseconds, because posting takes the framework's queue lock and
    grows its queue when the message thread is busy. When the ring is full the record is
    dropped and counted, and the count is logged by the next delivery. */
class GuiCallbackBroadcaster : private juce::AsyncUpdater,
                               private juce::Timer
{
public:
    static constexpr int kQueueCapacity = 16384;
    static constexpr int kWakePollMs = 4;

    explicit GuiCallbackBroadcaster (const ServerLock& serverLock);
    ~GuiCallbackBroadcaster() override;

    void AddCallback (GuiCallback* callback);
    void RemoveCallback (GuiCallback* callback);
    bool HasCallback (const GuiCallback* callback) const;
    int GetNumCallbacks() const;

    /** Delivers the record to every registered view now. Message thread only. */
    void Broadcast (const ServerNotification& notification);

    /** Queues a copy of the record and makes sure a delivery follows. Any thread. */
    void Enqueue (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) noexcept;

    /** Delivers every queued record, oldest first; (0, 0) records reach no view. */
    void DrainQueue();

    /** Deletes every queued record undelivered. Any thread. */
    void ClearQueue() noexcept;

    int GetDroppedCount() const noexcept { return dropped.load(); }

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;

    struct Entry
    {
        GuiCallback* pointer;
        juce::WeakReference<GuiCallback> reference;
        bool underServerLock;
    };

    bool IsRegistered (const GuiCallback* callback) const;
    bool IsOnMessageThread() const noexcept;
    void NoteMessageThread() noexcept;

    const ServerLock& serverLock;
    juce::CriticalSection callbackLock;
    juce::Array<Entry> callbacks;
    NotificationQueue queue { kQueueCapacity };
    std::atomic<bool> wakePending { false };
    // The message thread as last seen by the timer or a delivery: asking the framework takes a
    // lock, which Enqueue must not.
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
    std::atomic<int> dropped { 0 };
    int droppedLogged = 0; // message thread

    JUCE_DECLARE_NON_COPYABLE (GuiCallbackBroadcaster)
};
