/*
 * Turns translation text into rows and back for three layouts: quoted ".locale" pairs, two
 * tab-separated columns, and five-column store lines. On import, a reader splits the file text
 * into lines, checks the language heading and parses the rest, and an Apply function then merges
 * the result into the caller's rows. That merge compares each incoming value with what the row
 * itself would give after being written and parsed again, so the Make...Line writers and the
 * parsers have to change together. On export, the Make...Text functions build the whole text in
 * memory before it is encoded and written.
 */
#include "home/languages/TranslationFiles.h"

#include "home/languages/TranslationText.h"
#include "platform/AtomicFileWriter.h"

#include <string>
#include <unordered_map>

namespace
{
const juce::String crlf ("\r\n");

// A line as characters: the parsers index into it, which a UTF-8 string does only by walking
// from its start, so a long line would cost the square of its length.
class Chars
{
public:
    // The UTF-8 byte count is at least the number of characters, so the reserve covers the whole
    // loop without a reallocation.
    explicit Chars (const juce::String& text)
    {
        chars.reserve ((size_t) text.getNumBytesAsUTF8());
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            chars.push_back (p.getAndAdvance());
    }
    int Size() const noexcept { return (int) chars.size(); }
    // An index outside the line gives 0, which equals neither a quote nor a tab, so the parsers
    // can look one past the end without a check of their own.
    juce::juce_wchar operator[] (int i) const noexcept { return juce::isPositiveAndBelow (i, Size()) ? chars[(size_t) i] : 0; }
    // The end is exclusive and both bounds are clamped to the line, so reversed or oversized
    // ranges give an empty or shortened string.
    juce::String Sub (int start, int end) const
    {
        start = juce::jlimit (0, Size(), start);
        end = juce::jlimit (start, Size(), end);
        return end > start ? juce::String (juce::CharPointer_UTF32 (chars.data() + start), (size_t) (end - start)) : juce::String();
    }
    // The first double quote at or after start that no backslash precedes; -1 when none.
    int FindQuote (int start) const noexcept
    {
        // The character before a quote is examined even when it lies before start, so a search
        // that begins on an escaped quote still skips it.
        for (int i = juce::jmax (0, start); i < Size(); ++i)
            if (chars[(size_t) i] == '"' && (i == 0 || chars[(size_t) i - 1] != '\\'))
                return i;
        return -1;
    }
    int Find (juce::juce_wchar c, int start = 0) const noexcept
    {
        for (int i = juce::jmax (0, start); i < Size(); ++i)
            if (chars[(size_t) i] == c)
                return i;
        return -1;
    }

private:
    std::vector<juce::juce_wchar> chars;
};
// The single ellipsis character. ReadLocalePairs and GetImportedForm both replace it with three
// dots; if just one of them did, an unchanged text containing it would count as changed on import.
const juce::String ellipsis (juce::String::charToString ((juce::juce_wchar) 0x2026));

// The value after its first character: it ends at the next unescaped quote or at the line's end.
juce::String ValueFrom (const Chars& line, int start)
{
    const int end = line.FindQuote (start + 1);
    return line.Sub (start, end < 0 ? line.Size() : end).trim();
}

// Keeps the field order ParseTextLine expects. GetImportedForm also parses this line back, so a
// change here affects import matching as well as the exported file.
juce::String MakeTextLine (const juce::String& english, const juce::String& translation)
{
    return EscapeColumnText (english) + "\t" + EscapeColumnText (translation);
}

juce::String MakeLocaleLine (const juce::String& english, const juce::String& translation)
{
    return "\"" + EscapeLocaleText (english) + "\"=\"" + EscapeLocaleText (translation) + "\"";
}

// A ".locale" pair line as the import reads it: a missing quote gives an empty value.
bool ReadLocaleLine (const juce::String& text, TranslationPair& pair)
{
    // Lines that don't open with a quote, such as "Region: ...", are rejected here, which is how
    // ReadLocalePairs passes over them.
    if (! text.startsWithChar ('"'))
        return false;
    const Chars line (text);
    // For "Yes"="Oui" with its quotes, the key's closing quote is at 4, the value's quotes are at
    // 6 and 10, and the value is characters 7 to 9. What stands between key and value is ignored.
    // A key without a closing quote runs to the end of the line. Unlike in ParseTextLine, the
    // value isn't trimmed.
    const int keyEnd = line.FindQuote (1);
    pair.key = line.Sub (1, keyEnd < 0 ? line.Size() : keyEnd);
    pair.value = {};
    if (pair.key.isEmpty())
        return false;
    if (keyEnd >= 0)
        if (const int open = line.FindQuote (keyEnd + 1); open >= 0)
            if (const int close = line.FindQuote (open + 1); close >= 0)
                pair.value = line.Sub (open + 1, close);
    return true;
}

juce::StringArray SplitAtTabs (const juce::String& text, int maxFields)
{
    const Chars line (text);
    juce::StringArray fields;
    int start = 0;
    // The end of the text closes the last field, so four tabs give five fields and an empty text
    // gives one empty field. The loop may collect one field more than maxFields: that extra field
    // lets the caller tell a line with too many tabs from one that fits.
    for (int i = 0; i <= line.Size() && fields.size() <= maxFields; ++i)
        if (i == line.Size() || line[i] == '\t')
        {
            fields.add (line.Sub (start, i));
            start = i + 1;
        }
    return fields;
}

// Removes at most one quote from each end, and each end independently, so a field quoted on one
// side alone loses that quote too.
juce::String DropEdgeQuotes (juce::String field)
{
    if (field.startsWithChar ('"'))
        field = field.substring (1);
    if (field.endsWithChar ('"'))
        field = field.dropLastCharacters (1);
    return field;
}

// The column order must match the field indexes in ParseStoreTextLine, because
// ApplyImportedStoreLine compares a row through this line parsed back.
juce::String MakeStoreLine (const StoreTranslationRow& row)
{
    return juce::String (row.packageId) + "\t" + EscapeStoreColumnText (row.englishName) + "\t"
           + EscapeStoreColumnText (row.englishDescription) + "\t" + EscapeStoreColumnText (row.translatedName) + "\t"
           + EscapeStoreColumnText (row.translatedDescription);
}
} // namespace

ParsedTextLine ParseTextLine (const juce::String& original)
{
    ParsedTextLine result;
    if (original.isEmpty() || original.getCharPointer().length() < 3)
        return result;
    const Chars line (NormaliseQuotes (original));
    const int length = line.Size();

    if (line[0] == '"')
    {
        // The search starts at 1 to pass over the opening quote. A line whose key is never closed,
        // or is empty, stays unparsed.
        const int keyEnd = line.FindQuote (1);
        if (keyEnd < 0)
            return result;
        result.key = line.Sub (1, keyEnd);
        if (result.key.isEmpty())
            return result;
        result.parsed = true;
        // With at most one character after the closing quote there is room for a separator but no
        // value, so the line counts as parsed with an empty value.
        if (keyEnd >= length - 2)
            return result;
        // Skips the closing quote and one separator, whatever character that is. For "Yes", a tab
        // and "Oui", both quoted, keyEnd is 4 and start is 6; the quote found there moves start to
        // 7, and the value ends before the quote at 10.
        int start = keyEnd + 2;
        if (line[start] == '"')
            ++start;
        result.value = ValueFrom (line, start);
        return result;
    }

    const int tab = line.Find ('\t');
    // Covers both a line without a tab (-1) and one that begins with a tab (0), whose key would be
    // empty.
    if (tab <= 0)
        return result;
    result.key = line.Sub (0, tab);
    result.parsed = true;
    if (tab == length - 1)
        return result;
    int start = tab + 1;
    if (line[start] == '"')
        ++start;
    // The value is trimmed but the key is not, so spaces around the English text take part in the
    // matching.
    result.value = ValueFrom (line, start);
    return result;
}

ParsedStoreTextLine ParseStoreTextLine (const juce::String& original)
{
    ParsedStoreTextLine result;
    // The field count is tested on the line as given and again after NormaliseQuotes, so both
    // forms must have exactly four tabs.
    if (original.length() < 3 || SplitAtTabs (original, 5).size() != 5)
        return result;
    const auto fields = SplitAtTabs (NormaliseQuotes (original), 5);
    if (fields.size() != 5)
        return result;
    result.parsed = true;
    // Text that isn't a number gives id 0 rather than a failure. The heading's "ID" column relies
    // on this: the heading parses like any other line, and its language can then be checked.
    result.packageId = DropEdgeQuotes (fields[0]).getIntValue();
    result.englishName = DropEdgeQuotes (fields[1]);
    result.englishDescription = DropEdgeQuotes (fields[2]);
    result.translatedName = DropEdgeQuotes (fields[3]).trim();
    result.translatedDescription = DropEdgeQuotes (fields[4]).trim();
    return result;
}

juce::Array<TranslationPair> ReadLocalePairs (const juce::String& fileText, const juce::String& languageName)
{
    juce::Array<TranslationPair> pairs;
    for (auto line : SplitTextLines (fileText))
    {
        // Runs before the line is parsed, so keys and values alike hold three dots, the form
        // GetImportedForm produces.
        line = line.replace (ellipsis, "...");
        if (line.startsWithIgnoreCase ("language:"))
        {
            // The 9 is the length of "language:". A heading for another language ends the reading
            // but keeps the pairs collected before it; a matching one is skipped. Without any such
            // heading, the whole text is read.
            if (! line.substring (9).trim().equalsIgnoreCase (languageName))
                break;
            continue;
        }
        TranslationPair pair;
        if (ReadLocaleLine (line, pair))
            pairs.add (pair);
    }
    return pairs;
}

namespace
{
// The lines after a heading that parse; none when the heading parses and names another language.
template <typename Parsed, typename Parse, typename HeadingLanguage>
juce::Array<Parsed> ReadHeadedLines (const juce::String& fileText, const juce::String& languageName, Parse parse,
                                     HeadingLanguage headingLanguage)
{
    juce::Array<Parsed> result;
    const auto lines = SplitTextLines (fileText);
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto parsed = parse (lines[i]);
        // The first line is treated as a heading and is not added to the result. If it doesn't
        // parse, the language can't be checked and the later lines are still read.
        if (i == 0 && parsed.parsed && ! headingLanguage (parsed).equalsIgnoreCase (languageName))
            return {};
        if (i > 0 && parsed.parsed)
            result.add (parsed);
    }
    return result;
}
} // namespace

juce::Array<TranslationPair> ReadTextPairs (const juce::String& fileText, const juce::String& languageName)
{
    juce::Array<TranslationPair> pairs;
    for (const auto& line : ReadHeadedLines<ParsedTextLine> (fileText, languageName, ParseTextLine,
                                                            [] (const ParsedTextLine& l) { return l.value; }))
        pairs.add ({ line.key, line.value });
    return pairs;
}

juce::Array<ParsedStoreTextLine> ReadStoreTextLines (const juce::String& fileText, const juce::String& languageName)
{
    return ReadHeadedLines<ParsedStoreTextLine> (fileText, languageName, ParseStoreTextLine,
                                                 [] (const ParsedStoreTextLine& l) { return l.translatedName; });
}

TranslationPair GetImportedForm (const TranslationRow& row, TranslationFileKind kind)
{
    TranslationPair form;
    if (kind == TranslationFileKind::locale)
    {
        // The key comes from the saved English and the value from the edited translation, so an
        // unsaved edit of the English doesn't affect matching. When the English is empty the read
        // fails and the form's key stays empty, which the lookups test for.
        ReadLocaleLine (MakeLocaleLine (row.englishSaved, row.translation).replace (ellipsis, "..."), form);
        return form;
    }
    const auto parsed = ParseTextLine (MakeTextLine (row.englishSaved, row.translation));
    return { parsed.key, parsed.value };
}

int FindRowByEnglish (const std::vector<TranslationRow>& rows, const juce::String& key, TranslationFileKind kind)
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto form = GetImportedForm (rows[i], kind);
        if (form.key.isNotEmpty() && form.key.equalsIgnoreCase (key))
            return (int) i;
    }
    return -1;
}

ImportOutcome ApplyImportedPair (std::vector<TranslationRow>& rows, const TranslationPair& pair, TranslationFileKind kind,
                                 int& rowIndex)
{
    rowIndex = FindRowByEnglish (rows, pair.key, kind);
    if (rowIndex < 0)
    {
        TranslationRow row;
        // Saved and edited texts both start as the imported ones, so the new row begins without a
        // difference between them.
        row.englishSaved = row.english = pair.key;
        row.translationSaved = row.translation = pair.value;
        rows.push_back (row);
        rowIndex = (int) rows.size() - 1;
        return ImportOutcome::added;
    }
    auto& row = rows[(size_t) rowIndex];
    // An empty value leaves an existing translation in place, so an import can't erase one.
    if (pair.value.isEmpty() || pair.value == GetImportedForm (row, kind).value)
        return ImportOutcome::unchanged;
    row.translation = pair.value;
    return ImportOutcome::changed;
}

juce::Array<std::pair<ImportOutcome, int>> ApplyImportedPairs (std::vector<TranslationRow>& rows,
                                                               const juce::Array<TranslationPair>& pairs, TranslationFileKind kind)
{
    // The first row of each English text (ignoring case), in the imported form.
    std::unordered_map<std::string, int> firstRow;
    // Lower-casing stands in for the equalsIgnoreCase of FindRowByEnglish; keys must pass through
    // here both when stored and when looked up.
    const auto keyOf = [] (const juce::String& english) { return english.toLowerCase().toStdString(); };
    for (size_t i = 0; i < rows.size(); ++i)
        if (const auto form = GetImportedForm (rows[i], kind); form.key.isNotEmpty())
            firstRow.emplace (keyOf (form.key), (int) i);

    juce::Array<std::pair<ImportOutcome, int>> outcomes;
    for (const auto& pair : pairs)
    {
        const auto found = firstRow.find (keyOf (pair.key));
        if (found == firstRow.end())
        {
            TranslationRow row;
            row.englishSaved = row.english = pair.key;
            row.translationSaved = row.translation = pair.value;
            // Adding a row can move the others in memory. The map and the outcomes hold indexes,
            // which stay valid, where pointers would not.
            rows.push_back (row);
            const int index = (int) rows.size() - 1;
            // Entering the new row lets later pairs of the same import find it. Starting from no
            // rows, "Yes" with "Oui" then "YES" with "Ouais" gives added at 0, then changed at 0,
            // not two rows.
            if (const auto form = GetImportedForm (rows.back(), kind); form.key.isNotEmpty())
                firstRow.emplace (keyOf (form.key), index);
            outcomes.add ({ ImportOutcome::added, index });
            continue;
        }
        auto& row = rows[(size_t) found->second];
        if (pair.value.isEmpty() || pair.value == GetImportedForm (row, kind).value)
        {
            outcomes.add ({ ImportOutcome::unchanged, found->second });
            continue;
        }
        row.translation = pair.value;
        outcomes.add ({ ImportOutcome::changed, found->second });
    }
    return outcomes;
}

ImportOutcome ApplyImportedStoreLine (std::vector<StoreTranslationRow>& rows, const ParsedStoreTextLine& line, int& rowIndex)
{
    rowIndex = -1;
    for (size_t i = 0; i < rows.size() && rowIndex < 0; ++i)
        if (rows[i].packageId == line.packageId)
            rowIndex = (int) i;
    // An unknown package id is reported as unchanged with rowIndex -1, so the index must be
    // checked before it is used.
    if (rowIndex < 0)
        return ImportOutcome::unchanged;

    auto& row = rows[(size_t) rowIndex];
    const auto current = ParseStoreTextLine (MakeStoreLine (row));
    // These three arrays run in parallel: the same position must mean the same field in each, or a
    // text would be stored in the wrong member.
    juce::String StoreTranslationRow::* const fields[] = { &StoreTranslationRow::englishName,
                                                                 &StoreTranslationRow::englishDescription,
                                                                 &StoreTranslationRow::translatedName,
                                                                 &StoreTranslationRow::translatedDescription };
    const juce::String incoming[] = { line.englishName, line.englishDescription, line.translatedName, line.translatedDescription };
    const juce::String written[] = { current.englishName, current.englishDescription, current.translatedName,
                                     current.translatedDescription };
    bool differs = false;
    for (int i = 0; i < 4; ++i)
        differs = differs || (incoming[i].isNotEmpty() && incoming[i] != written[i]);
    if (! differs)
        return ImportOutcome::unchanged;
    // Fields that are empty or already equal in their written form are left alone, so the row
    // keeps its own spelling of them.
    for (int i = 0; i < 4; ++i)
        if (incoming[i].isNotEmpty() && incoming[i] != written[i])
            row.*fields[i] = incoming[i];
    return ImportOutcome::changed;
}

juce::String MakeTranslationText (const juce::String& languageName, const std::vector<const TranslationRow*>& rows)
{
    // ReadTextPairs parses this heading like a pair and compares its second column with the
    // language name. The row pointers are borrowed and must not be null.
    juce::String text = "English\t" + EscapeColumnText (languageName) + crlf;
    for (const auto* row : rows)
        text << MakeTextLine (row->english, row->translation) << crlf;
    return text;
}

juce::String MakeStoreTranslationText (const juce::String& languageName, const std::vector<const StoreTranslationRow*>& rows)
{
    const auto name = EscapeStoreColumnText (languageName);
    // The name appears twice because a store row has two translated columns; with fewer than five
    // columns the heading wouldn't parse and its language would go unchecked.
    juce::String text = "ID\tEnglish\tEnglish\t" + name + "\t" + name + crlf;
    for (const auto* row : rows)
        text << MakeStoreLine (*row) << crlf;
    return text;
}

juce::String MakeLocaleText (const LanguageInfo& language, const std::vector<const TranslationRow*>& rows)
{
    juce::String text = "Language: " + language.language + crlf + "Region: " + language.region + crlf;
    for (const auto* row : rows)
        text << MakeLocaleLine (row->english, row->translation) << crlf;
    return text;
}

bool IsSafeLanguageCodeForFileName (const juce::String& code)
{
    // Line breaks, tabs and leading or trailing white space are refused too: "pt-BR" passes, while
    // " en" fails because trimming changes it.
    return code.isNotEmpty() && ! code.containsAnyOf ("/\\:\r\n\t") && ! code.contains ("..") && code.trim() == code;
}

bool WriteTranslationFile (const juce::File& file, const juce::String& text)
{
    const auto data = EncodeUtf16LE (text);
    return WriteFileAtomically (file, data.getData(), data.getSize());
}

juce::File MakeLanguageFile (const juce::File& folder, const juce::String& code, const juce::String& extension)
{
    // The check comes first because getChildFile resolves ".." and accepts absolute paths. The
    // null file is the failure signal WriteLanguagePack tests for. The extension must bring its
    // own dot, as in "fr" + ".sld".
    if (! IsSafeLanguageCodeForFileName (code))
        return {};
    return folder.getChildFile (code + extension);
}

bool WriteLanguagePack (const juce::File& folder, const LanguageInfo& language, const std::vector<const TranslationRow*>& rows)
{
    const auto locale = MakeLanguageFile (folder, language.code, ".locale");
    const auto settings = MakeLanguageFile (folder, language.code, ".sld");
    // Both names are settled before the first write, so a refused code leaves the folder
    // untouched.
    if (locale == juce::File() || settings == juce::File())
        return false;
    const bool wroteLocale = WriteTranslationFile (locale, MakeLocaleText (language, rows));
    const bool wroteSettings = WriteTranslationFile (settings, language.ToSettingsText());
    // The results are held separately because joining the two calls with && would skip the
    // settings after a failed locale write. The files are replaced one by one, so false can mean
    // that one of them is already new.
    return wroteLocale && wroteSettings;
}
