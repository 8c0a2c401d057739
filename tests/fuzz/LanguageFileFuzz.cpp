// The language files as the program reads them: a language settings file (".sld") and a
// translation file (".locale") from a language pack, the translation editors' imports of
// ".locale", two-column and store texts, applied to a table as an import does, and the web
// service's language and translation tables.

#include "tests/fuzz/FuzzTarget.h"

#include "home/languages/TranslationFiles.h"
#include "home/languages/TranslationTables.h"
#include "home/languages/TranslationText.h"
#include "platform/XmlReader.h"

TINDERBOLT_FUZZ_TARGET (language_settings, "tests/fuzz/seeds/languages/*.sld")
{
    auto info = LanguageInfo::MakeEnglishDefaults();
    info.ApplySettingsText (ReadTextFileForImport (WriteFuzzInput (data, size, "x.sld")));
    (void) info.GetFontForSystem ("Windows 8.1");
    (void) info.ToSettingsText();
}

TINDERBOLT_FUZZ_TARGET (translation_files, "tests/fuzz/seeds/languages/*.locale;tests/fuzz/seeds/languages/*.txt")
{
    const auto text = ReadTextFileForImport (WriteFuzzInput (data, size, "x.locale"));
    // The framework's reader, as the language in force is loaded.
    const juce::LocalisedStrings strings (GuardLocalisedText (text), false);
    (void) strings.translate ("Language");

    std::vector<TranslationRow> rows (2);
    rows[0].id = 1;
    rows[0].english = rows[0].englishSaved = "Language";
    rows[1].id = 2;
    rows[1].english = rows[1].englishSaved = "Say \"Hi\"";
    ApplyImportedPairs (rows, ReadLocalePairs (text, "German"), TranslationFileKind::locale);
    ApplyImportedPairs (rows, ReadTextPairs (text, "German"), TranslationFileKind::text);
    int index = -1;

    std::vector<StoreTranslationRow> store (1);
    store[0].packageId = 12;
    for (const auto& line : ReadStoreTextLines (text, "German"))
        ApplyImportedStoreLine (store, line, index);

    std::vector<const TranslationRow*> all;
    for (const auto& row : rows)
        all.push_back (&row);
    (void) MakeTranslationText ("German", all);
    (void) EncodeUtf16LE (MakeLocaleText (LanguageInfo::MakeEnglishDefaults(), all));
}

TINDERBOLT_FUZZ_TARGET (translation_tables, "tests/fuzz/seeds/languages/*.xml")
{
    // A reply of the web service, through the guarded entry as the client reads it.
    const auto root = ParseWholeXmlText (FuzzInputText (data, size));
    (void) IsLanguageAdminReply (root.get());
    (void) ReadLanguageTable (root.get());
    for (const auto& row : ReadTranslationTable (root.get()))
        (void) EncodeUtf16LE (row.english + row.translation + row.notes);
    (void) ReadStoreTranslationTable (root.get());
}
