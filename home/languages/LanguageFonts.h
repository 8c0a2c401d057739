#pragma once

#include <juce_core/juce_core.h>

/** Turns a language's font name (written for Windows: "Arial", "Microsoft YaHei") into a family
    that is installed here, through fontconfig: the best match for the name and the language's
    script, which is the default sans family when the named one is missing. Any thread. */
juce::String ResolveInstalledFontFamily (const juce::String& fontName, const juce::String& languageCode);

/** The fontconfig language of a language code: "zh" gives "zh-cn", "jp" gives "ja". */
juce::String GetFontLanguageForCode (const juce::String& languageCode);
