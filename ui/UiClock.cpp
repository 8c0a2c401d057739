/*
 * Keeps one replaceable clock function in a local static; while it is empty, time comes from
 * JUCE's millisecond counter.
 */
#include "ui/UiClock.h"

namespace
{
std::function<juce::uint32()>& Clock()
{
    static std::function<juce::uint32()> clock;
    return clock;
}
}

juce::uint32 GetUiMilliseconds()
{
    auto& clock = Clock();
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

void SetUiMillisecondClock (std::function<juce::uint32()> clock)
{
    Clock() = std::move (clock);
}
