#include "views/editors/EditorSkin.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/WindowScheme.h"

juce::Image GetEditorImage (const juce::String& fileName)
{
    auto* scheme = WindowScheme::GetInstance();
    return scheme != nullptr ? scheme->GetImage (fileName) : juce::Image();
}

void MakeEditorLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (GetDefaultFontName(), GetDrawingMetrics().buttonFontHeight, juce::Font::plain));
    label.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
}
