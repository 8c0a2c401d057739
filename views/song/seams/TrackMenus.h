#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the toolkit's shared track menu until it lands.
inline void ShowTrackMenu (int) {}
inline void BuildTrackMenu (juce::PopupMenu&, int) {}
inline void OnTrackMenuResult (int, int, int) {}
