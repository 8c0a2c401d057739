#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small download bar of the owned-package rows and of the loop and sound browser: a blue
    bar as wide as the percent with the percent over it, or a red panel without text once the
    download failed. The rows that own it set the three fields and repaint. Message thread. */
class StoreDownloadProgress : public juce::Component
{
public:
    explicit StoreDownloadProgress (const juce::Font& font);

    int percent = 0;        // 0 to 100
    bool failed = false;
    bool pending = false;   // queued: no "0%" yet

    static juce::Colour FailedColour() { return juce::Colour (169, 85, 63); }
    static juce::Colour BarColour() { return juce::Colour (48, 90, 127); }
    /** The bar's width in an inner area of the given width. */
    static int BarWidth (int innerWidth, int percent);

    void paint (juce::Graphics& g) override;

private:
    juce::Font font;
};
