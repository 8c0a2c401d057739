#pragma once

// STAND-IN for the window scheme's values that patterns read, until the scheme lands: the skin's
// pattern palette (16 fixed colours; a test may replace it, and an empty palette gives no
// colour index), the piano roll's largest row height, the colour of new live controls, the
// spacing size (at scale 1) that also sizes the arrows of live-control sliders, the number of
// track heights, and the size of the set's song grid.

#include <juce_graphics/juce_graphics.h>

namespace WindowSchemeValues
{
int GetPatternPaletteSize();
/** The palette entry, or the default colour outside the palette. */
juce::Colour GetPatternPaletteColour (int index);
juce::Colour GetPatternPaletteDefaultColour();
/** The index of the colour in the palette, -1 when absent. */
int FindPatternPaletteIndex (juce::Colour colour);
/** Pixels; the smallest row height is a quarter of it. */
int GetPianoRollLargestRowHeight();
juce::Colour GetLiveControlColour();
int GetSpacingSize();

/** The scheme's number of track heights (fixed at 6); track height indices run 0 to it. */
int GetNumberOfTrackHeights();

/** The usable columns and rows of the set's song grid (8 x 8 until the scheme sets them). */
int GetSongGridColumns();
int GetSongGridRows();
void SetSongGridSize (int columns, int rows);

void SetPatternPalette (const juce::Array<juce::Colour>& colours);
void ResetPatternPalette();
} // namespace WindowSchemeValues
