/*
 * Reads milliseconds from the installed source, or from JUCE's approximate counter while the
 * pointer is null.
 */
#include "engine/EngineClock.h"

#include <atomic>

namespace
{
std::atomic<const EngineClockSource*> clockSource { nullptr };
}

juce::uint32 GetEngineMilliseconds() noexcept
{
    if (auto* source = clockSource.load (std::memory_order_acquire))
        return source->GetMilliseconds();
    return juce::Time::getApproximateMillisecondCounter();
}

void SetEngineClockSource (const EngineClockSource* source) noexcept
{
    // The release pairs with the acquire load, so a reader that sees the source also sees it
    // constructed.
    clockSource.store (source, std::memory_order_release);
}
