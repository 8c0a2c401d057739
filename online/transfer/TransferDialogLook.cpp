/*
 * Supplies sizes, fonts and colours to the transfer dialogs by asking the window scheme at each
 * call, so a changed scheme shows the next time a value is read. Without a scheme, metrics fall
 * back to a value-initialised SchemeMetrics and colours to fixed ones. Colours already set on a
 * label stay until StyleLabel runs on it again.
 */
#include "online/transfer/TransferDialogLook.h"

#include "app/DrawingHelpers.h"
#include "app/WindowScheme.h"

namespace
{
constexpr float itemAlpha = 0.35f;
}

SchemeMetrics TransferDialogLook::Metrics()
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetMetrics();
    return {};
}

int TransferDialogLook::Spacing() { return Metrics().textMargin; }
int TransferDialogLook::ControlHeight() { return Metrics().menuRowHeight; }

void TransferDialogLook::StyleLabel (juce::Label& label, juce::Justification justification)
{
    label.setFont (juce::Font (GetDefaultFontName(), Metrics().fontHeights[3], juce::Font::bold));
    label.setColour (juce::Label::textColourId, TextColour());
    label.setJustificationType (justification);
}

juce::Colour TransferDialogLook::TextColour()
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetPalette().GetRoles().text;
    return juce::Colour (0xffc8c8c8);
}

juce::Colour TransferDialogLook::ErrorColour()
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetPalette().GetRoles().record;
    return juce::Colours::red;
}

juce::Colour TransferDialogLook::PanelColour()
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetPalette().GetRoles().menuBackground;   // the dialog's own fill
    return juce::Colours::darkgrey;
}

juce::Colour TransferDialogLook::ItemColour (bool selected)
{
    // These stock colours last only when there is no scheme. Either source gets the same 0.35
    // alpha, so what lies behind the item shows through.
    juce::Colour colour = selected ? juce::Colours::orange : juce::Colours::grey;
    if (auto* scheme = WindowScheme::GetInstance())
        colour = selected ? scheme->GetPalette().GetRoles().accent : scheme->GetPalette().GetRoles().lightGrey;
    return colour.withAlpha (itemAlpha);
}
