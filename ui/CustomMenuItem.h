#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A popup-menu item that shows one picture, chosen as a whole when clicked. It lets clicks
    through to the row that holds it. The drawable is not owned. Message thread. */
class CustomMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    CustomMenuItem (const juce::Drawable* drawable, int insetX, int insetY, int width, int height);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics& g) override;

private:
    const juce::Drawable* drawable;
    juce::ImageComponent rendered;   // the picture at the item's size, kept for the framework's own menus
    int insetX, insetY, itemWidth, itemHeight;
};
