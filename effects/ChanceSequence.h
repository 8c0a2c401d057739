#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>

/** A row of steps, each holding the chance (0..1) that the step acts: the gater's patterns and
    the glitch machine's sequences. A step acts when its value is greater than a fresh random
    number from the sequence's own generator (seeded from the clock; tests seed it).

    Storage is fixed (maxSteps slots), so an editor may change values, and the count grow,
    while the audio thread reads them: every slot and the count are atomics, nothing
    allocates. The generator and the last fired step belong to the audio thread (SetSeed
    before blocks run). */
class ChanceSequence
{
public:
    static constexpr int maxSteps = 32;

    ChanceSequence();

    /** 32 steps, all 0. */
    void ResetTo32() noexcept;
    /** n steps (limited to 1..maxSteps), all 0. */
    void ResetTo (int n) noexcept;

    int GetNumSteps() const noexcept                 { return count.load(); }

    /** The step at x (0..1 of the row, limited to 0..0.99): the value, 0 past the end. */
    float GetValueAt (float x) const noexcept;
    /** Sets the step at x to 0, or 0.5 in mode 1; a step past the end grows the row. */
    void ClearValueAt (float x) noexcept;

    /** A step by index: 0 outside the row. Setting past the end grows the row (up to
        maxSteps); other indices are ignored. */
    float GetStep (int index) const noexcept;
    void SetStep (int index, float value) noexcept;

    void SetMode (bool on) noexcept                  { mode = on; }
    bool GetMode() const noexcept                    { return mode.load(); }

    /** One draw for the step at index: true (and the step kept as the last fired one) when
        its value is above the draw. Audio thread. */
    bool Fires (int index) noexcept;
    /** A draw of the generator, 0..1. Audio thread. */
    float NextRandom() noexcept                      { return random.nextFloat(); }
    void SetSeed (juce::int64 seed) noexcept         { random.setSeed (seed); }

    int GetLastIndex() const noexcept                { return lastIndex.load(); }
    void SetLastIndex (int index) noexcept           { lastIndex = index; }

    /** "prob" + i for every step i; a missing property reads 0. Message thread. */
    void LoadFromValueTree (const juce::ValueTree& tree);
    void SaveToValueTree (juce::ValueTree& tree) const;

private:
    int IndexAt (float x) const noexcept;

    std::atomic<bool> mode { false };
    std::array<std::atomic<float>, maxSteps> values;
    std::atomic<int> count { 16 };
    juce::Random random;
    std::atomic<int> lastIndex { -1 };

    JUCE_DECLARE_NON_COPYABLE (ChanceSequence)
};
