#pragma once

#include <juce_core/juce_core.h>

/** The last value (0..1) of every MIDI controller on every channel, kept for the soft take-over
    of controller actions. Index = controller number + 128 x (channel - 1), as
    MidiEvent::GetControllerKey gives it; -1.0 means no value seen yet.

    Threads: the set stores a value after each controller message on the audio thread, and the
    controller actions read the previous one there; any thread may read. The table's own lock
    guards the entries (a leaf lock held for one read or write). Nothing here allocates. */
class ControllerValueTable
{
public:
    static constexpr int numEntries = 2048;

    /** Every entry -1.0. */
    ControllerValueTable() noexcept;

    /** The value at the index; 0 outside the table. */
    double GetValue (int index) const noexcept;

    /** Stores the value at the index. An index outside the table is ignored: the table has a
        fixed size, so the audio thread never grows it. */
    void SetValue (int index, double value) noexcept;

private:
    mutable juce::CriticalSection lock;
    double values[numEntries];

    JUCE_DECLARE_NON_COPYABLE (ControllerValueTable)
};

/** The program's one table, which exists from its first use until the program ends. */
ControllerValueTable& GetControllerValueTable() noexcept;

double GetControllerValue (int index) noexcept;
void SetControllerValue (int index, double value) noexcept;
