#include "game/MiniGameLook.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"

namespace MiniGameLook
{
juce::Font BoldFont (int height)
{
    return juce::Font (GetDefaultFontName(), (float) juce::jmax (1, height), juce::Font::bold);
}

juce::Font SmallFont (int logoHeight)
{
    return BoldFont ((int) (logoHeight * 0.2));
}

juce::Font BigFont (int logoHeight)
{
    return BoldFont ((int) (logoHeight * 0.35));
}

juce::Colour Text()
{
    return GetDrawingPalette().GetRoles().text;
}

juce::Colour RedAccent()
{
    return GetDrawingPalette().GetRoles().record;
}

juce::Colour BlueAccent()
{
    return GetDrawingPalette().GetRoles().highlight;
}

void DrawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> bounds, const juce::Font& font,
               juce::Colour colour, juce::Justification justification)
{
    if (text.isEmpty() || bounds.isEmpty())
        return;
    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (text, bounds, justification, 1, 1.0f);
}
} // namespace MiniGameLook
