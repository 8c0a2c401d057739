#pragma once

// STAND-IN: the level sink of the UI toolkit's meter master, until the toolkit lands. It keeps
// the collected levels in a fixed table (the real master must preallocate its entries too,
// since the audio thread calls SetLevels). Replace this file when the meters exist.

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

class VUMeterMaster
{
public:
    struct Entry
    {
        int dataType = 0, function = 0, index = 0;
        float left = 0.0f, right = 0.0f;
        int wavePairs = 0;   // waveform pairs added to the entry (left and right counted apart)
    };

    using WavePair = std::pair<float, float>;   // (min, max)

    static constexpr int maxEntries = 256;

    /** Stores max(stored, |left|) and max(stored, |right|) for (data type, function, index),
        appending the entry when it is new (dropped when the table is full). Any thread. */
    void SetLevels (int dataType, int function, int index, float left, float right);

    /** Adds one block's waveform pairs of both channels to (DT_TRACK, DF_AUDIO_OUTPUT_VU, index);
        the stand-in counts them. Any thread. */
    void AddWaveformPairs (int index, const std::vector<WavePair>& left, const std::vector<WavePair>& right);

    /** The stored entry, or a zero entry. */
    Entry GetLevels (int dataType, int function, int index) const;
    void Reset();

private:
    mutable juce::SpinLock lock;   // guards the table
    std::array<Entry, maxEntries> entries;
    int numEntries = 0;
};

/** The program's meter master; may be null. */
VUMeterMaster* GetVUMeterMaster() noexcept;
void SetVUMeterMaster (VUMeterMaster* master) noexcept;
