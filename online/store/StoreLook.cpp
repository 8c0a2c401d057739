/*
 * Answers the store's questions about colours, sizes, fonts and images from the program's drawing
 * palette, metrics and window scheme. Each call looks the value up again and nothing is stored
 * here. A component that copies a colour or font into itself, as the labels do, must therefore be
 * given it again to follow a change.
 */
#include "online/store/StoreLook.h"

#include "app/DrawingHelpers.h"
#include "app/WindowScheme.h"

const SchemeMetrics& StoreLook::Metrics() { return GetDrawingMetrics(); }

juce::Colour StoreLook::Background() { return GetDrawingPalette().GetColour (36); }
juce::Colour StoreLook::Tile() { return GetDrawingPalette().GetColour (12); }
juce::Colour StoreLook::Text() { return GetDrawingPalette().GetRoles().text; }
juce::Colour StoreLook::Title() { return GetDrawingPalette().GetRoles().panelTitle; }
juce::Colour StoreLook::Dimmed() { return GetDrawingPalette().GetColour (27); }
juce::Colour StoreLook::Link() { return GetDrawingPalette().GetColour (14); }
juce::Colour StoreLook::Attention() { return GetDrawingPalette().GetColour (2); }
juce::Colour StoreLook::Button() { return GetDrawingPalette().GetRoles().button; }
juce::Colour StoreLook::ControlOutline() { return GetDrawingPalette().GetRoles().fieldOutline; }

juce::Font StoreLook::MakeFont (float height, bool bold)
{
    juce::Font font (GetDefaultFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
    return font;
}

juce::Image StoreLook::SkinImage (const juce::String& name)
{
    // Without a scheme the result is an invalid image, which StoreItem shows as a hidden icon or
    // ribbon of size 0.
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetImage (name);
    return {};
}

const char* StoreLook::TypeIconName (int typeCode)
{
    switch (typeCode)
    {
        case 1: return "store_loops_icon.svg";
        case 2: return "store_sounds_icon.svg";
        case 3: return "store_bundles_icon.svg";
        case 4: return "store_features_icon.svg";
        // Other codes give null, so callers must test the result before using it as a name.
        default: return nullptr;
    }
}
