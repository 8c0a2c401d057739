/*
 * Draws the label's background and text itself, in the label's own font and on as many lines as
 * fit.
 */
#include "online/store/StoreLabel.h"

void StoreLabel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
    const auto font = getFont();
    const auto area = getBorderSize().subtractedFrom (getLocalBounds());
    // An area 40 high with a font of 15 gives 2 lines; a lower area still gets one.
    const int lines = juce::jmax (1, (int) ((float) area.getHeight() / juce::jmax (1.0f, font.getHeight())));
    g.setColour (findColour (textColourId));
    g.setFont (font);
    g.drawFittedText (getText(), area, getJustificationType(), lines, getMinimumHorizontalScale());
}
