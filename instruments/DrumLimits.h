#pragma once

#include <juce_core/juce_core.h>

/** The limits the drum sampler keeps to, so that a broken or hostile kit can neither exhaust
    memory nor stall a load. A kit past the file size or the pad count is refused whole and the
    pads stay as they were. */
namespace DrumLimits
{
inline constexpr int maxPads = 92;                        // notes 36 .. 127
inline constexpr juce::int64 maxKitFileBytes = 4 * 1024 * 1024;
inline constexpr int maxLoadableFrames = 1764000;        // files this long or longer give an empty layer
inline constexpr int shortestLayerFrames = 512;          // converted layers this short or shorter are empty
inline constexpr double longestSeconds = 10.0;           // source and render length
inline constexpr int maxKitFolderEntries = 10000;        // files the kit list looks at
} // namespace DrumLimits
