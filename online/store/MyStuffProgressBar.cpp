/*
 * Paints a download's state from three values that Set stores together, with failure winning over
 * the percent and the pending flag. Set clamps the percent to 0 to 100, so the bar set through it
 * cannot outgrow its frame.
 */
#include "online/store/MyStuffProgressBar.h"

#include "app/DrawingHelpers.h"
#include "online/store/StoreLook.h"

MyStuffProgressBar::MyStuffProgressBar (juce::Font f) : font (f)
{
    setInterceptsMouseClicks (false, false);
}

void MyStuffProgressBar::Set (int newPercent, bool isFailed, bool isPending)
{
    percent = juce::jlimit (0, 100, newPercent);
    failed = isFailed;
    pending = isPending;
    repaint();
}

void MyStuffProgressBar::paint (juce::Graphics& g)
{
    const auto inner = getLocalBounds().reduced (1);
    if (failed)
    {
        DrawPanelAt (g, inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(), juce::Colour (failedColour),
                     juce::Colours::transparentBlack);
        return;
    }
    // With an inner width of 148, 42 percent gives 62 pixels. A width that rounds to zero draws no
    // panel.
    const int width = juce::roundToInt (inner.getWidth() * percent / 100.0);
    if (width > 0)
        DrawPanelAt (g, inner.getX(), inner.getY(), width, inner.getHeight(), juce::Colour (barColour),
                     juce::Colours::transparentBlack);
    if (pending && percent == 0)
        return;
    g.setColour (StoreLook::Text());
    g.setFont (font);
    g.drawText (juce::String (percent) + "%", inner, juce::Justification::centred, false);
}
