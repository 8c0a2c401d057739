/*
 * Supplies the colours and sizes that patterns and the song grid read, some fixed and some
 * replaceable at run time. The palette is one shared array behind a spin lock that each reader and
 * the setter take; the grid size sits in two atomics and needs no lock.
 */
#include "model/seams/WindowSchemeValues.h"

#include <atomic>

namespace WindowSchemeValues
{
namespace
{
juce::Array<juce::Colour> fixedPalette()
{
    const juce::uint32 argb[] = { 0xffe05050, 0xffe08a3c, 0xffe0c040, 0xffa8d048, 0xff58c858, 0xff48c8a0,
                                  0xff48b8d8, 0xff4890e0, 0xff6070e0, 0xff8860e0, 0xffb058d8, 0xffd858b8,
                                  0xffd85880, 0xffa0a0a0, 0xff707070, 0xffc8a878 };
    juce::Array<juce::Colour> colours;
    for (auto c : argb)
        colours.add (juce::Colour (c));
    return colours;
}

juce::SpinLock paletteLock;
juce::Array<juce::Colour> palette = fixedPalette();
} // namespace

int GetPatternPaletteSize()
{
    const juce::SpinLock::ScopedLockType sl (paletteLock);
    return palette.size();
}

juce::Colour GetPatternPaletteColour (int index)
{
    const juce::SpinLock::ScopedLockType sl (paletteLock);
    // GetPatternPaletteDefaultColour can be called with the lock held only because it takes no
    // lock itself; a JUCE SpinLock is not re-entrant, so locking again here would hang.
    return juce::isPositiveAndBelow (index, palette.size()) ? palette.getUnchecked (index) : GetPatternPaletteDefaultColour();
}

juce::Colour GetPatternPaletteDefaultColour() { return juce::Colour (0xff808080); }

int FindPatternPaletteIndex (juce::Colour colour)
{
    const juce::SpinLock::ScopedLockType sl (paletteLock);
    return palette.indexOf (colour);
}

int GetPianoRollLargestRowHeight() { return 50; }

juce::Colour GetLiveControlColour() { return juce::Colour (0xff4890e0); }

int GetSpacingSize() { return 20; }

int GetNumberOfTrackHeights() { return 6; }

void SetPatternPalette (const juce::Array<juce::Colour>& colours)
{
    const juce::SpinLock::ScopedLockType sl (paletteLock);
    palette = colours;
}

// The fixed colours are built before SetPatternPalette takes the lock, which keeps the locked
// stretch short.
void ResetPatternPalette() { SetPatternPalette (fixedPalette()); }
namespace
{
std::atomic<int> songGridColumns { 8 }, songGridRows { 8 };
}

int GetSongGridColumns() { return songGridColumns.load(); }
int GetSongGridRows() { return songGridRows.load(); }

void SetSongGridSize (int columns, int rows)
{
    // Both sizes are held to 1 to 100, so 0 becomes 1 and 250 becomes 100, and a reader never gets
    // an empty grid.
    songGridColumns.store (juce::jlimit (1, 100, columns));
    songGridRows.store (juce::jlimit (1, 100, rows));
}
} // namespace WindowSchemeValues
