/*
 * Shows a drawable as one row of a popup menu. The constructor renders it once at the unscaled
 * item size, while getIdealSize and paint read the interface scale when they are called. Since
 * paint draws from the drawable itself, the drawable must stay alive for as long as the item can
 * be painted.
 */
#include "ui/CustomMenuItem.h"

#include "app/AppState.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"

CustomMenuItem::CustomMenuItem (const juce::Drawable* d, int x, int y, int width, int height)
    : juce::PopupMenu::CustomComponent (true), drawable (d), insetX (x), insetY (y), itemWidth (width), itemHeight (height)
{
    if (drawable != nullptr && width > 0 && height > 0)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        drawable->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), juce::RectanglePlacement::stretchToFit, 1.0f);
        rendered.setImage (image);
    }
    setInterceptsMouseClicks (false, false);
    setBounds (0, 0, width, height);
}

void CustomMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    const double scale = GetInterfaceScale();
    // The cast truncates: an item 25 wide at a scale of 1.5 asks for 37.
    idealWidth = (int) (itemWidth * scale);
    idealHeight = (int) (itemHeight * scale);
}

void CustomMenuItem::paint (juce::Graphics& g)
{
    if (drawable == nullptr)
        return;
    const int u = GetDrawingMetrics().skinUnit;
    const float scale = (float) GetInterfaceScale();
    // The insets are scaled, the skin unit is used as it is. At a width of 100 with u = 2, insetX
    // = 4 and a scale of 1.5, the picture gets 96 - 12 = 84.
    const auto area = juce::Rectangle<float> ((float) u, (float) u, (float) (getWidth() - 2 * u), (float) (getHeight() - 2 * u))
                          .reduced ((float) insetX * scale, (float) insetY * scale);
    if (! area.isEmpty())
        drawable->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
}
