#pragma once

#include <juce_core/juce_core.h>

/** One interface language's settings: the in-memory form of a ".sld" file, and the record the
    translation editors keep a list of. Plain data; any thread that owns it. */
struct LanguageInfo
{
    juce::String code, language, region, imageUrl;
    bool naturalNumberOrder = false;
    juce::String windowsFont, windows7Font, windows8Font, windows81Font, windows10Font;
    juce::String androidFont, osxFont, iosFont;

    /** The settings of English, also those of a ".sld" file before its lines are read. */
    static LanguageInfo MakeEnglishDefaults();
    /** The settings a language without a ".sld" file gets from its translations' language name;
        code is what that name maps to ("zh", "jp", or the default). */
    static LanguageInfo MakeTranslationDefaults (const juce::String& code, const juce::String& languageName);

    /** Applies the lines of a ".sld" text to this record: "key: value", key compared ignoring
        case, unknown keys and lines without a key skipped, a later line winning. */
    void ApplySettingsText (const juce::String& text);

    /** The thirteen "Key: value" lines, each ended by CR LF, in the file's fixed order. */
    juce::String ToSettingsText() const;

    /** The font of the Windows version that osName names ("Windows 8.1"), else the plain slot. */
    juce::String GetFontForSystem (const juce::String& osName) const;

    bool operator== (const LanguageInfo& other) const;
    bool operator!= (const LanguageInfo& other) const { return ! operator== (other); }
};

/** The names of the ".sld" file's keys, shared by its reader and writer. */
namespace LanguageSettingsKeys
{
inline constexpr const char* code = "Language Code";
inline constexpr const char* language = "Language";
inline constexpr const char* region = "Region";
inline constexpr const char* imageUrl = "Image URL";
inline constexpr const char* naturalNumberOrder = "Natural Number Order";
inline constexpr const char* windowsFont = "Windows Font";
inline constexpr const char* windows7Font = "Windows 7 Font";
inline constexpr const char* windows8Font = "Windows 8 Font";
inline constexpr const char* windows81Font = "Windows 8.1 Font";
inline constexpr const char* windows10Font = "Windows 10 Font";
inline constexpr const char* androidFont = "Android Font";
inline constexpr const char* osxFont = "OSX Font";
inline constexpr const char* iosFont = "iOS Font";

/** The Android edition's font, which no ".sld" file changes. */
inline constexpr const char* fixedAndroidFont = "Tinderbolt-Regular.ttf";
}
