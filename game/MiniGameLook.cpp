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
    // The font is sized from the logo, so a wide text in a narrow box (a skin's wide face, a
    // long caption) is drawn smaller to fit whole rather than cut short.
    auto fitted = font;
    const float width = fitted.getStringWidthFloat (text);
    if (width > (float) bounds.getWidth())
        fitted.setHeight (juce::jmax (1.0f, fitted.getHeight() * (float) bounds.getWidth() / width));
    g.setColour (colour);
    g.setFont (fitted);
    g.drawFittedText (text, bounds, justification, 1, 1.0f);
}
} // namespace MiniGameLook
