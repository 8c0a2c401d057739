#pragma once

#include "app/WindowScheme.h"

/** The window scheme's SVG icons as JUCE drawables, which belong to the GUI layer: the loader
    that the program and the GUI tests install in the scheme. Message thread. */
std::unique_ptr<WindowScheme::VectorIcon> LoadDrawableIcon (const juce::File& file);
