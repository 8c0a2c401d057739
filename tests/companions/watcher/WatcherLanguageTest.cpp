// The watcher's language: the font table over injected system names, and the translations of
// the User folder's ".locale" file.

#include "companions/watcher/WatcherLanguage.h"

#include "companions/common/CustomLookAndFeel.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Companions;

TEST (WatcherLanguage, TheFontTablePicksByCodeSettingsAndSystemName)
{
    TempFolder temp;
    const auto jp = temp / "jp.locale";
    jp.replaceWithText ("");

    struct Case
    {
        const char* sld; // null: no settings file
        const char* os;
        const char* font;
    };
    const Case cases[] = {
        { nullptr, "Windows 7", "MS UI Gothic" },
        { nullptr, "Windows 8.1", "Yu Gothic" },
        { nullptr, "Windows 10 Pro", "Yu Gothic" },
        { nullptr, "Linux", "Yu Gothic" },
        { "Windows 10 Font: Arial Unicode MS", "Windows 10", "Arial Unicode MS" },
        { "Windows 10 Font: Arial Unicode MS", "Windows 7", "MS UI Gothic" },
        { ":Windows Font: Ignored\nWindows Font : Noto Sans CJK JP", "Linux", "Noto Sans CJK JP" },
        { "Windows Font: A\nWindows Font: B", "Linux", "B" },
        { "windows font: lower case key", "Linux", "Yu Gothic" },
        { "Windows 7 Font:", "Windows 7", "Yu Gothic" }, // an empty slot falls through
        { "Windows Font:", "Linux", "" },
    };
    for (const auto& c : cases)
    {
        (temp / "jp.sld").deleteFile();
        if (c.sld != nullptr)
            (temp / "jp.sld").replaceWithText (c.sld);
        EXPECT_EQ (SetUpLanguageFont (jp, c.os), c.font) << (c.sld ? c.sld : "-") << " / " << c.os;
    }

    for (auto [code, font] : { std::pair { "zh", "Microsoft YaHei" }, { "kr", "Malgun Gothic" }, { "es", "Arial" }, { "de", "Arial" } })
        EXPECT_EQ (SetUpLanguageFont (temp.Get().getChildFile (juce::String (code) + ".locale"), "Windows 10"), font);
}

TEST (WatcherLanguage, TheUserFoldersLocaleFileTranslatesAndReloads)
{
    TempFolder temp;
    const auto user = temp / "User";
    user.createDirectory();
    CustomLookAndFeel laf;

    EXPECT_EQ (LoadLanguage (user, laf), "Arial");
    EXPECT_EQ (juce::translate ("Scanning"), "Scanning") << "no file: no translations";

    user.getChildFile ("jp.locale").replaceWithText ("language: Japanese\n\"scanning\" = \"SUKYAN\"\n");
    user.getChildFile ("sub").createDirectory();
    user.getChildFile ("sub/zh.locale").replaceWithText ("\"Scanning\" = \"ZH\"\n");
    EXPECT_EQ (LoadLanguage (user, laf), "Yu Gothic") << "on Linux the plain Windows slot applies";
    EXPECT_EQ (juce::translate ("Scanning"), "SUKYAN") << "keys without regard to case";

    // Replaced by another language: a reload takes its translations and font.
    user.getChildFile ("jp.locale").deleteFile();
    user.getChildFile ("kr.locale").replaceWithText ("\"Scanning\" = \"KR\"\n");
    EXPECT_EQ (LoadLanguage (user, laf), "Malgun Gothic");
    EXPECT_EQ (juce::translate ("Scanning"), "KR");

    // A file cut after a backslash inside a quote: the framework's reader ran past the text's end.
    user.getChildFile ("kr.locale").replaceWithText ("\"Scanning\" = \"KR\"\n\"Done\" = \"x\\");
    EXPECT_EQ (LoadLanguage (user, laf), "Malgun Gothic");
    EXPECT_EQ (juce::translate ("Scanning"), "KR");
    // A UTF-16 file is read through the program's decoder, a character above U+FFFF kept whole
    // (written byte by byte: the framework's UTF-16 writer drops its surrogates).
    const unsigned char utf16[] = { 0xff, 0xfe, '"', 0, 'S', 0, 'c', 0, 'a', 0, 'n', 0, 'n', 0, 'i', 0, 'n', 0, 'g', 0, '"', 0,
                                    ' ', 0, '=', 0, ' ', 0, '"', 0, 0x3c, 0xd8, 0xb5, 0xdf, '"', 0, '\n', 0 };
    user.getChildFile ("kr.locale").replaceWithData (utf16, sizeof (utf16));
    EXPECT_EQ (LoadLanguage (user, laf), "Malgun Gothic");
    EXPECT_EQ (juce::translate ("Scanning"), juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"));

    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
