/*
 * Keeps one double per index in a fixed array, with each access checked for range first and then
 * made under the table's lock. The free functions at the end all go through the one static table.
 */
#include "engine/ControllerValueTable.h"

ControllerValueTable::ControllerValueTable() noexcept
{
    for (auto& v : values)
        v = -1.0;
}

double ControllerValueTable::GetValue (int index) const noexcept
{
    // An index outside 0..2047 reads as 0.0, not as the -1.0 of an unseen entry, so the result
    // alone can't tell it from a stored zero.
    if (! juce::isPositiveAndBelow (index, numEntries))
        return 0.0;
    const juce::ScopedLock sl (lock);
    return values[index];
}

void ControllerValueTable::SetValue (int index, double value) noexcept
{
    if (! juce::isPositiveAndBelow (index, numEntries))
        return;
    const juce::ScopedLock sl (lock);
    values[index] = value;
}

ControllerValueTable& GetControllerValueTable() noexcept
{
    // Built on first use (no heap), so the audio thread may be the first to ask.
    static ControllerValueTable table;
    return table;
}

double GetControllerValue (int index) noexcept              { return GetControllerValueTable().GetValue (index); }
void SetControllerValue (int index, double value) noexcept  { GetControllerValueTable().SetValue (index, value); }
