#pragma once

#include <juce_core/juce_core.h>

/** The millisecond counter by which undo actions judge their 1500 ms merge window: the
    framework's approximate millisecond counter, unless a test put its own clock in place. It
    wraps at 2^32; differences are taken in unsigned 32-bit arithmetic. Any thread. */
juce::uint32 GetUndoClockMs() noexcept;

/** Replaces the clock (null restores the framework's). For tests, before the server is used. */
void SetUndoClockForTesting (juce::uint32 (*clock)() noexcept) noexcept;
