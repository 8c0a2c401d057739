#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the toolkit's track menu until the real functions land.

/** Fills the menu with the track menu of the row (-1: the selected track). Message thread. */
void BuildTrackMenu (juce::PopupMenu& menu, int row);

/** Carries out a track menu item for the data type and row. Message thread. */
void OnTrackMenuResult (int id, int dataType, int row);
