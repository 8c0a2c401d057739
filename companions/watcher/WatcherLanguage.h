#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Companions
{
/** The font for a language file: the built-in table by the file's language code, overridden by
    the "Windows Font", "Windows 7 Font", "Windows 8 Font" and "Windows 10 Font" lines of the
    ".sld" file beside it, picked by the operating system's name. */
juce::String SetUpLanguageFont (const juce::File& localeFile, const juce::String& operatingSystemName);

/** Loads the first "*.locale" file directly in the folder as the current translations (keys
    without regard to case) and sets its font as the look-and-feel's sans-serif face; without
    one, no translations and "Arial". Returns the font name. Message thread. */
juce::String LoadLanguage (const juce::File& userFolder, juce::LookAndFeel& lookAndFeel);
} // namespace Companions
