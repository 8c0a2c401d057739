/*
 * Makes default language records, reads and writes them as settings text, and picks the font for a
 * system name. Two tables pair each text key with the field it fills, and reading, writing and
 * comparing all walk them, so a text field added there is covered by all three. The number order,
 * being a bool, is handled apart in each. Reading overwrites just the fields its lines name, so
 * the record must hold its defaults beforehand.
 */
#include "home/languages/LanguageInfo.h"

#include "home/languages/TranslationText.h"

namespace K = LanguageSettingsKeys;

namespace
{
struct KeyField
{
    const char* key;
    juce::String LanguageInfo::* field;
};

// The text fields in the file's order; the number order sits between the image URL and the fonts.
const KeyField textFieldsBefore[] = {
    { K::code, &LanguageInfo::code },
    { K::language, &LanguageInfo::language },
    { K::region, &LanguageInfo::region },
    { K::imageUrl, &LanguageInfo::imageUrl },
};
const KeyField textFieldsAfter[] = {
    { K::windowsFont, &LanguageInfo::windowsFont },
    { K::windows7Font, &LanguageInfo::windows7Font },
    { K::windows8Font, &LanguageInfo::windows8Font },
    { K::windows81Font, &LanguageInfo::windows81Font },
    { K::windows10Font, &LanguageInfo::windows10Font },
    { K::androidFont, &LanguageInfo::androidFont },
    { K::osxFont, &LanguageInfo::osxFont },
    { K::iosFont, &LanguageInfo::iosFont },
};

void SetAllWindowsFonts (LanguageInfo& info, const juce::String& font)
{
    info.windowsFont = info.windows7Font = info.windows8Font = info.windows81Font = info.windows10Font = font;
}
} // namespace

LanguageInfo LanguageInfo::MakeEnglishDefaults()
{
    LanguageInfo info;
    info.code = "en";
    info.language = "English";
    info.region = "United States";
    info.naturalNumberOrder = true;
    info.imageUrl = "en.png";
    SetAllWindowsFonts (info, "Arial");
    info.androidFont = K::fixedAndroidFont;
    info.osxFont = info.iosFont = "Arial";
    return info;
}

LanguageInfo LanguageInfo::MakeTranslationDefaults (const juce::String& code, const juce::String& languageName)
{
    LanguageInfo info;
    info.code = code;
    info.language = languageName;
    // Only Chinese turns natural order off: "zh" or "ZH" gives false, "jp" and "es" give true.
    info.naturalNumberOrder = ! code.equalsIgnoreCase ("zh");
    info.imageUrl = code + ".png";
    if (code.equalsIgnoreCase ("zh"))
    {
        SetAllWindowsFonts (info, "Microsoft YaHei");
    }
    else if (code.equalsIgnoreCase ("jp"))
    {
        info.windowsFont = info.windows81Font = info.windows10Font = "Yu Gothic";
        info.windows7Font = info.windows8Font = "MS UI Gothic";
    }
    else
    {
        SetAllWindowsFonts (info, "Arial");
    }
    info.androidFont = K::fixedAndroidFont;
    info.osxFont = info.iosFont = "Arial Unicode MS";
    return info;
}

void LanguageInfo::ApplySettingsText (const juce::String& text)
{
    for (auto line : SplitTextLines (text))
    {
        line = line.trim();
        const int colon = line.indexOfChar (':');
        // Covers both -1, no colon, and 0, an empty key. The first colon splits, so "Image URL:
        // a:b" keeps "a:b" as its value.
        if (colon <= 0)
            continue;
        const auto key = line.substring (0, colon).trim();
        const auto value = line.substring (colon + 1).trim();

        if (key.equalsIgnoreCase (K::naturalNumberOrder))
        {
            // Just a number equal to 1 gives true; "0", "yes" and an empty value give false.
            naturalNumberOrder = value.getIntValue() == 1;
            continue;
        }
        if (key.equalsIgnoreCase (K::androidFont))
        {
            androidFont = K::fixedAndroidFont;
            continue;
        }
        // An empty value is stored too: "Windows 7 Font:" clears that slot, and GetFontForSystem
        // then falls back to the plain Windows font.
        for (const auto& f : textFieldsBefore)
            if (key.equalsIgnoreCase (f.key))
                this->*f.field = value;
        for (const auto& f : textFieldsAfter)
            if (key.equalsIgnoreCase (f.key))
                this->*f.field = value;
    }
}

juce::String LanguageInfo::ToSettingsText() const
{
    juce::String text;
    const auto line = [&text] (const char* key, const juce::String& value) { text << key << ": " << value << "\r\n"; };
    for (const auto& f : textFieldsBefore)
        line (f.key, this->*f.field);
    line (K::naturalNumberOrder, naturalNumberOrder ? "1" : "0");
    for (const auto& f : textFieldsAfter)
        line (f.key, this->*f.field);
    return text;
}

juce::String LanguageInfo::GetFontForSystem (const juce::String& osName) const
{
    if (osName.containsIgnoreCase ("Windows 7") && windows7Font.isNotEmpty())
        return windows7Font;
    // Tested before "Windows 8", which "Windows 8.1" also contains. With the 8.1 slot empty, such
    // a name goes on to the Windows 8 font, then to the plain one.
    if (osName.containsIgnoreCase ("Windows 8.1") && windows81Font.isNotEmpty())
        return windows81Font;
    if (osName.containsIgnoreCase ("Windows 8") && windows8Font.isNotEmpty())
        return windows8Font;
    if (osName.containsIgnoreCase ("Windows 10") && windows10Font.isNotEmpty())
        return windows10Font;
    // Also reached by names no test matches, such as "Windows 11" or "Linux".
    return windowsFont;
}

// Compares exactly, so "en" and "EN" make two records unequal.
bool LanguageInfo::operator== (const LanguageInfo& other) const
{
    for (const auto& f : textFieldsBefore)
        if (this->*f.field != other.*f.field)
            return false;
    for (const auto& f : textFieldsAfter)
        if (this->*f.field != other.*f.field)
            return false;
    return naturalNumberOrder == other.naturalNumberOrder;
}
