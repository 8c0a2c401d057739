#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The toolkit's millisecond clock: the framework's 32-bit counter, which wraps, so times are
    compared only through ElapsedSince. Tests install a clock of their own. Message thread. */
juce::uint32 GetUiMilliseconds();

/** An empty function restores the framework's counter. */
void SetUiMillisecondClock (std::function<juce::uint32()> clock);

/** now - then as an unsigned difference, right across a wrap of the counter. */
inline juce::uint32 ElapsedSince (juce::uint32 then, juce::uint32 now) noexcept { return now - then; }
