/*
 * Asks fontconfig for the installed family closest to a font name and a language, and gives back
 * the requested name whenever fontconfig yields no pattern, match or family.
 */
#include "home/languages/LanguageFonts.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

juce::String GetFontLanguageForCode (const juce::String& languageCode)
{
    if (languageCode.equalsIgnoreCase ("zh"))
        return "zh-cn";
    if (languageCode.equalsIgnoreCase ("jp"))
        return "ja";
    return languageCode.toLowerCase();
}

juce::String ResolveInstalledFontFamily (const juce::String& fontName, const juce::String& languageCode)
{
    // fontconfig's configuration is not for concurrent first use.
    static std::mutex fontconfigLock;
    const std::lock_guard<std::mutex> sl (fontconfigLock);

    auto* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return fontName;
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (fontName.toRawUTF8()));
    // A pattern's families rank in the order added, so the generic one counts only after the
    // requested name.
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
    const auto language = GetFontLanguageForCode (languageCode);
    if (language.isNotEmpty())
        FcPatternAddString (pattern, FC_LANG, reinterpret_cast<const FcChar8*> (language.toRawUTF8()));
    // FcFontMatch expects both substitutions first: the configuration's rules, then defaults for
    // properties still unset.
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    juce::String family;
    FcResult result = FcResultNoMatch;
    if (auto* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcChar8* name = nullptr;
        // The name points into the match, so it is copied before the match is destroyed.
        if (FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr)
            family = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));
        FcPatternDestroy (match);
    }
    FcPatternDestroy (pattern);
    return family.isNotEmpty() ? family : fontName;
}
