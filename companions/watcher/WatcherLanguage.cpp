/*
 * Installs a user's translations and chooses a font able to show them. LoadLanguage replaces the
 * process-wide mappings, then passes the same file to SetUpLanguageFont, which only computes a
 * name. That name reaches the look-and-feel last, so both outcomes, file or no file, set a face.
 */
#include "companions/watcher/WatcherLanguage.h"

#include "platform/FolderListing.h"

#include "home/languages/TranslationText.h"

namespace Companions
{
juce::String SetUpLanguageFont (const juce::File& localeFile, const juce::String& osName)
{
    // For "jp.locale" this gives "jp.sld" and the code "jp"; the comparisons below are
    // case-sensitive, and an unlisted code keeps Arial.
    const auto settings = localeFile.withFileExtension ("sld");
    const auto code = settings.getFileNameWithoutExtension();

    // Windows Font, Windows 7 Font, Windows 8 Font, Windows 10 Font
    juce::StringArray slots { "Arial", "Arial", "Arial", "Arial" };
    if (code == "zh")
        slots = { "Microsoft YaHei", "Microsoft YaHei", "Microsoft YaHei", "Microsoft YaHei" };
    else if (code == "jp")
        slots = { "Yu Gothic", "MS UI Gothic", "Yu Gothic", "Yu Gothic" };
    else if (code == "kr")
        slots = { "Malgun Gothic", "Malgun Gothic", "Malgun Gothic", "Malgun Gothic" };

    // Same order as slots, since a key's index here selects the slot it overrides.
    const juce::StringArray keys { "Windows Font", "Windows 7 Font", "Windows 8 Font", "Windows 10 Font" };
    if (settings.existsAsFile())
    {
        juce::StringArray lines;
        lines.addLines (settings.loadFileAsString());
        for (auto line : lines)
        {
            line = line.trim();
            const auto colon = line.indexOfChar (':');
            // Skips lines with no colon (-1) or no key before it (0).
            if (colon < 1)
                continue;
            const auto index = keys.indexOf (line.substring (0, colon).trim());
            if (index >= 0)
                slots.set (index, line.substring (colon + 1).trim());
        }
    }

    // An emptied slot falls through to the general one, as does a system matching no test, such as
    // Windows 11.
    if (osName.contains ("Windows 7") && slots[1].isNotEmpty())
        return slots[1];
    if (osName.contains ("Windows 8") && slots[2].isNotEmpty())
        return slots[2];
    if (osName.contains ("Windows 10") && slots[3].isNotEmpty())
        return slots[3];
    return slots[0];
}

juce::String LoadLanguage (const juce::File& userFolder, juce::LookAndFeel& lookAndFeel)
{
    auto files = FolderListing::FindChildFiles (userFolder, juce::File::findFiles, false, "*.locale");
    // Makes the choice among several files independent of listing order.
    files.sort();

    juce::String font = "Arial";
    if (! files.isEmpty() && files[0].existsAsFile())
    {
        // The program's decoder and guard: the framework's own reader runs past a text that ends
        // in a backslash.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (GuardLocalisedText (ReadTextFileForImport (files[0])), true));
        font = SetUpLanguageFont (files[0], juce::SystemStats::getOperatingSystemName());
    }
    else
    {
        // Drops earlier mappings, so texts appear untranslated.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    lookAndFeel.setDefaultSansSerifTypefaceName (font);
    return font;
}
} // namespace Companions
