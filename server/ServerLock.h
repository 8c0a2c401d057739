#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The command server's reentrant lock (and the control-input lock): a recursive critical
    section that records which thread holds it, so that code which must not run under it
    (reopening a running audio device waits for a callback that waits for this lock) can
    assert so. Any thread may take it; the audio thread holds the server lock for a whole
    block. Usable with juce::GenericScopedLock. */
class ServerLock
{
public:
    using ScopedLockType = juce::GenericScopedLock<ServerLock>;

    void enter() const noexcept
    {
        lock.enter();
        if (depth++ == 0)
            owner.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    }

    bool tryEnter() const noexcept
    {
        if (! lock.tryEnter())
            return false;
        if (depth++ == 0)
            owner.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
        return true;
    }

    void exit() const noexcept
    {
        if (--depth == 0)
            owner.store (nullptr, std::memory_order_relaxed);
        lock.exit();
    }

    /** The thread that holds the lock, none when free: exact while that thread goes on holding
        it (a thread that holds it throughout is seen), a hint otherwise. */
    juce::Thread::ThreadID GetHolder() const noexcept { return owner.load (std::memory_order_relaxed); }

    /** Whether the calling thread holds the lock (exact for the caller; other threads' answers
        are only a hint). */
    bool IsHeldByCurrentThread() const noexcept
    {
        return owner.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId();
    }

private:
    juce::CriticalSection lock;
    mutable std::atomic<juce::Thread::ThreadID> owner { nullptr };
    mutable int depth = 0; // changed only by the holder
};
