#pragma once

#include <juce_graphics/juce_graphics.h>

/** The mini-game's fonts and scheme colours. */
namespace MiniGameLook
{
/** The default font in bold at int (logo height × 0.2), and the big one at × 0.35. */
juce::Font SmallFont (int logoHeight);
juce::Font BigFont (int logoHeight);
juce::Font BoldFont (int height);
juce::Colour Text();
juce::Colour RedAccent();
juce::Colour BlueAccent();
/** Draws a text at the bounds in the justification, as a label would, its font made smaller
    where the text would not fit the width. */
void DrawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> bounds, const juce::Font& font,
               juce::Colour colour, juce::Justification justification);
} // namespace MiniGameLook
