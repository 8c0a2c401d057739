/*
 * Paints the bar from the public fields as they stand at each paint, where failed overrides the
 * other two and pending matters only while percent is 0.
 */
#include "online/store/StoreDownloadProgress.h"

#include "app/DrawingHelpers.h"
#include "online/store/StoreLook.h"

#include <cmath>

StoreDownloadProgress::StoreDownloadProgress (const juce::Font& f)
    : font (f)
{
    setInterceptsMouseClicks (false, false);
}

int StoreDownloadProgress::BarWidth (int innerWidth, int value)
{
    // The value is clamped before scaling: in 98 pixels, 50 gives 49, and 150 gives the full 98.
    return (int) std::lround (innerWidth * juce::jlimit (0, 100, value) / 100.0);
}

void StoreDownloadProgress::paint (juce::Graphics& g)
{
    const auto inner = getLocalBounds().reduced (1);
    if (failed)
    {
        DrawPanelInRect (g, inner, FailedColour(), juce::Colours::transparentBlack);
        return;
    }
    const int width = BarWidth (inner.getWidth(), percent);
    if (width > 0)
        DrawPanelInRect (g, inner.withWidth (width), BarColour(), juce::Colours::transparentBlack);
    // At 0 percent the bar was skipped above, so a queued download leaves the area empty.
    if (pending && percent == 0)
        return;
    g.setFont (font);
    g.setColour (StoreLook::Text());
    g.drawText (juce::String (juce::jlimit (0, 100, percent)) + "%", inner, juce::Justification::centred, false);
}
