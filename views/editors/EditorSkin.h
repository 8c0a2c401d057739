#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the editors' panels take from the skin. Message thread.

/** The skin's picture of the name; an invalid image without a scheme or picture. */
juce::Image GetEditorImage (const juce::String& fileName);

/** A panel label in the skin's label font and text colour. */
void MakeEditorLabel (juce::Label& label, const juce::String& text);
