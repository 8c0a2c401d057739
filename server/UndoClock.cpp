/*
 * Supplies the undo millisecond count; the test clock is loaded once per call, so the pointer
 * tested is the one called.
 */
#include "server/UndoClock.h"

#include <atomic>

namespace
{
std::atomic<juce::uint32 (*)() noexcept> testClock { nullptr };
}

juce::uint32 GetUndoClockMs() noexcept
{
    if (auto* clock = testClock.load())
        return clock();
    return juce::Time::getApproximateMillisecondCounter();
}

void SetUndoClockForTesting (juce::uint32 (*clock)() noexcept) noexcept
{
    testClock.store (clock);
}
