#pragma once

#include <juce_core/juce_core.h>

namespace Companions
{
/** Available / total physical memory (MemAvailable and MemTotal of the file); 0 when the file
    cannot be read or lacks them. */
float GetAvailableMemoryFraction (const juce::File& meminfo = juce::File ("/proc/meminfo"));
} // namespace Companions
