/*
 * Draws a bar as two rectangles, the background over the whole component and then the filled part,
 * whose width follows from the stored percentage.
 */
#include "online/updater/UpdateDownloadProgress.h"

#include "app/WindowScheme.h"

namespace
{
int Border()
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetMetrics().borderUnit;
    return 3;
}
} // namespace

UpdateDownloadProgress::UpdateDownloadProgress()
{
    setName ("UpdateDownloadProgress");
    setOpaque (true);
}

void UpdateDownloadProgress::SetValue (double percent)
{
    // The limit keeps the filled part from growing wider than the inner area.
    value = juce::jlimit (0.0, 100.0, percent);
    repaint();
}

juce::Rectangle<int> UpdateDownloadProgress::GetFilledArea() const
{
    const int b = Border();
    const auto inner = getLocalBounds().reduced (b);
    // At a width of 206 and a border of 3 the inner width is 200, so 25 percent fills 50 pixels.
    return inner.withWidth (juce::roundToInt (inner.getWidth() * value / 100.0));
}

void UpdateDownloadProgress::paint (juce::Graphics& g)
{
    auto* scheme = WindowScheme::GetInstance();
    g.fillAll (scheme != nullptr ? scheme->GetPalette().GetRoles().meterBackground : juce::Colours::black);
    g.setColour (scheme != nullptr ? scheme->GetPalette().GetRoles().accent : juce::Colour (0xff8dc63f));
    g.fillRect (GetFilledArea());
}
