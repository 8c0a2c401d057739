#pragma once

#include "home/languages/LanguageInfo.h"
#include "home/languages/TranslationRow.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The translation editors' files: the ".locale" and two-column text files of interface
    translations, the five-column text file of store texts, and the language pack (".locale" and
    ".sld") written for a language. Readers take a file's text and give what it holds; the
    import rules apply it to the editor's rows; writers give the file's text and write it
    through the safe writer in UTF-16LE. Pure functions apart from the writes; any thread that
    owns the rows (the editors' import threads under the message-manager lock). */

struct ParsedTextLine
{
    bool parsed = false;
    juce::String key, value;
};

struct ParsedStoreTextLine
{
    bool parsed = false;
    int packageId = 0;
    juce::String englishName, englishDescription, translatedName, translatedDescription;
};

struct TranslationPair
{
    juce::String key, value;
};

/** A line of a two-column file: "key" TAB value, or a quoted key with its value. */
ParsedTextLine ParseTextLine (const juce::String& line);
/** A line of the store file: exactly four TABs between id, English name and description,
    translated name and description. */
ParsedStoreTextLine ParseStoreTextLine (const juce::String& line);

/** The pairs of a ".locale" text up to a "language:" line that names another language than
    languageName (ignoring case). Keys and values stay in their written (escaped) form. */
juce::Array<TranslationPair> ReadLocalePairs (const juce::String& fileText, const juce::String& languageName);
/** The pairs of a two-column text; nothing when its heading names another language. */
juce::Array<TranslationPair> ReadTextPairs (const juce::String& fileText, const juce::String& languageName);
/** The parsed lines of a store text; nothing when its heading names another language. */
juce::Array<ParsedStoreTextLine> ReadStoreTextLines (const juce::String& fileText, const juce::String& languageName);

enum class TranslationFileKind { locale, text };

/** What the import reads back for a row that was written to a file of that kind: rows and imports
    are compared in this form, so that importing an export changes nothing. */
TranslationPair GetImportedForm (const TranslationRow& row, TranslationFileKind kind);

/** The first row whose saved English, in the imported form of that kind, equals the key ignoring
    case; -1 when none. */
int FindRowByEnglish (const std::vector<TranslationRow>& rows, const juce::String& key, TranslationFileKind kind);

enum class ImportOutcome { added, changed, unchanged };

/** One imported pair: a new row (id 0) when no row has its English; otherwise a non-empty value
    that differs from the row's edited translation becomes it. The row's list item, if any, is
    the caller's to update. rowIndex receives the row's index. */
ImportOutcome ApplyImportedPair (std::vector<TranslationRow>& rows, const TranslationPair& pair, TranslationFileKind kind,
                                 int& rowIndex);

/** Every pair of an import in order, as ApplyImportedPair, with the rows' English looked up
    once; the outcome of each pair and its row's index are given back in order. */
juce::Array<std::pair<ImportOutcome, int>> ApplyImportedPairs (std::vector<TranslationRow>& rows,
                                                               const juce::Array<TranslationPair>& pairs, TranslationFileKind kind);

/** One imported store line: the first row with its package id takes every non-empty field when
    one of them differs from that row's edited text; the import never adds a package. */
ImportOutcome ApplyImportedStoreLine (std::vector<StoreTranslationRow>& rows, const ParsedStoreTextLine& line, int& rowIndex);

/** The two-column text of the rows: heading "English" TAB language, then English TAB translation
    per row; CR LF after every line. */
juce::String MakeTranslationText (const juce::String& languageName, const std::vector<const TranslationRow*>& rows);
/** The five-column text of the store rows. */
juce::String MakeStoreTranslationText (const juce::String& languageName, const std::vector<const StoreTranslationRow*>& rows);
/** The ".locale" text: "Language: ", "Region: ", then one quoted pair per row (empty ones too). */
juce::String MakeLocaleText (const LanguageInfo& language, const std::vector<const TranslationRow*>& rows);

/** A code from the service may name a file only when it holds no path separator, no drive colon
    and no "..". */
bool IsSafeLanguageCodeForFileName (const juce::String& code);

/** Writes the text as UTF-16LE with its byte-order mark, replacing the file in one step: a failed
    write leaves the old file as it was. */
bool WriteTranslationFile (const juce::File& file, const juce::String& text);

/** folder/code + extension when the code is safe, else a null file. */
juce::File MakeLanguageFile (const juce::File& folder, const juce::String& code, const juce::String& extension);

/** The language pack of a language into the folder: code.locale, then code.sld (tried also when
    the first fails). True when both were written; nothing is written for an unsafe code. */
bool WriteLanguagePack (const juce::File& folder, const LanguageInfo& language, const std::vector<const TranslationRow*>& rows);
