// The language manager on real library folders: the language settings file's lines and
// encodings, the defaults without one, the font slots, the languages offered and the one picked
// at start, the switch of the library's files to another language, the installed CJK font, and
// the client thread's reads of the code while the message thread switches.

#include "home/languages/LanguageFonts.h"
#include "home/languages/LanguageManager.h"
#include "tests/common/TestSupport.h"
#include "tests/home/LanguagePacks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>

namespace juce
{
// Failures show the lines rather than the array's bytes.
inline void PrintTo (const StringArray& lines, std::ostream* os) { *os << "\n  " << lines.joinIntoString ("\n  "); }
}

using namespace LanguagePacks;

namespace
{
// JUCE's current translations belong to the whole process. Clearing them on the way in and out
// keeps a test from seeing the texts of an earlier one or leaving its own behind.
struct ScopedNoTranslations
{
    ScopedNoTranslations() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
    ~ScopedNoTranslations() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

// The file's size and an FNV-1a hash of its bytes: files of one colour or text are told apart.
juce::String Digest (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    juce::uint64 hash = 14695981039346656037ull;
    // The product wraps around at 64 bits, as the hash intends. A file that cannot be read leaves
    // the block empty, so it gives size 0 and the starting value, the same as an empty file.
    for (size_t i = 0; i < data.getSize(); ++i)
        hash = (hash ^ (juce::uint8) data[i]) * 1099511628211ull;
    return juce::String ((juce::int64) data.getSize()) + ":" + juce::String::toHexString ((juce::int64) hash);
}

class Languages : public ::testing::Test
{
protected:
    juce::File Root() const { return temp.Get(); }
    juce::File User() const { return temp / "User"; }

    // The User folder is there before a manager is made, as the manager looks in it for the
    // language to start with.
    void SetUp() override { User().createDirectory(); }

    // Making the manager already looks for the packs and picks the language, so a test writes its
    // packs and User files before calling this.
    std::unique_ptr<LanguageManager> Make() { return std::make_unique<LanguageManager> (Root()); }

    // Every file under the folder as "path digest", sorted, for comparing trees.
    juce::StringArray Tree (const juce::String& under) const
    {
        // Paths are relative to the library's root and not to the folder asked for, so the lines
        // of several folders can be joined and compared as one list. Only files are listed: an
        // empty folder leaves no trace. The sort respects case, as the sort of an expected list
        // must too.
        juce::StringArray lines;
        for (const auto& entry : juce::RangedDirectoryIterator (Root().getChildFile (under), true, "*", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            lines.add (file.getRelativePathFrom (Root()) + " " + Digest (file));
        }
        lines.sort (false);
        return lines;
    }

    // Members are destroyed in reverse order, so the translations are cleared before the folder
    // goes. A manager held by the test's body is gone before both.
    TempFolder temp;
    ScopedNoTranslations noTranslations;
};
} // namespace

TEST_F (Languages, SettingsFileLinesFollowTheReadingRules)
{
    struct Case
    {
        const char* what;
        const char* lines;
        std::function<void (const LanguageInfo&)> check;
    };
    // One manager reads all the cases in turn, so a read must start from the defaults and not from
    // the language before it. The second case shows this: the font set by the first must be gone
    // for the result to equal the English defaults. The texts also mix the three line endings, and
    // some end without one.
    const Case cases[] = {
        { "a key in lower case is a key", "windows 10 font: Segoe UI\r\n",
          [] (const LanguageInfo& i) { EXPECT_EQ (i.windows10Font, "Segoe UI"); } },
        { "a leading colon, no colon and an unknown key change nothing", ": Region\nRegion France\nColour: blue\n",
          [] (const LanguageInfo& i) { EXPECT_EQ (i, LanguageInfo::MakeEnglishDefaults()); } },
        { "a repeated key: the later line wins; blanks around key and value go", "  Region :  A  \rRegion: B\r",
          [] (const LanguageInfo& i) { EXPECT_EQ (i.region, "B"); } },
        { "a value may hold colons", "Image URL: http://host/x.png\n",
          [] (const LanguageInfo& i) { EXPECT_EQ (i.imageUrl, "http://host/x.png"); } },
        { "number order 1", "Natural Number Order: 1", [] (const LanguageInfo& i) { EXPECT_TRUE (i.naturalNumberOrder); } },
        { "number order \" 1 \"", "Natural Number Order:  1 ", [] (const LanguageInfo& i) { EXPECT_TRUE (i.naturalNumberOrder); } },
        { "number order 2", "Natural Number Order: 2", [] (const LanguageInfo& i) { EXPECT_FALSE (i.naturalNumberOrder); } },
        { "number order a word", "Natural Number Order: yes", [] (const LanguageInfo& i) { EXPECT_FALSE (i.naturalNumberOrder); } },
        { "the Android font is fixed", "Android Font: Roboto\n",
          [] (const LanguageInfo& i) { EXPECT_EQ (i.androidFont, "Tinderbolt-Regular.ttf"); } },
        { "every key", "Language Code: xx\nLanguage: L\nRegion: R\nImage URL: u\nWindows Font: a\nWindows 7 Font: b\n"
                       "Windows 8 Font: c\nWindows 8.1 Font: d\nOSX Font: e\niOS Font: f\n",
          [] (const LanguageInfo& i)
          {
              // The text sets ten keys and leaves out the one for Windows 10, so the ninth value
              // here stays at its default, Arial.
              EXPECT_EQ (juce::StringArray (juce::StringArray { i.code, i.language, i.region, i.imageUrl, i.windowsFont, i.windows7Font,
                                              i.windows8Font, i.windows81Font, i.windows10Font, i.osxFont, i.iosFont }),
                         juce::StringArray (juce::StringArray { "xx", "L", "R", "u", "a", "b", "c", "d", "Arial", "e", "f" }));
          } },
    };
    auto manager = Make();
    const auto file = temp / "test.sld";
    for (const auto& c : cases)
    {
        // The same path is rewritten for each case, so the manager has to read the file again and
        // cannot go by its name.
        file.replaceWithText (c.lines);
        EXPECT_TRUE (manager->ReadLanguageSettings (file.getFullPathName()));
        SCOPED_TRACE (c.what);
        c.check (manager->GetCurrentLanguage());
    }
}

TEST_F (Languages, SettingsFilesAreReadInUtf8WithAndWithoutTheirMarkAndInUtf16)
{
    // The literal is split after \xa7 because a hex escape takes in all hex digits that follow,
    // and the "a" of "ais" is one. The region is a character of four UTF-8 bytes, which needs two
    // units in UTF-16.
    const juce::String text = juce::String::fromUTF8 ("Language: Fran\xc3\xa7" "ais\r\nRegion: \xf0\x9f\x8e\xb5\r\n");
    const auto file = temp / "x.sld";
    auto manager = Make();
    const auto utf8 = text.toUTF8();
    struct Encoding { const char* what; juce::MemoryBlock data; };
    juce::MemoryBlock withMark ("\xef\xbb\xbf", 3);
    // sizeInBytes counts the terminating zero, which does not belong in the file, hence the - 1.
    withMark.append (utf8.getAddress(), utf8.sizeInBytes() - 1);
    const Encoding encodings[] = {
        { "UTF-8", juce::MemoryBlock (utf8.getAddress(), utf8.sizeInBytes() - 1) },
        { "UTF-8 with its mark", withMark },
        { "UTF-16LE", EncodeUtf16LE (text) },
    };
    for (const auto& e : encodings)
    {
        file.replaceWithData (e.data.getData(), e.data.getSize());
        manager->ReadLanguageSettings (file.getFullPathName());
        // The language is on the first line, directly behind the mark. A mark left in the text
        // would become part of the key, and the language would not be found.
        EXPECT_EQ (manager->GetCurrentLanguage().language, juce::String::fromUTF8 ("Fran\xc3\xa7" "ais")) << e.what;
        EXPECT_EQ (manager->GetCurrentLanguage().region, juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5")) << e.what;
    }
}

TEST_F (Languages, WithoutASettingsFileTheDefaultsComeFromTheTranslationsOrFromEnglish)
{
    auto manager = Make();
    const auto english = LanguageInfo::MakeEnglishDefaults();
    // No path and a path without a file are treated alike: the read succeeds and gives the
    // defaults.
    EXPECT_TRUE (manager->ReadLanguageSettings ({}));
    EXPECT_EQ (manager->GetCurrentLanguage(), english);
    EXPECT_TRUE (manager->ReadLanguageSettings ((temp / "missing.sld").getFullPathName()));
    EXPECT_EQ (manager->GetCurrentLanguage(), english);

    // JUCE takes ownership of the mappings and deletes the former ones. The manager does not
    // follow the change by itself, so the settings are read again after each new set of mappings.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Simplified CHINESE\n", false));
    manager->ReadLanguageSettings ({});
    const auto zh = manager->GetCurrentLanguage();
    // The code comes from finding "chinese" within the name in any case, while the name itself is
    // kept as spelled. The image is named after the code, which gives "zh.png".
    EXPECT_EQ (zh.code, "zh");
    EXPECT_EQ (zh.language, "Simplified CHINESE");
    EXPECT_EQ (zh.region, "");
    EXPECT_FALSE (zh.naturalNumberOrder);
    EXPECT_EQ (zh.imageUrl, "zh.png");
    for (const auto& font : { zh.windowsFont, zh.windows7Font, zh.windows8Font, zh.windows81Font, zh.windows10Font })
        EXPECT_EQ (font, "Microsoft YaHei");
    EXPECT_EQ (zh.osxFont, "Arial Unicode MS");
    EXPECT_EQ (zh.iosFont, "Arial Unicode MS");
    EXPECT_EQ (zh.androidFont, "Tinderbolt-Regular.ttf");
    EXPECT_EQ (manager->GetLanguageCode(), "zh");

    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Japanese\n", false));
    manager->ReadLanguageSettings ({});
    const auto jp = manager->GetCurrentLanguage();
    // Unlike Chinese, Japanese does not have one font for all the Windows slots: the ones for
    // Windows 7 and 8 differ from the rest.
    EXPECT_EQ (juce::StringArray (juce::StringArray { jp.windowsFont, jp.windows7Font, jp.windows8Font, jp.windows81Font, jp.windows10Font }),
               juce::StringArray (juce::StringArray { "Yu Gothic", "MS UI Gothic", "MS UI Gothic", "Yu Gothic", "Yu Gothic" }));
    EXPECT_TRUE (jp.naturalNumberOrder);

    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Deutsch\n", false));
    manager->ReadLanguageSettings ({});
    // A name that is neither of the known kinds falls back on the English code and fonts, even
    // though translations are in force.
    EXPECT_EQ (manager->GetCurrentLanguage().code, "en");
    EXPECT_EQ (manager->GetCurrentLanguage().windowsFont, "Arial");
}

TEST_F (Languages, TheFontNameFollowsTheSystemsName)
{
    auto manager = Make();
    const auto file = temp / "f.sld";
    struct Case { const char* fonts; const char* os; const char* expected; };
    // An empty slot passes the question on: 8.1 asks the slot of 8, and that one the plain slot.
    // With 8.1 empty and 8 set to E the answer is E; with both empty it is W. Systems without a
    // slot of their own, such as Linux, go straight to the plain one.
    const Case cases[] = {
        { "Windows Font: W\nWindows 7 Font: S\nWindows 8 Font: E\nWindows 8.1 Font: P\nWindows 10 Font: T", "Windows 7", "S" },
        { "Windows Font: W\nWindows 8 Font: E\nWindows 8.1 Font: P", "Windows 8.1", "P" },
        { "Windows Font: W\nWindows 8 Font: E\nWindows 8.1 Font:", "Windows 8.1", "E" },
        { "Windows Font: W\nWindows 8 Font:\nWindows 8.1 Font:", "Windows 8.1", "W" },
        { "Windows Font: W\nWindows 8 Font: E", "Windows 8.0", "E" },
        { "Windows Font: W\nWindows 10 Font: T", "Windows 10", "T" },
        { "Windows Font: W\nWindows 10 Font:", "Windows 10", "W" },
        { "Windows Font: W\nWindows 7 Font: S", "Linux", "W" },
        { "Windows Font: W\nWindows 7 Font: S", "Windows Vista", "W" },
    };
    for (const auto& c : cases)
    {
        // Each file names every slot it sets; the others stay at their default.
        juce::String text = "Windows 7 Font:\nWindows 8 Font:\nWindows 8.1 Font:\nWindows 10 Font:\n";
        // The blank lines come first, because the later of two lines with the same key wins. Put
        // last, they would wipe out the case's own fonts.
        file.replaceWithText (text + c.fonts);
        manager->ReadLanguageSettings (file.getFullPathName());
        EXPECT_EQ (manager->GetFontName (c.os), c.expected) << c.fonts << " on " << c.os;
    }
    // Here the system is Linux: the plain slot.
    EXPECT_EQ (manager->GetFontName(), "W");
}

TEST_F (Languages, OnlyCompletePacksAreOfferedAndOneLanguageOffersNoSwitch)
{
    // Four packs, three of which lack one part each: the splash picture, the flag or the User
    // files. Lacking one is enough to be left out, so the codes hold "de" alone.
    Write (Root(), Pack ("de"));
    Write (Root(), Pack ("fr").NoSplash());
    Write (Root(), Pack ("it").NoFlag());
    Write (Root(), Pack ("nl").NoUser());
    auto manager = Make();
    EXPECT_EQ (manager->GetCodes(), juce::StringArray ("de"));
    EXPECT_FALSE (manager->HasSeveralLanguages());
    // Refused although the pack is complete: with a single language on offer there is nothing to
    // switch between.
    EXPECT_FALSE (manager->InstallLanguageResources ("de"));
    EXPECT_EQ (manager->GetCurrentCode(), "en");
    // The index is the position within the codes found, and the "en" in force by default is not
    // among them.
    EXPECT_EQ (manager->GetCurrentIndex(), -1) << "no folder is named en";

    // The free functions on the instance, out of range.
    EXPECT_EQ (GetLanguageCode (-1), "");
    EXPECT_EQ (GetLanguageCode (1), "");
    EXPECT_EQ (GetLanguageCode (0), "de");
    EXPECT_FALSE (GetLanguageImage (-1).isValid());
    EXPECT_FALSE (GetLanguageImage (1).isValid());
    EXPECT_EQ (GetLanguageImage (0).getPixelAt (3, 3), juce::Colours::red);
    EXPECT_EQ (GetCurrentLanguageIndex(), -1);
    // Deleting the manager also clears the instance. The free functions must cope with that: the
    // code by index is empty then, and the code in force falls back to "en".
    manager.reset();
    EXPECT_EQ (LanguageManager::GetInstance(), nullptr);
    EXPECT_EQ (GetLanguageCode (0), "");
    EXPECT_EQ (LanguageManager::GetLanguageCodeInForce(), "en");
}

TEST_F (Languages, TheFoldersAndFilesOfAPackAreFoundInAnyCase)
{
    // "Locales", "DE.PNG", "SKINS/splash" and "user" spelled otherwise than the manager asks.
    Write (Root(), Pack ("en"));
    // This pack is written by hand, since the point is the spelling of its folders and files. It
    // takes a file system that tells upper and lower case apart for these names to differ from
    // those the manager asks for.
    const auto pack = Root().getChildFile ("locales/de");
    WritePng (pack.getChildFile ("DE.PNG"), juce::Colours::gold);
    WritePng (pack.getChildFile ("SKINS/splash/de.png"), juce::Colours::gold);
    WriteUtf16 (pack.getChildFile ("user/De.Locale"), GermanLocale());
    // Renamed only after both packs are written, as the packs are written under "locales".
    ASSERT_TRUE (Root().getChildFile ("locales").moveFileTo (Root().getChildFile ("Locales")));
    auto manager = Make();
    EXPECT_EQ (manager->GetCodes(), juce::StringArray ("de", "en"));
    EXPECT_EQ (GetLanguageImage (0).getPixelAt (2, 2), juce::Colours::gold);
    ASSERT_TRUE (manager->InstallLanguageResources ("de"));
    // What arrives in the library is spelled in the manager's way, whatever the pack's spelling:
    // "SKINS/splash" becomes "Skins/Splash" and "De.Locale" becomes "de.locale".
    EXPECT_TRUE (Root().getChildFile ("Skins/Splash/de.png").existsAsFile());
    EXPECT_TRUE (User().getChildFile ("de.locale").existsAsFile());
    EXPECT_EQ (juce::translate ("Exit"), "Beenden");
}

TEST_F (Languages, PickingAtStartFollowsTheUserFoldersLocaleFile)
{
    struct Case
    {
        const char* what;
        juce::StringArray userFiles;         // written into User (".locale" ones hold German)
        const char* code;                    // picked
        juce::StringArray leftInUser;
        bool german;                         // German translations in force
        const char* language;                // the settings' language name
    };
    // A single .locale file names the language. Its twin is the .sld file of the same name; when
    // no pack has that code both are deleted, while other files stay. Two .locale files contradict
    // each other, so neither is followed and neither is deleted. "Deutsch" comes from the .sld
    // file and "German" from the translations' own language line.
    const Case cases[] = {
        { "a DE.locale selects de as the file spells it", { "DE.locale", "DE.sld" }, "DE", { "DE.locale", "DE.sld" }, true, "Deutsch" },
        { "no .sld: the translations' defaults", { "de.locale" }, "de", { "de.locale" }, true, "German" },
        { "a code without a pack goes with its twin", { "xx.locale", "xx.sld", "other.txt" }, "en", { "other.txt" }, false, "English" },
        { "two .locale files give en and stay", { "de.locale", "en.locale" }, "en", { "de.locale", "en.locale" }, false, "English" },
        { "none gives en", {}, "en", {}, false, "English" },
    };
    Write (Root(), Pack ("de", juce::Colours::gold).German());
    Write (Root(), Pack ("en"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The packs are shared by the cases, but the translations and the User folder are what
        // picking depends on and changes, so both start afresh in each case.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        User().deleteRecursively();
        User().createDirectory();
        for (const auto& name : c.userFiles)
        {
            if (name.endsWith (".locale"))
                WriteUtf16 (User().getChildFile (name), GermanLocale());
            else if (name.endsWith (".sld"))
                WriteUtf16 (User().getChildFile (name), GermanSettings());
            else
                User().getChildFile (name).replaceWithText ("x");
        }
        // Made after the User files, since the picking happens here. It is destroyed at the end of
        // the pass, so there is no second manager beside the next one.
        auto manager = Make();
        EXPECT_EQ (manager->GetCodes(), juce::StringArray ("de", "en"));
        EXPECT_TRUE (manager->HasSeveralLanguages());
        EXPECT_EQ (manager->GetCurrentCode(), c.code);
        juce::StringArray left;
        for (const auto& entry : juce::RangedDirectoryIterator (User(), false, "*", juce::File::findFiles))
            left.add (entry.getFile().getFileName());
        left.sort (false);
        EXPECT_EQ (left, c.leftInUser);
        EXPECT_EQ (juce::translate ("New Song"), c.german ? "Neuer Song" : "New Song");
        EXPECT_EQ (manager->GetCurrentLanguage().language, c.language);
        // The codes are sorted, so "de" is at 0 and "en" at 1. The code may be spelled "DE" as in
        // the file and still finds the pack "de".
        EXPECT_EQ (manager->GetCurrentIndex(), juce::String (c.code).equalsIgnoreCase ("de") ? 0 : 1);
    }
}

TEST_F (Languages, ASwitchBringsTheOtherLanguagesFilesIntoTheLibraryAndARestartKeepsIt)
{
    // The library's own files, some of which the packs replace.
    WritePng (Root().getChildFile ("Skins/Splash/splash_en.png"), juce::Colours::red, 40, 30);
    WritePng (Root().getChildFile ("Skins/button.png"), juce::Colours::grey);
    WritePng (Root().getChildFile ("Skins/own.png"), juce::Colours::grey);
    Root().getChildFile ("Plugins").createDirectory();
    Root().getChildFile ("Plugins/own.plugin").replaceWithText ("own");
    Root().getChildFile ("Plugins/Hall.plugin").replaceWithText ("en Hall.plugin");
    WritePng (Root().getChildFile ("Riffmason/Tinderbolt Lessons/Intro/step1.png"), juce::Colours::red);
    Root().getChildFile ("Riffmason/Tinderbolt Lessons/Intro/Intro.lesson").replaceWithText ("lesson");
    Root().getChildFile ("Riffmason/Tinderbolt Lessons/Beats").createDirectory();

    // A pack's lists also say what goes when its language is left. Hall.plugin is listed here and
    // so disappears on the switch to German, which own.plugin does not.
    Pack en ("en");
    en.skinImages = { "button.png" };
    en.pluginPacks = { "Hall.plugin" };
    en.lessonImages = { "Intro/step1.png" };
    // Two entries must not arrive: readme.txt, which is no plugin, and the picture for "Missing",
    // a lesson folder the library does not have. "Beats" exists, though empty, so its picture does
    // arrive.
    auto de = Pack ("de", juce::Colours::gold).German();
    de.skinImages = { "button.png", "BUTTON_de.png" };
    de.pluginPacks = { "Halle.plugin", "readme.txt" };
    de.lessonImages = { "Intro/step1.png", "Beats/step2.png", "Missing/step3.png" };
    Write (Root(), en);
    Write (Root(), de);

    auto manager = Make();
    ASSERT_EQ (manager->GetCurrentCode(), "en");
    ASSERT_TRUE (manager->InstallLanguageResources ("de"));
    EXPECT_EQ (manager->GetCurrentCode(), "de");
    EXPECT_EQ (juce::translate ("Settings"), "Einstellungen");
    EXPECT_EQ (manager->GetLanguageCode(), "de");

    const auto hex = [] (const juce::File& f) { return Digest (f); };
    const auto deFolder = Root().getChildFile ("locales/de");
    // Built after the switch. The German files are compared with the bytes in their pack. For
    // own.plugin, own.png and the lesson the digest is taken from the library's file itself, so
    // those lines check that the file is there.
    const juce::StringArray expected = [&]
    {
        juce::StringArray lines {
            "Plugins/Halle.plugin " + hex (deFolder.getChildFile ("Plugins/Halle.plugin")),
            "Plugins/own.plugin " + hex (Root().getChildFile ("Plugins/own.plugin")),
            "Riffmason/Tinderbolt Lessons/Beats/step2.png " + hex (deFolder.getChildFile ("Riffmason/Tinderbolt Lessons/Beats/step2.png")),
            "Riffmason/Tinderbolt Lessons/Intro/Intro.lesson " + hex (Root().getChildFile ("Riffmason/Tinderbolt Lessons/Intro/Intro.lesson")),
            "Riffmason/Tinderbolt Lessons/Intro/step1.png " + hex (deFolder.getChildFile ("Riffmason/Tinderbolt Lessons/Intro/step1.png")),
            "Skins/BUTTON_de.png " + hex (deFolder.getChildFile ("Skins/BUTTON_de.png")),
            "Skins/Splash/splash_de.png " + hex (deFolder.getChildFile ("Skins/Splash/splash_de.png")),
            "Skins/button.png " + hex (deFolder.getChildFile ("Skins/button.png")),
            "Skins/own.png " + hex (Root().getChildFile ("Skins/own.png")),
            "User/de.locale " + hex (deFolder.getChildFile ("User/de.locale")),
            "User/de.sld " + hex (deFolder.getChildFile ("User/de.sld")),
        };
        lines.sort (false);
        return lines;
    }();
    // The whole of the four folders is compared, so a leftover file fails the test as much as a
    // missing one: splash_en.png and Hall.plugin must be gone.
    juce::StringArray actual;
    for (const auto* folder : { "Plugins", "Riffmason", "Skins", "User" })
        actual.addArray (Tree (folder));
    actual.sort (false);
    EXPECT_EQ (actual, expected);
    EXPECT_EQ (hex (Root().getChildFile ("Skins/button.png")), hex (deFolder.getChildFile ("Skins/button.png")));

    // A restart picks German again from the User folder.
    manager.reset();
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    manager = Make();
    EXPECT_EQ (manager->GetCurrentCode(), "de");
    EXPECT_EQ (juce::translate ("Exit"), "Beenden");
    EXPECT_EQ (manager->GetCurrentLanguage().region, "Deutschland");

    // Back to English: its pack has no User files, so the built-in texts and English settings.
    ASSERT_TRUE (manager->InstallLanguageResources ("en"));
    EXPECT_EQ (juce::translate ("Exit"), "Exit");
    EXPECT_EQ (manager->GetCurrentLanguage(), LanguageInfo::MakeEnglishDefaults());
    EXPECT_EQ (Tree ("User"), juce::StringArray());
    EXPECT_FALSE (Root().getChildFile ("Plugins/Halle.plugin").exists());
    EXPECT_TRUE (Root().getChildFile ("Plugins/Hall.plugin").existsAsFile());
    EXPECT_FALSE (Root().getChildFile ("Skins/BUTTON_de.png").exists());
    EXPECT_TRUE (Root().getChildFile ("Skins/own.png").existsAsFile());
    EXPECT_TRUE (Root().getChildFile ("Skins/Splash/splash_en.png").existsAsFile());
    EXPECT_FALSE (Root().getChildFile ("Riffmason/Tinderbolt Lessons/Beats/step2.png").exists());
    EXPECT_FALSE (manager->InstallLanguageResources ("xx")) << "a code without a pack";
}

TEST_F (Languages, LoadingTranslationsOfNoFileKeepsThoseInForce)
{
    const auto file = temp / "t.locale";
    WriteUtf16 (file, GermanLocale());
    EXPECT_TRUE (LoadTranslations (file.getFullPathName()));
    EXPECT_EQ (juce::translate ("Exit"), "Beenden");
    // A missing file is a failure and leaves the translations alone, whereas an empty path below
    // is a request for the built-in texts: it succeeds and removes the mappings.
    EXPECT_FALSE (LoadTranslations ((temp / "none.locale").getFullPathName()));
    EXPECT_EQ (juce::translate ("Exit"), "Beenden");
    EXPECT_TRUE (LoadTranslations ({}));
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
}

TEST_F (Languages, LanguageCodesFromTheLanguageName)
{
    struct Case { const char* name; const char* expected; };
    // The known names are looked for inside the language name, in any case, so "SPANISH (Mexico)"
    // gives es. Chinese goes before Spanish wherever it stands, and an unknown name gives back the
    // caller's own code, here "xx".
    const Case cases[] = { { "Chinese", "zh" }, { "SPANISH (Mexico)", "es" }, { "japanese", "jp" }, { "Deutsch", "xx" },
                           { "Spanish Chinese", "zh" } };
    // These two have to run before the manager is made and the mappings are set, as they check the
    // fallback without either.
    EXPECT_EQ (GetTranslatedLanguageCode ("xx"), "xx") << "no translations";
    EXPECT_EQ (GetSpecialLanguageCode ("xx"), "xx") << "no manager";
    auto manager = Make();
    const auto file = temp / "n.sld";
    for (const auto& c : cases)
    {
        // The two functions have different sources, the first the translations in force and the
        // second the manager's settings, so the name is put in both places.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (juce::String ("language: ") + c.name + "\n", false));
        EXPECT_EQ (GetTranslatedLanguageCode ("xx"), c.expected) << c.name;
        file.replaceWithText (juce::String ("Language: ") + c.name);
        manager->ReadLanguageSettings (file.getFullPathName());
        EXPECT_EQ (GetSpecialLanguageCode ("xx"), c.expected) << c.name;
    }
}

TEST_F (Languages, AChinesePackDrawsItsTextInAnInstalledCjkFont)
{
    Write (Root(), Pack ("en"));
    Write (Root(), Pack ("zh"));
    // The file is put into the User folder directly, without a switch, so that the manager picks
    // Chinese when it is made.
    WriteUtf16 (User().getChildFile ("zh.locale"),
                juce::String::fromUTF8 ("language: Chinese\r\n\"New Song\" = \"\xe6\x96\xb0\xe6\xad\x8c\xe6\x9b\xb2\"\r\n"));
    auto manager = Make();
    ASSERT_EQ (manager->GetCurrentCode(), "zh");
    // GetFontName gives the name from the settings, whether installed or not. GetLanguageFontName
    // turns it into a family this system has, so the test needs that family installed.
    EXPECT_EQ (manager->GetFontName(), "Microsoft YaHei");
    EXPECT_EQ (GetLanguageFontName(), "WenQuanYi Micro Hei") << "fontconfig's match for the name and zh-cn";
    EXPECT_EQ (ResolveInstalledFontFamily ("Yu Gothic", "jp"), "WenQuanYi Micro Hei") << "its Japanese coverage";
    EXPECT_NE (ResolveInstalledFontFamily ("Arial", "en"), "") << "some installed family stands in";

    // The label's text in that font leaves ink inside the label's bounds.
    const juce::Rectangle<int> label (10, 10, 120, 30);
    juce::Image image (juce::Image::RGB, 140, 50, true);
    {
        // The braces end the Graphics object before the pixels are read, so the drawing is
        // finished by then.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (GetLanguageFontName(), 20.0f, juce::Font::plain));
        g.drawText (juce::translate ("New Song"), label, juce::Justification::centredLeft, false);
    }
    // Dark pixels are sorted into two counters by where they lie. The image leaves 10 pixels free
    // on each side of the label, so glyphs that reach beyond it are caught in outside and not cut
    // off unseen.
    int ink = 0, outside = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                (label.contains (x, y) ? ink : outside) += 1;
    EXPECT_GT (ink, 60) << "three CJK glyphs";
    EXPECT_EQ (outside, 0);
}

TEST_F (Languages, TheClientThreadReadsTheCodeWhileTheMessageThreadSwitches)
{
    Write (Root(), Pack ("en"));
    Write (Root(), Pack ("de", juce::Colours::gold).German());
    auto manager = Make();
    // Shared by both threads, hence atomic. Declared before the thread, they also outlive it, as
    // it is joined in this function.
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, bad { 0 };
    std::thread client ([&]
    {
        while (! stop.load())
        {
            // Asked through the static function and not through the manager, which the other
            // thread deletes while this loop runs. Without a manager the answer is "en", so that
            // value is right during the deletion too.
            const auto code = LanguageManager::GetLanguageCodeInForce();
            if (code != "en" && code != "de")
                ++bad;
            ++reads;
        }
    });
    // Even passes switch to German and odd ones to English, so each call is a real change of
    // language. No fatal assertion may stand between here and the join: returning with the thread
    // unjoined would end the whole program.
    for (int i = 0; i < 20; ++i)
        manager->InstallLanguageResources (i % 2 == 0 ? "de" : "en");
    manager.reset();   // a read during the deletion sees the manager or none
    // The client may get going late, so the test waits until some reads have happened; otherwise a
    // count of no bad ones would say nothing.
    WaitUntil ([&] { return reads.load() > 10; });
    stop = true;
    client.join();
    EXPECT_EQ (bad.load(), 0);
}
