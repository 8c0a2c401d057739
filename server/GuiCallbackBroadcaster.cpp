/*
 * Carries notifications from whichever thread raises them to the registered callbacks on the
 * message thread. Enqueue puts a record in the ring and arranges a wake-up, either an async update
 * or a flag that the timer polls; both end in handleAsyncUpdate, which drains the ring through
 * Broadcast. Broadcast works on a copy of the list and checks each entry again just before calling
 * it, so callbacks may come and go during a pass.
 */
#include "server/GuiCallbackBroadcaster.h"

#include "platform/Log.h"
#include "platform/Threading.h"
#include "server/Server.h"

#include <optional>

GuiCallbackBroadcaster::GuiCallbackBroadcaster (const ServerLock& lock) : serverLock (lock)
{
    // Built on another thread, the broadcaster learns the id at the first timer tick; until then
    // Enqueue takes the flag path.
    if (juce::MessageManager::existsAndIsCurrentThread())
        NoteMessageThread();
    startTimer (kWakePollMs);
}

GuiCallbackBroadcaster::~GuiCallbackBroadcaster()
{
    stopTimer();
    cancelPendingUpdate();
    queue.Clear();
}

void GuiCallbackBroadcaster::AddCallback (GuiCallback* callback)
{
    if (callback == nullptr)
        return;

    const juce::ScopedLock sl (callbackLock);
    if (! IsRegistered (callback))
        callbacks.add ({ callback, juce::WeakReference<GuiCallback> (callback), callback->IsHeardUnderServerLock() });
}

void GuiCallbackBroadcaster::RemoveCallback (GuiCallback* callback)
{
    const juce::ScopedLock sl (callbackLock);
    for (int i = callbacks.size(); --i >= 0;)
        if (callbacks.getReference (i).pointer == callback)
            callbacks.remove (i);
}

bool GuiCallbackBroadcaster::HasCallback (const GuiCallback* callback) const
{
    const juce::ScopedLock sl (callbackLock);
    return IsRegistered (callback);
}

int GuiCallbackBroadcaster::GetNumCallbacks() const
{
    const juce::ScopedLock sl (callbackLock);
    return callbacks.size();
}

// The caller holds callbackLock. Both tests are needed: a new object at a destroyed one's address
// equals the old entry's pointer, but that entry's weak reference stays null.
bool GuiCallbackBroadcaster::IsRegistered (const GuiCallback* callback) const
{
    for (auto& entry : callbacks)
        if (entry.pointer == callback && entry.reference.get() == callback)
            return true;
    return false;
}

void GuiCallbackBroadcaster::Broadcast (const ServerNotification& notification)
{
    TB_ASSERT_MESSAGE_THREAD;

    // Pointers and kinds only: a copied weak reference would be read here while another thread
    // clears it in a destructor. An entry is dereferenced only once it is found registered.
    struct Target
    {
        GuiCallback* pointer;
        bool underServerLock;
    };
    juce::Array<Target> pass;
    {
        const juce::ScopedLock sl (callbackLock);
        callbacks.removeIf ([] (const Entry& e) { return e.reference.get() == nullptr; });
        pass.ensureStorageAllocated (callbacks.size());
        for (auto& entry : callbacks)
            pass.add ({ entry.pointer, entry.underServerLock });
    }

    for (auto& target : pass)
    {
        // Lives to the end of this iteration, so the server lock taken here covers both the check
        // and UpdateGui.
        std::optional<ServerLock::ScopedLockType> held;
        if (target.underServerLock)
            held.emplace (serverLock);

        {
            const juce::ScopedLock sl (callbackLock);
            // The kind is compared too, because a different callback may have been registered at
            // the same address since the copy, and it would be called with the wrong locking.
            if (! IsRegistered (target.pointer) || target.pointer->IsHeardUnderServerLock() != target.underServerLock)
                continue; // removed or destroyed during this pass
        }

        target.pointer->UpdateGui (notification);
    }
}

void GuiCallbackBroadcaster::Enqueue (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) noexcept
{
    if (! queue.Push (target, function, a1, a2, a3))
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    if (IsOnMessageThread())
        triggerAsyncUpdate();
    else
        wakePending.store (true, std::memory_order_release);
}

bool GuiCallbackBroadcaster::IsOnMessageThread() const noexcept
{
    // A thread marked as audio never posts, even if its id equals the stored one.
    return ! IsAudioThread() && juce::Thread::getCurrentThreadId() == messageThread.load (std::memory_order_relaxed);
}

void GuiCallbackBroadcaster::NoteMessageThread() noexcept
{
    messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

void GuiCallbackBroadcaster::DrainQueue()
{
    TB_ASSERT_MESSAGE_THREAD;

    ServerNotification record;
    while (queue.Pop (record))
    {
        if (record.target != 0 || record.function != 0)
            Broadcast (record);
        // The next Pop starts from a default record, with nothing left over from this one.
        record = ServerNotification();
    }

    const int droppedNow = dropped.load (std::memory_order_relaxed);
    // The counter only grows, so the log gives the difference: 12 dropped in all with 5 already
    // logged reports 7.
    if (droppedNow != droppedLogged)
    {
        LogLine ("GUI notification queue full: " + juce::String (droppedNow - droppedLogged) + " notifications dropped");
        droppedLogged = droppedNow;
    }
}

void GuiCallbackBroadcaster::ClearQueue() noexcept
{
    queue.Clear();
}

void GuiCallbackBroadcaster::handleAsyncUpdate()
{
    NoteMessageThread();
    // Without a server the records stay queued.
    if (ServerInstance.load() != nullptr)
        DrainQueue();
}

void GuiCallbackBroadcaster::timerCallback()
{
    NoteMessageThread();
    // The flag is cleared before the drain, so a record queued meanwhile raises it again and the
    // next tick picks it up.
    if (wakePending.exchange (false, std::memory_order_acq_rel))
        handleAsyncUpdate();
}
