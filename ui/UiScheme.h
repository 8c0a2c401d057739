#pragma once

#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The scheme's values as the toolkit reads them: fonts 1 to 5 (11, 13, 15, 20 and 24 at scale
    1; the text font is 2, the large font 3, the small font 1) and the skin's images, with a
    dark scheme at scale 1 when none exists. Message thread. */
juce::Font GetSchemeFont (int number);
juce::Image GetSchemeImage (const juce::String& fileName);
juce::Image GetSchemeDisabledImage (const juce::String& fileName);
