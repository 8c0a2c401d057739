#include "model/CountingEvent.h"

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
    {
        const juce::ScopedLock sl (lock);
        if (count.load() <= 0)
            return true;
    }

    return event.wait (timeoutMs < 0 ? -1 : timeoutMs);
}
