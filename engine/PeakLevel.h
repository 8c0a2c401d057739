#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One level of a peak pyramid: for every peak the maximum and minimum of channel 0 and of
    channel 1 as signed bytes, a level of 1.0 being stored as 127. Not locked: the PeakData that
    owns it guards it. Appending past the reserved room grows the storage, so the audio thread
    appends only to levels reserved for what it records. */
class PeakLevel
{
public:
    static constexpr int scale = 127;

    struct Peak
    {
        juce::int8 maxLeft = 0, minLeft = 0, maxRight = 0, minRight = 0;
    };

    PeakLevel (int channels, int room);

    /** Level x 127 truncated toward zero and clamped to -127..127; NaN gives 0. */
    static juce::int8 ToByte (float level) noexcept;
    static float ToLevel (juce::int8 value) noexcept { return (float) value / (float) scale; }

    /** Maximum of the maxima and minimum of the minima, per channel. */
    static Peak Combine (const Peak& a, const Peak& b) noexcept;

    /** Appends at index count; a full level grows to twice max(1024, its room). */
    void Append (const Peak& peak);

    /** The peak at index, which must be below the count. */
    const Peak& Get (int index) const noexcept { return peaks[(size_t) index]; }

    int GetCount() const noexcept     { return count; }
    int GetChannels() const noexcept  { return channels; }
    int GetRoom() const noexcept      { return (int) peaks.size(); }

    /** The next coarser level: peaks 2i and 2i + 1 of this one combined. */
    PeakLevel MakeCoarser() const;

private:
    std::vector<Peak> peaks;
    int count = 0;
    int channels = 1;
};
