#pragma once

#include "app/SchemeMetrics.h"

#include <juce_graphics/juce_graphics.h>

/** The store's colours, sizes and fonts, read from the window scheme (a dark scheme at scale 1
    when none exists). Message thread. */
class StoreLook
{
public:
    static const SchemeMetrics& Metrics();
    static juce::Colour Background();     // every store page and tile
    static juce::Colour Tile();
    static juce::Colour Text();
    static juce::Colour Title();
    static juce::Colour Dimmed();
    static juce::Colour Link();
    static juce::Colour Attention();
    static juce::Colour Button();
    static juce::Colour ControlOutline();
    static juce::Colour Focus() { return juce::Colour (0xffffffff); }

    static int Margin() { return Metrics().borderUnit; }
    static int Gap() { return Metrics().marginSize; }
    static int ButtonWidth() { return Metrics().controlWidth; }
    static int ButtonHeight() { return Metrics().controlHeight; }
    static int WideButtonWidth() { return Metrics().wideControlWidth; }
    static float SmallFontHeight() { return Metrics().fontHeights[2]; }
    static float MediumFontHeight() { return Metrics().fontHeights[3]; }
    static float LargeFontHeight() { return Metrics().fontHeights[4]; }

    /** The language's font at a height, bold or plain. */
    static juce::Font MakeFont (float height, bool bold);
    /** The skin's icon of a package type code (1 loops to 4 features), or null. */
    static const char* TypeIconName (int typeCode);
    /** An image of the skin, empty when there is none. */
    static juce::Image SkinImage (const juce::String& name);
};
