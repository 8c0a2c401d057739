/*
 * Answers font and image requests from the current WindowScheme; without one, callers get the
 * default font or an invalid image.
 */
#include "ui/UiScheme.h"

#include "app/DrawingHelpers.h"
#include "app/WindowScheme.h"

juce::Font GetSchemeFont (int number)
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetFont (number);
    // Clamps before making a zero-based slot, so the array index stays in range: 3 gives 2, 9
    // gives 4 and 0 gives 0.
    const int slot = juce::jlimit (1, 5, number) - 1;
    return juce::Font (GetDefaultFontName(), GetDrawingMetrics().fontHeights[(size_t) slot], juce::Font::plain);
}

juce::Image GetSchemeImage (const juce::String& fileName)
{
    auto* scheme = WindowScheme::GetInstance();
    return scheme != nullptr ? scheme->GetImage (fileName) : juce::Image();
}

juce::Image GetSchemeDisabledImage (const juce::String& fileName)
{
    auto* scheme = WindowScheme::GetInstance();
    return scheme != nullptr ? scheme->GetDisabledImage (fileName) : juce::Image();
}
