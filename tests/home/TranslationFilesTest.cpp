// The translation editors' files: the line parsers and their quote rules, the imports of
// ".locale", two-column and store texts (other languages, damaged and hostile data), the
// exports' encoding and escaping, which the framework's localised strings and the imports read
// back to what was written, and the safe replacement of a file.

#include "home/languages/TranslationFiles.h"
#include "home/languages/TranslationText.h"
#include "tests/common/TestSupport.h"
#include "tests/home/LanguagePacks.h"

#include <gtest/gtest.h>

namespace
{
const juce::String note = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5");   // U+1F3B5, above the 16-bit range
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

TranslationRow Row (int id, const juce::String& english, const juce::String& translation)
{
    TranslationRow row;
    row.id = id;
    row.english = row.englishSaved = english;
    row.translation = row.translationSaved = translation;
    return row;
}

std::vector<const TranslationRow*> All (const std::vector<TranslationRow>& rows)
{
    std::vector<const TranslationRow*> all;
    for (const auto& row : rows)
        all.push_back (&row);
    return all;
}

juce::MemoryBlock Bytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// The rows every round trip carries: quotes, TABs, line breaks, backslashes, texts already in
// their escaped form, characters above U+FFFF, a text with "…" and an empty translation.
std::vector<TranslationRow> TrickyRows()
{
    return {
        Row (1, "Say \"Hi\"", "Sag \"Hallo\""),
        Row (2, "Tab\there", "Tab\thier"),
        Row (3, "Two\r\nlines", "Zwei\nZeilen\r"),
        Row (4, "Already \\\"escaped\\\" \\n", "Schon \\\"escaped\\\" \\t"),
        Row (5, "Song " + note, "Lied " + note),
        Row (6, "Empty", ""),
        Row (7, "C:\\Path\\file", "C:\\Pfad\\Datei"),
        Row (8, "Wait" + ellipsis, "Warte..."),
        Row (9, "\"Quoted at the start", "\"Zitat"),
    };
}
} // namespace

TEST (TranslationText, QuoteNormalisationAndTextLines)
{
    struct Case { const char* line; bool parsed; const char* key; const char* value; };
    const Case cases[] = {
        { "ab", false, "", "" },                                   // fewer than 3 characters
        { "Key\tValue", true, "Key", "Value" },
        { "Key\t  Value  ", true, "Key", "Value" },
        { "Key\t", true, "Key", "" },                              // a key and a TAB: empty value
        { "Key\t\"Quoted\" rest", true, "Key", "Quoted" },
        { "Key\tHe said \"\"no\"\"", true, "Key", "He said 'no'" },  // doubled quotes: an apostrophe
        { "Key\t\"\"\"x\"\"\"", true, "Key", "x" },                  // three in a row: one
        { "Key\tA \\\"b\\\" c", true, "Key", "A \\\"b\\\" c" },    // escaped quotes do not end it
        { "NoTab here", false, "", "" },
        { "\tValue", false, "", "" },                              // empty key
        { "\"Key\"\t\"Value\"", true, "Key", "Value" },
        { "\"Key\" \"Value\"", true, "Key", "Value" },
        { "\"Key\"=Value", true, "Key", "Value" },
        { "\"Key\"", true, "Key", "" },                            // the quote at the end: no value
        { "\"Key\"x", true, "Key", "" },
        { "\"\"\tValue", true, "'", "Value" },                     // "" is an apostrophe, then the TAB form
        { "\"\" \"x\"\tv", true, "x", "v" },                       // "" " is one quote: a quoted key
        { "\"A \\\"B\\\" C\"\t\"D\"", true, "A \\\"B\\\" C", "D" },
    };
    for (const auto& c : cases)
    {
        const auto parsed = ParseTextLine (c.line);
        EXPECT_EQ (parsed.parsed, c.parsed) << c.line;
        if (c.parsed)
        {
            EXPECT_EQ (parsed.key, c.key) << c.line;
            EXPECT_EQ (parsed.value, c.value) << c.line;
        }
    }
    EXPECT_EQ (NormaliseQuotes ("a" + ellipsis + "b\"\" \"c\" \"\"d"), "a...b\"c\"d");
    EXPECT_EQ (SplitTextLines ("a\r\nb\rc\nd\r\n"), juce::StringArray ({ "a", "b", "c", "d" }));
    EXPECT_EQ (SplitTextLines ("a\n\nb"), juce::StringArray ({ "a", "", "b" }));
}

TEST (TranslationText, StoreLinesNeedExactlyFourTabs)
{
    EXPECT_FALSE (ParseStoreTextLine ("1\ta\tb\tc").parsed) << "three TABs";
    EXPECT_FALSE (ParseStoreTextLine ("1\ta\tb\tc\td\te").parsed) << "five TABs";
    EXPECT_FALSE (ParseStoreTextLine ("\t\t").parsed);
    const auto line = ParseStoreTextLine ("12\t\"Name \"\t\" Desc\"\t  \"Nom\"  \t ");
    ASSERT_TRUE (line.parsed);
    EXPECT_EQ (line.packageId, 12);
    EXPECT_EQ (line.englishName, "Name ") << "English texts keep their blanks";
    EXPECT_EQ (line.englishDescription, " Desc");
    EXPECT_EQ (line.translatedName, "\"Nom\"") << "quotes go only right at the field's edges";
    EXPECT_EQ (line.translatedDescription, "");
    const auto last = ParseStoreTextLine ("7\ta\tb\tc\t");
    ASSERT_TRUE (last.parsed);
    EXPECT_EQ (last.translatedDescription, "");
}

TEST (TranslationImport, LocaleFilesStopAtAnotherLanguageAndKeepEscapes)
{
    const juce::String text = "Language: German\r\nRegion: Germany\r\n\"One\"=\"Eins\"\r\n  \"Indented\"=\"skipped\"\r\n"
                              "\"Wait" + ellipsis + "\" = \"Warte" + ellipsis + "\"\r\n\"Esc \\\"q\\\"\"=\"A\\nB\"\r\n"
                              "\"NoValue\"\r\n\"\"=\"empty key\"\r\nlanguage: french\r\n\"Two\"=\"Deux\"\r\n";
    const auto pairs = ReadLocalePairs (text, "GERMAN");
    ASSERT_EQ (pairs.size(), 4);
    EXPECT_EQ (pairs[0].key, "One");
    EXPECT_EQ (pairs[0].value, "Eins");
    EXPECT_EQ (pairs[1].key, "Wait...");
    EXPECT_EQ (pairs[1].value, "Warte...");
    EXPECT_EQ (pairs[2].key, "Esc \\\"q\\\"") << "backslashes stay";
    EXPECT_EQ (pairs[2].value, "A\\nB");
    EXPECT_EQ (pairs[3].key, "NoValue");
    EXPECT_EQ (pairs[3].value, "");
    EXPECT_EQ (ReadLocalePairs (text, "French").size(), 0) << "the first language line names another";
}

TEST (TranslationImport, TextFilesWithAForeignHeadingImportNothing)
{
    EXPECT_EQ (ReadTextPairs ("English\tFrench\r\nOne\tUn\r\n", "German").size(), 0);
    const auto pairs = ReadTextPairs ("English\tgerman\r\nOne\tEins\r\nbad\r\nAb\t\r\n", "German");
    ASSERT_EQ (pairs.size(), 2);
    EXPECT_EQ (pairs[1].key, "Ab");
    EXPECT_EQ (pairs[1].value, "");
    // A heading that does not parse is skipped: the lines after it are imported.
    EXPECT_EQ (ReadTextPairs ("no heading\r\nOne\tEins\r\n", "German").size(), 1);

    EXPECT_EQ (ReadStoreTextLines ("ID\tEnglish\tEnglish\tFrench\tFrench\r\n1\ta\tb\tc\td\r\n", "German").size(), 0);
    EXPECT_EQ (ReadStoreTextLines ("ID\tEnglish\tEnglish\tGerman\tGerman\r\n1\ta\tb\tc\td\r\n2\tx\r\n", "german").size(), 1);
}

TEST (TranslationImport, PairsFollowTheRowRules)
{
    std::vector<TranslationRow> rows { Row (5, "Hello", "Hallo"), Row (6, "Gone", "") };
    int index = -1;
    EXPECT_EQ (ApplyImportedPair (rows, { "hello", "Servus" }, TranslationFileKind::text, index), ImportOutcome::changed);
    EXPECT_EQ (index, 0) << "English is matched ignoring case";
    EXPECT_EQ (rows[0].translation, "Servus");
    EXPECT_EQ (rows[0].translationSaved, "Hallo");
    EXPECT_TRUE (rows[0].IsChanged());
    EXPECT_EQ (ApplyImportedPair (rows, { "Hello", "" }, TranslationFileKind::text, index), ImportOutcome::unchanged)
        << "an empty value changes nothing";
    EXPECT_EQ (ApplyImportedPair (rows, { "New", "" }, TranslationFileKind::text, index), ImportOutcome::added);
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[2].id, 0);
    EXPECT_EQ (rows[2].englishSaved, "New");
    EXPECT_TRUE (rows[2].IsMissing());
    EXPECT_TRUE (rows[2].IsChanged());

    // A whole import at once gives the same: a key seen twice finds the row the first one added.
    auto batch = std::vector<TranslationRow> { Row (5, "Hello", "Hallo") };
    juce::Array<TranslationPair> imported;
    imported.add ({ "HELLO", "Servus" });
    imported.add ({ "New", "Neu" });
    imported.add ({ "new", "Neuer" });
    const auto outcomes = ApplyImportedPairs (batch, imported,
                                              TranslationFileKind::text);
    ASSERT_EQ (outcomes.size(), 3);
    EXPECT_EQ (outcomes[0], std::make_pair (ImportOutcome::changed, 0));
    EXPECT_EQ (outcomes[1], std::make_pair (ImportOutcome::added, 1));
    EXPECT_EQ (outcomes[2], std::make_pair (ImportOutcome::changed, 1));
    EXPECT_EQ (batch[1].translation, "Neuer");

    // Store lines: never a new package; empty fields keep their column.
    std::vector<StoreTranslationRow> store (1);
    store[0].packageId = 3;
    store[0].translatedName = store[0].translatedNameSaved = "Alt";
    EXPECT_EQ (ApplyImportedStoreLine (store, ParseStoreTextLine ("9\ta\tb\tc\td"), index), ImportOutcome::unchanged);
    EXPECT_EQ (ApplyImportedStoreLine (store, ParseStoreTextLine ("3\t\t\t\tNeu"), index), ImportOutcome::changed);
    EXPECT_EQ (store[0].translatedName, "Alt");
    EXPECT_EQ (store[0].translatedDescription, "Neu");
    EXPECT_EQ (store[0].englishName, "");
    EXPECT_TRUE (store[0].IsChanged());
}

TEST (TranslationExport, FilesAreUtf16WithCrLfLinesAndFollowTheRowsGiven)
{
    TempFolder temp;
    auto rows = TrickyRows();
    const auto file = temp / "sub/de.txt";
    ASSERT_TRUE (WriteTranslationFile (file, MakeTranslationText ("German", { &rows[0], &rows[5] })));
    const auto data = Bytes (file);
    ASSERT_GE (data.getSize(), 4u);
    EXPECT_EQ ((juce::uint8) data[0], 0xff);
    EXPECT_EQ ((juce::uint8) data[1], 0xfe);
    const auto text = DecodeTextData (data.getData(), data.getSize());
    EXPECT_EQ (text, "English\tGerman\r\nSay \\\"Hi\\\"\tSag \\\"Hallo\\\"\r\nEmpty\t\r\n") << "only the rows given, in order";
    // Every line, the heading too, ends with the units of CR and LF.
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    int lineEnds = 0;
    for (size_t i = 2; i + 3 < data.getSize(); i += 2)
        if (bytes[i] == '\r' && bytes[i + 1] == 0 && bytes[i + 2] == '\n' && bytes[i + 3] == 0)
            ++lineEnds;
    EXPECT_EQ (lineEnds, 3);
    EXPECT_EQ (bytes[data.getSize() - 2], '\n');

    // U+1F3B5 is one surrogate pair, not two lone units or a dropped character.
    ASSERT_TRUE (WriteTranslationFile (file, note));
    const auto pair = Bytes (file);
    ASSERT_EQ (pair.getSize(), 6u);
    EXPECT_EQ (juce::String::toHexString (pair.getData(), 6, 0), "fffe3cd8b5df");
    EXPECT_EQ (ReadTextFileForImport (file), note);

    // The settings file: thirteen lines in their order.
    auto info = LanguageInfo::MakeEnglishDefaults();
    info.code = "de";
    info.naturalNumberOrder = false;
    const auto lines = SplitTextLines (info.ToSettingsText());
    ASSERT_EQ (lines.size(), 13);
    EXPECT_EQ (lines[0], "Language Code: de");
    EXPECT_EQ (lines[4], "Natural Number Order: 0");
    EXPECT_EQ (lines[12], "iOS Font: Arial");
}

TEST (TranslationExport, TheFrameworksLocalisedStringsReadEveryTextOfTheLanguageFile)
{
    TempFolder temp;
    const auto rows = TrickyRows();
    auto info = LanguageInfo::MakeEnglishDefaults();
    info.code = "de";
    info.language = "German";
    ASSERT_TRUE (WriteLanguagePack (temp.Get(), info, All (rows)));
    const juce::LocalisedStrings strings (ReadTextFileForImport (temp / "de.locale"), false);
    EXPECT_EQ (strings.getLanguageName(), "German");
    // What the framework makes of an escape: an already-escaped text is read in its meaning.
    const auto meaning = [] (const juce::String& s)
    {
        return s.replace ("\\\"", "\"").replace ("\\t", "\t").replace ("\\r", "\r").replace ("\\n", "\n");
    };
    for (const auto& row : rows)
    {
        const auto english = meaning (row.english);
        if (row.translation.isEmpty())
            EXPECT_EQ (strings.translate (english), english);
        else
            EXPECT_EQ (strings.translate (english), meaning (row.translation)) << row.english;
    }
    // Its settings twin reads back to the same record.
    auto read = LanguageInfo::MakeEnglishDefaults();
    read.ApplySettingsText (ReadTextFileForImport (temp / "de.sld"));
    EXPECT_EQ (read, info);
}

TEST (TranslationExport, ReimportingAnExportChangesNothingAndEscapedTextsStayByteIdentical)
{
    TempFolder temp;
    auto info = LanguageInfo::MakeEnglishDefaults();
    info.code = "de";
    info.language = "German";
    for (const auto kind : { TranslationFileKind::locale, TranslationFileKind::text })
    {
        auto rows = TrickyRows();
        const auto before = rows.size();
        const auto file = temp / (kind == TranslationFileKind::locale ? "de.locale" : "de.txt");
        ASSERT_TRUE (WriteTranslationFile (file, kind == TranslationFileKind::locale ? MakeLocaleText (info, All (rows))
                                                                                     : MakeTranslationText ("German", All (rows))));
        const auto text = ReadTextFileForImport (file);
        const auto pairs = kind == TranslationFileKind::locale ? ReadLocalePairs (text, "German") : ReadTextPairs (text, "German");
        EXPECT_EQ (pairs.size(), (int) before);
        for (const auto& pair : pairs)
        {
            int index = -1;
            EXPECT_EQ (ApplyImportedPair (rows, pair, kind, index), ImportOutcome::unchanged) << pair.key;
        }
        for (const auto& outcome : ApplyImportedPairs (rows, pairs, kind))
            EXPECT_EQ (outcome.first, ImportOutcome::unchanged);
        ASSERT_EQ (rows.size(), before);
        const auto original = TrickyRows();
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ (rows[i].translation, original[i].translation);

        // A second export of the re-imported table is the same file, byte for byte.
        const auto second = temp / "second";
        WriteTranslationFile (second, kind == TranslationFileKind::locale ? MakeLocaleText (info, All (rows))
                                                                          : MakeTranslationText ("German", All (rows)));
        EXPECT_EQ (Bytes (second), Bytes (file));
    }
    // Texts already escaped are written as they stand.
    const auto escaped = Row (1, "A \\\"b\\\" \\n", "C \\t");
    EXPECT_EQ (MakeLocaleText (info, { &escaped }).fromFirstOccurrenceOf ("\r\nRegion: United States\r\n", false, false),
               "\"A \\\"b\\\" \\n\"=\"C \\t\"\r\n");

    // Store texts: a TAB or line break inside a field stays inside it.
    std::vector<StoreTranslationRow> store (1);
    store[0].packageId = 4;
    store[0].englishName = "Name\twith tab";
    store[0].englishDescription = "Two\nlines";
    store[0].translatedName = "\"Zitat\"";
    store[0].translatedDescription = "Beschreibung " + note;
    const auto storeText = MakeStoreTranslationText ("German", { &store[0] });
    const auto lines = ReadStoreTextLines (storeText, "German");
    ASSERT_EQ (lines.size(), 1);
    int index = -1;
    EXPECT_EQ (ApplyImportedStoreLine (store, lines[0], index), ImportOutcome::unchanged);
    EXPECT_EQ (store[0].englishName, "Name\twith tab");
}

TEST (TranslationExport, AnUnsafeCodeWritesNothingAndAFailedWriteKeepsTheOldFile)
{
    TempFolder temp;
    const auto folder = temp / "out";
    folder.createDirectory();
    const std::vector<TranslationRow> rows { Row (1, "One", "Eins") };
    for (const auto* code : { "../de", "de/x", "de\\x", "c:de", "..", "a..b", "" })
    {
        auto info = LanguageInfo::MakeEnglishDefaults();
        info.code = code;
        EXPECT_FALSE (WriteLanguagePack (folder, info, All (rows))) << code;
        EXPECT_EQ (MakeLanguageFile (folder, code, ".txt"), juce::File()) << code;
    }
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (temp.Get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // An interrupted write: the file beside the target, through which the write goes, cannot
    // be made, so the write fails and the old file stays whole.
    const auto target = folder.getChildFile ("de.locale");
    ASSERT_TRUE (WriteTranslationFile (target, "Language: German\r\n\"Old\"=\"Alt\"\r\n"));
    const auto old = Bytes (target);
    const juce::File blocker (target.getFullPathName() + ".tmp");
    ASSERT_TRUE (blocker.getChildFile ("in the way").create());
    EXPECT_FALSE (WriteTranslationFile (target, "Language: German\r\n"));
    EXPECT_EQ (Bytes (target), old);
    // The pack's second file is still tried when the first fails.
    auto info = LanguageInfo::MakeEnglishDefaults();
    info.code = "de";
    EXPECT_FALSE (WriteLanguagePack (folder, info, All (rows)));
    EXPECT_TRUE (folder.getChildFile ("de.sld").existsAsFile());
}

TEST (TranslationText, DamagedAndHostileTextDecodes)
{
    struct Case { const char* what; juce::MemoryBlock data; const char* expected; };
    const auto block = [] (std::initializer_list<int> bytes)
    {
        juce::MemoryBlock b;
        for (auto v : bytes)
            b.append (&v, 1);
        return b;
    };
    const Case cases[] = {
        { "an odd UTF-16 length drops the half unit", block ({ 0xff, 0xfe, 'a', 0, 'b' }), "a" },
        { "a lone high surrogate", block ({ 0xff, 0xfe, 0x3c, 0xd8, 'x', 0 }), "\xef\xbf\xbdx" },
        { "a lone low surrogate at the end", block ({ 0xff, 0xfe, 'x', 0, 0xb5, 0xdf }), "x\xef\xbf\xbd" },
        { "big-endian UTF-16 with a pair", block ({ 0xfe, 0xff, 0xd8, 0x3c, 0xdf, 0xb5 }), "\xf0\x9f\x8e\xb5" },
        { "zero units are dropped", block ({ 0xff, 0xfe, 0, 0, 'y', 0 }), "y" },
        { "invalid UTF-8 is read as 8-bit", block ({ 'a', 0xe9, 0xff, 'b' }), "a\xc3\xa9\xc3\xbf" "b" },
        { "a cut UTF-8 sequence", block ({ 'a', 0xe2, 0x80 }), "a\xc3\xa2\xc2\x80" },
        { "an overlong slash is read as 8-bit", block ({ 'a', 0xc0, 0xaf }), "a\xc3\x80\xc2\xaf" },
        { "a lone continuation byte", block ({ 0x80, 'b' }), "\xc2\x80" "b" },
        { "a mark only", block ({ 0xef, 0xbb, 0xbf }), "" },
        { "one byte", block ({ 'z' }), "z" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DecodeTextData (c.data.getData(), c.data.getSize()), juce::String::fromUTF8 (c.expected)) << c.what;
    EXPECT_EQ (DecodeTextData (nullptr, 0), "");

    // Long and unbalanced lines go through every parser without reading past them.
    juce::String longLine;
    for (int i = 0; i < 2000; ++i)
        longLine << "\"\\\t\"\"";
    for (const auto* text : { "\"", "\"\\", "\"a\\\"", "\t\"", "x\t\"\\", "\"\"\"" })
    {
        ParseTextLine (text);
        ParseStoreTextLine (text);
        ReadLocalePairs (text, "x");
    }
    ParseTextLine (longLine);
    ParseStoreTextLine (longLine);
    ReadLocalePairs (longLine, "x");
    // The framework's reader after the guard: a quoted line without its closes is dropped (the
    // reader's scans ran past it), the lines around it read as before. Lines of 3 and 7 bytes
    // end exactly at their string's allocation, where AddressSanitizer sees the overrun.
    struct Locale { const char* text; const char* key; const char* translation; };
    const Locale locales[] = {
        { "\"a\" = \"A\"\n\"b\" = \\", "a", "A" },
        { "\"b\" = \"B\"\n\"cu", "b", "B" },
        { "\"cu\n\"b\" = \"B\"", "b", "B" },
        { "\"b\" = x\n\"c\" = \"C\"", "c", "C" },
        { "\"a\" = \"A\"\n\"b\" = \"x\\", "a", "A" },
        { "  \"b\"  \n\"c\" = \"C\"", "c", "C" },
        { "\"b\" = \"open end\nlanguage: X", "b", "open end" },
        { "\"\u00e9\" = \"\u00c9\"\r\n\"\u00e9\u00e9", "\u00e9", "\u00c9" },
    };
    for (const auto& l : locales)
    {
        const juce::LocalisedStrings strings (GuardLocalisedText (juce::String::fromUTF8 (l.text)), false);
        EXPECT_EQ (strings.translate (juce::String::fromUTF8 (l.key)), juce::String::fromUTF8 (l.translation)) << l.text;
    }
    const juce::String wellFormed = "language: German\n\"a\" = \"A \\\"q\\\"\"\r\n\n\"\" = \"\"";
    EXPECT_EQ (GuardLocalisedText (wellFormed), wellFormed) << "a text with nothing to drop is kept as it is";

    TempFolder temp;
    const auto big = temp / "big.txt";
    big.replaceWithText ("English\tGerman\n");
    EXPECT_EQ (ReadTextFileForImport (big, 4), "") << "a file above the limit is not read";
    EXPECT_EQ (ReadTextFileForImport (temp / "none.txt"), "");
}
