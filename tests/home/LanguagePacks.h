/*
 * Builds language packs on disk for tests. A test describes a pack with chained calls on Pack, and
 * Write turns that description into files, sending pictures through WritePng and translation texts
 * through WriteUtf16. Write only adds or replaces files: writing the same code again with NoFlag()
 * leaves the earlier flag in place, so a test that needs a file absent should start from a fresh
 * root.
 */
#pragma once

// Language packs written into a test library: the pack folder under "locales" with its flag,
// splash, User files and optional skin images, plug-in packs and lesson images.

#include "home/languages/TranslationText.h"

#include <juce_graphics/juce_graphics.h>


namespace LanguagePacks
{
inline void WritePng (const juce::File& file, juce::Colour colour, int width = 24, int height = 16)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    // The temporary Graphics ends with this statement, so the fill is finished before the image is
    // encoded.
    juce::Graphics (image).fillAll (colour);
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so without this a rewritten picture would land
    // behind the old one's bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

inline void WriteUtf16 (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    const auto data = EncodeUtf16LE (text);
    file.replaceWithData (data.getData(), data.getSize());
}

inline juce::String GermanLocale()
{
    return "language: German\r\ncountries: de at\r\n\"Language\" = \"Sprache\"\r\n\"New Song\" = \"Neuer Song\"\r\n"
           "\"Settings\" = \"Einstellungen\"\r\n\"Exit\" = \"Beenden\"\r\n";
}

// Fits the code "de" only: the image URL names de.png, while Write names the flag after the pack's
// code.
inline juce::String GermanSettings()
{
    return "Language Code: de\r\nLanguage: Deutsch\r\nRegion: Deutschland\r\nImage URL: de.png\r\nNatural Number Order: 1\r\n"
           "Windows Font: DejaVu Sans\r\nWindows 7 Font: \r\nWindows 8 Font: \r\nWindows 8.1 Font: \r\nWindows 10 Font: \r\n"
           "Android Font: x\r\nOSX Font: Arial\r\niOS Font: Arial\r\n";
}
struct Pack
{
    Pack (juce::String c, juce::Colour f = juce::Colours::red) : code (std::move (c)), flag (f) {}
    // The setters return the pack itself, so a temporary can be configured inside the call to
    // Write; a reference kept from such a chain would dangle.
    Pack& NoFlag() { withFlag = false; return *this; }
    Pack& NoSplash() { withSplash = false; return *this; }
    Pack& NoUser() { withUser = false; return *this; }
    // Overwrites both texts, so a Locale() call meant to replace the German one must come after
    // it.
    Pack& German() { locale = GermanLocale(); settings = GermanSettings(); return *this; }
    Pack& Locale (const juce::String& text) { locale = text; return *this; }

    juce::String code;                       // the folder's name
    juce::Colour flag;
    bool withFlag = true, withSplash = true, withUser = true;
    bool damagedFlag = false;                // a flag file that is no image
    juce::String locale, settings;           // the User folder's .locale and .sld texts; empty: none
    juce::StringArray skinImages, pluginPacks, lessonImages;   // lessonImages: "Lesson Folder/name.png"
};

/** Writes the pack under root/locales/code; files are told apart by their colour or content. */
inline juce::File Write (const juce::File& root, const Pack& pack)
{
    const auto folder = root.getChildFile ("locales").getChildFile (pack.code);
    folder.createDirectory();
    if (pack.withFlag)
    {
        if (pack.damagedFlag)
            folder.getChildFile (pack.code + ".png").replaceWithText ("not a picture");
        else
            WritePng (folder.getChildFile (pack.code + ".png"), pack.flag);
    }
    // Flag and splash share one colour; the size, 40 by 30 against 24 by 16, tells them apart.
    if (pack.withSplash)
        WritePng (folder.getChildFile ("Skins/Splash/splash_" + pack.code + ".png"), pack.flag, 40, 30);
    // Gives a pack an empty User folder. NoUser() has no effect once a locale or settings text is
    // set, because WriteUtf16 creates the folder itself.
    if (pack.withUser)
        folder.getChildFile ("User").createDirectory();
    if (pack.locale.isNotEmpty())
        WriteUtf16 (folder.getChildFile ("User/" + pack.code + ".locale"), pack.locale);
    if (pack.settings.isNotEmpty())
        WriteUtf16 (folder.getChildFile ("User/" + pack.code + ".sld"), pack.settings);
    for (const auto& name : pack.skinImages)
        WritePng (folder.getChildFile ("Skins/" + name), pack.flag);
    for (const auto& name : pack.pluginPacks)
    {
        // replaceWithText creates no folders, unlike WritePng, so plug-in pack names must be plain
        // file names without a subfolder.
        folder.getChildFile ("Plugins").createDirectory();
        folder.getChildFile ("Plugins/" + name).replaceWithText (pack.code + " " + name);
    }
    for (const auto& name : pack.lessonImages)
        WritePng (folder.getChildFile ("Riffmason/Tinderbolt Lessons/" + name), pack.flag);
    return folder;
}

} // namespace LanguagePacks
