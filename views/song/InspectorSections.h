#pragma once

#include "ui/ButtonControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the inspector's three sections share: the collapse button of their header row and the
// header's panel. Message thread.

/** The arrow button that folds a section: transparent, up arrow while open, initially open,
    addressed (DT_TRACK, function, -1); it sends nothing itself, the listener asks the server. */
void SetUpCollapseButton (ButtonControl& button, int function, juce::Button::Listener* listener);

/** The header panel at (b, b, width - 2b, H - 2b): top corners rounded, the bottom ones only
    while the section is folded to its header row. */
void DrawSectionHeader (juce::Graphics& g, int width, bool collapsed, juce::Colour fill);

/** A whole-section panel inset by b with four rounded corners. */
void DrawSectionBody (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour fill);
