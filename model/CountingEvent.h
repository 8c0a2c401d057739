#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The audio thread's wait for the signal-chain jobs of one block: a count of outstanding jobs
    and an auto-reset event signalled when the count falls back to zero.

    The queuing thread calls Add once per job before it queues the first of them (a job that
    finished before a later Add would otherwise signal too early); each job calls Done, on any
    thread; the queuing thread then calls Wait. The count is atomic, so no update is lost. */
class CountingEvent
{
public:
    CountingEvent();

    /** Count 0, event reset. */
    void Reset();

    void Add();

    /** One job finished; the Done that brings the count to 0 signals, exactly once. */
    void Done();

    /** True at once when nothing is outstanding; otherwise waits for the signal (timeoutMs < 0
        waits for ever) and returns false on time-out. A true return consumes the signal. */
    bool Wait (int timeoutMs);

    int GetCount() const noexcept { return count.load(); }

private:
    juce::WaitableEvent event { false };
    juce::CriticalSection lock; // makes Done's decrement and signal one step against Reset and Wait
    std::atomic<int> count { 0 };

    JUCE_DECLARE_NON_COPYABLE (CountingEvent)
};
