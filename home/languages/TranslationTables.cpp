/*
 * Turns a parsed XML reply into vectors of records for the language editors. The three table
 * readers share one template: it finds the named table under the root and calls the reader's
 * lambda once per child element, and the lambda pulls its fields by element name. Translation and
 * store texts also pass through the form decoder, while language fields are taken as they stand. A
 * missing root, table or field yields empty values, never an error, so a caller cannot tell an
 * absent table from one without rows.
 */
#include "home/languages/TranslationTables.h"

#include "home/languages/TranslationText.h"

namespace
{
// The value 0 to 15 of a hexadecimal digit in either case, or -1 for any other character, which
// the decoder tests for before it combines two digits.
int HexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Every child element of the root's table, whatever its tag, is one row.
template <typename Row, typename Read>
std::vector<Row> ReadTable (const juce::XmlElement* root, const char* table, Read read)
{
    std::vector<Row> rows;
    if (root == nullptr)
        return rows;
    // Takes the first child with that name only; a second table of the same name would be ignored.
    if (const auto* element = root->getChildByName (table))
        for (const auto* row : element->getChildIterator())
            rows.push_back (read (*row));
    return rows;
}
} // namespace

juce::String FormDecode (const juce::String& text)
{
    // Blanks must go in before the percent signs are decoded, so that an encoded plus survives:
    // "a+b%2Bc" becomes "a b+c".
    const auto utf8 = text.replaceCharacter ('+', ' ').toStdString();
    std::string bytes;
    bytes.reserve (utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        // The length test comes first and keeps both digit reads inside the text; a "%4" at the
        // very end is copied unchanged.
        if (utf8[i] == '%' && i + 2 < utf8.size() && HexValue (utf8[i + 1]) >= 0 && HexValue (utf8[i + 2]) >= 0)
        {
            // One escape is one byte, not one character: "%C3" gives 12 * 16 + 3 = 195, the first
            // half of a two-byte UTF-8 sequence.
            bytes.push_back ((char) (HexValue (utf8[i + 1]) * 16 + HexValue (utf8[i + 2])));
            i += 2;
            continue;
        }
        bytes.push_back (utf8[i]);
    }
    // Decoded only once all bytes are together, since a character may span several escapes, as in
    // "%C3%A9" for é.
    return DecodeTextData (bytes.data(), bytes.size());
}

juce::String GetReplyField (const juce::XmlElement* parent, const char* name)
{
    if (parent == nullptr)
        return {};
    const auto* element = parent->getChildByName (name);
    return element != nullptr ? element->getAllSubText().trim() : juce::String();
}

// Text that does not start with a number also reads as 0, so it looks the same as a missing field.
int GetReplyInt (const juce::XmlElement* parent, const char* name) { return GetReplyField (parent, name).getIntValue(); }

bool IsLanguageAdminReply (const juce::XmlElement* root) { return GetReplyInt (root, "LanguageAdmin") == 1; }

std::vector<LanguageInfo> ReadLanguageTable (const juce::XmlElement* root)
{
    return ReadTable<LanguageInfo> (root, "TinderBolt_Languages", [] (const juce::XmlElement& row)
    {
        LanguageInfo info;
        info.code = GetReplyField (&row, "LanguageCode");
        info.language = GetReplyField (&row, "LanguageName");
        info.region = GetReplyField (&row, "Region");
        info.imageUrl = GetReplyField (&row, "LanguageImageURL");
        info.naturalNumberOrder = GetReplyInt (&row, "NaturalNumberOrder") == 1;
        info.windowsFont = GetReplyField (&row, "FontWindows");
        info.windows7Font = GetReplyField (&row, "FontWin7");
        info.windows8Font = GetReplyField (&row, "FontWin8");
        info.windows81Font = GetReplyField (&row, "FontWin81");
        info.windows10Font = GetReplyField (&row, "FontWin10");
        info.androidFont = GetReplyField (&row, "FontAndroid");
        info.osxFont = GetReplyField (&row, "FontOSX");
        info.iosFont = GetReplyField (&row, "FontIOS");
        return info;
    });
}

std::vector<TranslationRow> ReadTranslationTable (const juce::XmlElement* root)
{
    return ReadTable<TranslationRow> (root, "TinderBolt_Translations", [] (const juce::XmlElement& element)
    {
        TranslationRow row;
        row.id = GetReplyInt (&element, "TranslationID");
        // Both copies start equal, so a row with a nonzero id begins as unchanged; one whose id
        // reads as 0 counts as changed from the start.
        row.english = row.englishSaved = FormDecode (GetReplyField (&element, "en"));
        row.translation = row.translationSaved = FormDecode (GetReplyField (&element, "Translation"));
        row.notes = row.notesSaved = FormDecode (GetReplyField (&element, "Notes"));
        return row;
    });
}

std::vector<StoreTranslationRow> ReadStoreTranslationTable (const juce::XmlElement* root)
{
    return ReadTable<StoreTranslationRow> (root, "TinderBolt_Translations", [] (const juce::XmlElement& element)
    {
        StoreTranslationRow row;
        row.packageId = GetReplyInt (&element, "PackageID");
        row.enabled = row.enabledSaved = GetReplyInt (&element, "Enabled") == 1;
        // The package name has no saved copy and plays no part in the row's IsChanged.
        row.packageName = FormDecode (GetReplyField (&element, "PackageName"));
        row.englishName = row.englishNameSaved = FormDecode (GetReplyField (&element, "Name_en"));
        row.englishDescription = row.englishDescriptionSaved = FormDecode (GetReplyField (&element, "Desc_en"));
        row.translatedName = row.translatedNameSaved = FormDecode (GetReplyField (&element, "Name_translation"));
        row.translatedDescription = row.translatedDescriptionSaved = FormDecode (GetReplyField (&element, "Desc_translation"));
        return row;
    });
}
