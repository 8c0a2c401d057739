#include "model/CountingEvent.h"

#include <chrono>
#include <thread>

CountingEvent::CountingEvent()
{
    Reset();
}

void CountingEvent::Reset()
{
    const juce::ScopedLock sl (lock);
    count = 0;
    event.reset();
}

void CountingEvent::Add()
{
    count.fetch_add (1);
}

void CountingEvent::Done()
{
    // The decrement and the signal are one step under the lock: a late signal of one block
    // cannot land after the next block's Reset.
    const juce::ScopedLock sl (lock);
    if (count.load() <= 0)
        return;

    if (count.fetch_sub (1) == 1)
        event.signal();
}

bool CountingEvent::Wait (int timeoutMs)
{
    // Jobs of a block mostly end within a fraction of a millisecond: looking for that first
    // spares the sleep and the wake, which cost about as much again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (100);
    for (int spins = 0; count.load() > 0; ++spins)
    {
        if ((spins & 15) == 15 && std::chrono::steady_clock::now() > until)
            break;
        std::this_thread::yield(); // lets a job that waits for a processor have this one
    }

    {
        const juce::ScopedLock sl (lock);
        if (count.load() <= 0)
            return true;
    }

    return event.wait (timeoutMs < 0 ? -1 : timeoutMs);
}
