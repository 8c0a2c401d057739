/*
 * Turns float levels into signed-byte peaks, keeps them in a vector whose size is the room while
 * count marks the used part, and merges neighbouring peaks into coarser levels.
 */
#include "engine/PeakLevel.h"

#include <cmath>

PeakLevel::PeakLevel (int c, int room) : peaks ((size_t) juce::jmax (0, room)), channels (c) {}

juce::int8 PeakLevel::ToByte (float level) noexcept
{
    if (std::isnan (level))
        return 0;
    // Clamped before the conversion: a level past 1 must not wrap to the other sign.
    const auto scaled = juce::jlimit (-(float) scale, (float) scale, level * (float) scale);
    return (juce::int8) (int) scaled;
}

PeakLevel::Peak PeakLevel::Combine (const Peak& a, const Peak& b) noexcept
{
    return { juce::jmax (a.maxLeft, b.maxLeft), juce::jmin (a.minLeft, b.minLeft),
             juce::jmax (a.maxRight, b.maxRight), juce::jmin (a.minRight, b.minRight) };
}

void PeakLevel::Append (const Peak& peak)
{
    if (count >= (int) peaks.size())
        peaks.resize ((size_t) (2 * juce::jmax (1024, (int) peaks.size())));
    peaks[(size_t) count++] = peak;
}

PeakLevel PeakLevel::MakeCoarser() const
{
    // An odd last peak has no partner and is left out: 5 peaks reserve room for 2, made from 0
    // with 1 and 2 with 3.
    PeakLevel coarser (channels, count / 2);
    for (int i = 0; i + 1 < count; i += 2)
        coarser.Append (Combine (peaks[(size_t) i], peaks[(size_t) i + 1]));
    return coarser;
}
