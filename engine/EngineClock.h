#pragma once

#include <juce_core/juce_core.h>

/** The one millisecond clock the engine reads (the test tone's end). By default the system's
    approximate millisecond counter; a test that steps a device installs a source that follows
    the device's own clock. Any thread; install and remove it while no block runs. */
class EngineClockSource
{
public:
    virtual ~EngineClockSource() = default;
    virtual juce::uint32 GetMilliseconds() const = 0;
};

juce::uint32 GetEngineMilliseconds() noexcept;
void SetEngineClockSource (const EngineClockSource* source) noexcept;
