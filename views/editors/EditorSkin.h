#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the editors' panels take from the skin. Message thread.

/** The skin's picture of the name; an invalid image without a scheme or picture. */
juce::Image GetEditorImage (const juce::String& fileName);

class ButtonControl;

/** The menu panels' loop row: shift left, loop on or off, shift right, on the pattern, each
    sending its value and learnt only relatively; and the snap toggle "On"/"Off". */
void MakeLoopAndSnapButtons (ButtonControl& left, ButtonControl& loop, ButtonControl& right, ButtonControl& snap);

/** The pattern's snap toggle "On"/"Off", sending its value and learnt only relatively. */
void MakeSnapButton (ButtonControl& snap);

/** A panel label in the skin's label font and text colour. */
void MakeEditorLabel (juce::Label& label, const juce::String& text);
