// The web service's language, translation and store tables as the editors read them: the rows
// of each table whatever their tags, the form decoding of the texts, the number order and
// enabled flags, and replies without a table or without the administrator's mark.

#include "home/languages/TranslationTables.h"
#include "platform/XmlReader.h"

#include <gtest/gtest.h>

namespace
{
// Through the guarded entry, as the client reads a reply.
std::unique_ptr<juce::XmlElement> Reply (const char* xml) { return ParseWholeXmlText (juce::String::fromUTF8 (xml)); }
}

TEST (TranslationTables, FormDecodingTurnsPlusIntoBlanksAndPercentPairsIntoUtf8Bytes)
{
    struct Case { const char* encoded; const char* decoded; };
    // A percent sign without two hex digits behind it is passed through and the scan goes on after
    // it, so %zz%41 keeps its first three characters and still turns %41 into A. In %E9t%E9 the
    // byte E9 would open a three-byte UTF-8 sequence, but t is no continuation byte, so the text
    // is read as 8-bit and each E9 becomes the UTF-8 pair C3 A9.
    const Case cases[] = {
        { "Hello+World", "Hello World" },
        { "a%2Bb", "a+b" },                                  // an encoded plus stays a plus
        { "Wait%E2%80%A6", "Wait\xe2\x80\xa6" },             // bytes of one UTF-8 character
        { "%f0%9f%8e%b5", "\xf0\x9f\x8e\xb5" },              // lower-case digits, above U+FFFF
        { "100%", "100%" },                                  // no digits: it stays
        { "%4", "%4" },
        { "%zz%41", "%zzA" },
        { "%22quoted%22", "\"quoted\"" },
        { "%E9t%E9", "\xc3\xa9t\xc3\xa9" },                  // bytes that are no UTF-8: 8-bit text
        { "", "" },
    };
    // Both sides go through fromUTF8, so characters are compared, not bytes; the encoded text is
    // printed to tell which case failed.
    for (const auto& c : cases)
        EXPECT_EQ (FormDecode (juce::String::fromUTF8 (c.encoded)), juce::String::fromUTF8 (c.decoded)) << c.encoded;
}

TEST (TranslationTables, TablesGiveOneRecordPerRowInOrder)
{
    // The blanks around the mark and around Deutsch are deliberate: both must be ignored. Each
    // font has a value of its own, so two swapped columns would show. The second row has another
    // tag, no region, and the order "yes", which does not count as 1.
    const auto languages = Reply (R"(<Reply><LanguageAdmin> 1 </LanguageAdmin><TinderBolt_Languages>
        <Row><LanguageCode>de</LanguageCode><LanguageName> Deutsch </LanguageName><Region>Deutschland</Region>
             <LanguageImageURL>de.png</LanguageImageURL><NaturalNumberOrder>1</NaturalNumberOrder>
             <FontWindows>Arial</FontWindows><FontWin7>A7</FontWin7><FontWin8>A8</FontWin8><FontWin81>A81</FontWin81>
             <FontWin10>A10</FontWin10><FontAndroid>Droid</FontAndroid><FontOSX>Helvetica</FontOSX><FontIOS>SF</FontIOS></Row>
        <Other><LanguageCode>zh</LanguageCode><LanguageName>Chinese+%E4%B8%AD</LanguageName><NaturalNumberOrder>yes</NaturalNumberOrder></Other>
        </TinderBolt_Languages></Reply>)");
    EXPECT_TRUE (IsLanguageAdminReply (languages.get()));
    const auto list = ReadLanguageTable (languages.get());
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].language, "Deutsch");
    EXPECT_TRUE (list[0].naturalNumberOrder);
    EXPECT_EQ ((juce::StringArray { list[0].windowsFont, list[0].windows7Font, list[0].windows8Font, list[0].windows81Font,
                                    list[0].windows10Font, list[0].androidFont, list[0].osxFont, list[0].iosFont }),
               (juce::StringArray { "Arial", "A7", "A8", "A81", "A10", "Droid", "Helvetica", "SF" }));
    EXPECT_EQ (list[1].code, "zh") << "any tag is a row";
    EXPECT_EQ (list[1].language, "Chinese+%E4%B8%AD") << "language texts are not decoded";
    EXPECT_FALSE (list[1].naturalNumberOrder);
    EXPECT_EQ (list[1].region, "");

    // The first row is complete and the second has just its English text, which gives an unchanged
    // row and a missing one. Unlike the language names, these texts are form-decoded, so %3Cb%3E
    // arrives as a tag in angle brackets.
    const auto translations = Reply (R"(<R><LanguageAdmin>1</LanguageAdmin><TinderBolt_Translations>
        <T><TranslationID>17</TranslationID><en>New+Song</en><Translation>Neuer+Song</Translation><Notes>%3Cb%3E</Notes></T>
        <T><en>Only+English</en></T></TinderBolt_Translations></R>)");
    const auto rows = ReadTranslationTable (translations.get());
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0].id, 17);
    EXPECT_EQ (rows[0].english, "New Song");
    // Reading fills the saved copy along with the editable text, so a row compares equal to its
    // saved state right after the read and IsChanged starts out false.
    EXPECT_EQ (rows[0].englishSaved, "New Song");
    EXPECT_EQ (rows[0].translationSaved, "Neuer Song");
    EXPECT_EQ (rows[0].notes, "<b>");
    EXPECT_FALSE (rows[0].IsChanged());
    // An absent TranslationID reads as 0, and the absent Translation makes the row missing.
    EXPECT_EQ (rows[1].id, 0);
    EXPECT_TRUE (rows[1].IsMissing());

    // The store rows sit in an element of the same name as the translations, so the reader that is
    // called decides how they are understood. This reply has no LanguageAdmin element, which the
    // last check of the test relies on.
    const auto store = Reply (R"(<R><TinderBolt_Translations><P><PackageID>12</PackageID><Enabled>1</Enabled>
        <PackageName>Big+Hall</PackageName><Name_en>Hall</Name_en><Desc_en>A+hall</Desc_en><Name_translation>Halle</Name_translation>
        </P><P><PackageID>13</PackageID><Enabled>2</Enabled></P></TinderBolt_Translations></R>)");
    const auto packages = ReadStoreTranslationTable (store.get());
    ASSERT_EQ (packages.size(), 2u);
    EXPECT_EQ (packages[0].packageId, 12);
    EXPECT_TRUE (packages[0].enabled && packages[0].enabledSaved);
    EXPECT_EQ (packages[0].packageName, "Big Hall");
    EXPECT_EQ (packages[0].englishDescriptionSaved, "A hall");
    EXPECT_TRUE (packages[0].IsMissing()) << "no translated description";
    EXPECT_FALSE (packages[0].IsChanged());
    EXPECT_FALSE (packages[1].enabled) << "only 1 enables";
    EXPECT_FALSE (IsLanguageAdminReply (store.get())) << "a reply without the administrator's mark is refused";
}

TEST (TranslationTables, RepliesWithoutTheirTableGiveNothing)
{
    // A null reply counts as one without a table and without the mark, so callers need no null
    // check of their own.
    EXPECT_TRUE (ReadLanguageTable (nullptr).empty());
    EXPECT_TRUE (ReadTranslationTable (nullptr).empty());
    EXPECT_FALSE (IsLanguageAdminReply (nullptr));
    // The table sits one level too deep and the mark is present with the value 0, so the place of
    // the table and the value of the mark are tested, not just that they exist.
    const auto other = Reply ("<R><LanguageAdmin>0</LanguageAdmin><Row><TinderBolt_Languages/></Row></R>");
    EXPECT_TRUE (ReadLanguageTable (other.get()).empty()) << "only the root's own children count";
    EXPECT_TRUE (ReadStoreTranslationTable (other.get()).empty());
    EXPECT_FALSE (IsLanguageAdminReply (other.get()));
    EXPECT_EQ (GetReplyInt (other.get(), "Missing"), 0);
}
