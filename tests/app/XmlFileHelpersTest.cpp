/*
 * Checks saving, renaming, lookups, number reading and guarded parsing of XML, mostly with small
 * documents written into a temporary folder. The save tests follow one target file together with
 * its numbered backups and its ".tmp" neighbour. The parsing tests feed in tables of good and
 * damaged texts and compare both the result and the reported reason. Files that must be refused
 * are made on the spot, among them a FIFO, so this needs a POSIX system.
 */
#include "app/FileHelpers.h"
#include "app/XmlFileHelpers.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <sys/stat.h>

TEST (XmlFileHelpers, SafeSaveKeepsNumberedBackupsWhenAsked)
{
    TempFolder t;
    const auto song = t / "Songs/My Song.song";

    juce::XmlElement doc ("song");
    doc.setAttribute ("version", 4);
    doc.setAttribute ("name", "first");
    SaveXmlFileSafely (doc, song, true);
    EXPECT_FALSE ((t / "Songs/Backup").exists()) << "nothing to back up yet";

    // Each save moves the content it replaces into the next free number. Saving "second" stores
    // "first" as 0, and saving "fourth" stores "third" as 2, so after three rounds there is no
    // number 3.
    for (auto* name : { "second", "third", "fourth" })
    {
        doc.setAttribute ("name", name);
        SaveXmlFileSafely (doc, song, true);
    }

    const auto backup = t / "Songs/Backup";
    EXPECT_TRUE (backup.getChildFile ("My Song.song.0.backup").loadFileAsString().contains ("first"));
    EXPECT_TRUE (backup.getChildFile ("My Song.song.1.backup").loadFileAsString().contains ("second"));
    EXPECT_TRUE (backup.getChildFile ("My Song.song.2.backup").loadFileAsString().contains ("third"));
    EXPECT_FALSE (backup.getChildFile ("My Song.song.3.backup").exists());

    auto saved = juce::parseXML (song);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("name"), "fourth");
    EXPECT_TRUE (song.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The temporary file sits beside the target under the same name plus ".tmp" and must be gone
    // after a successful save.
    EXPECT_FALSE (juce::File (song.getFullPathName() + ".tmp").exists());

    EXPECT_TRUE (SaveXmlFileSafely (doc, t / "Other.xml", false));
    EXPECT_FALSE ((t / "Backup").exists());

    // A folder in the temporary file's place: the save reports failure and the target stays.
    juce::File (song.getFullPathName() + ".tmp").getChildFile ("block").create();
    doc.setAttribute ("name", "fifth");
    EXPECT_FALSE (SaveXmlFileSafely (doc, song, false));
    // Still the content of the last successful save, although the document in memory already says
    // "fifth".
    EXPECT_EQ (juce::parseXML (song)->getStringAttribute ("name"), "fourth");
}

TEST (XmlFileHelpers, RootNameIsSetOnlyWhereThereIsOne)
{
    TempFolder t;
    auto named = t / "named.xml";
    named.replaceWithText (R"(<rack name="Old" version="4"><x/></rack>)");
    // The root already has a name here, so its value is replaced.
    SetXmlFileRootName (named, "New");
    EXPECT_EQ (juce::parseXML (named)->getStringAttribute ("name"), "New");

    auto unnamed = t / "unnamed.xml";
    unnamed.replaceWithText (R"(<rack version="4"/>)");
    SetXmlFileRootName (unnamed, "New");
    // A root without the attribute does not gain one.
    EXPECT_FALSE (juce::parseXML (unnamed)->hasAttribute ("name"));
    EXPECT_TRUE (unnamed.loadFileAsString().startsWith ("<?xml")) << "rewritten even without a change";

    auto broken = t / "broken.xml";
    // The end tag does not match the open element, so the text cannot be parsed and the file must
    // stay as it is, to the byte.
    broken.replaceWithText ("<rack name=\"Old\"><a></rack>");
    SetXmlFileRootName (broken, "New");
    EXPECT_EQ (broken.loadFileAsString(), "<rack name=\"Old\"><a></rack>");
}

TEST (XmlFileHelpers, ChildLookups)
{
    // The first "a" is empty and the second has text, which separates the two text lookups below.
    // The other children cover fractions, trailing letters and the spellings of a flag.
    auto xml = juce::parseXML ("<r><a/><a>later</a><n>2.5</n><i>7x</i><b1>1</b1><b2>2</b2><b0>0</b0><bt>true</bt></r>");
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (GetXmlChildText (xml.get(), "a"), "later") << "children without text are skipped";
    // Unlike the lookup above, this one stops at the first "a", finds no text there and falls back
    // to the default.
    EXPECT_EQ (GetXmlChildTextOr (xml.get(), "a", "default"), "default") << "only the first child counts";
    EXPECT_EQ (GetXmlChildTextOr (xml.get(), "missing", "default"), "default");
    EXPECT_DOUBLE_EQ (GetXmlChildDouble (xml.get(), "n", 0.0), 2.5);
    // Reading stops at the first character that is not a digit, so "7x" gives 7.
    EXPECT_EQ (GetXmlChildInt (xml.get(), "i", 0), 7);
    EXPECT_EQ (GetXmlChildInt (xml.get(), "missing", 9), 9);
    EXPECT_TRUE (GetXmlChildBool (xml.get(), "b1", false));
    // Any number other than 0 counts as true, not just 1.
    EXPECT_TRUE (GetXmlChildBool (xml.get(), "b2", false));
    EXPECT_FALSE (GetXmlChildBool (xml.get(), "b0", true));
    // The child exists, so the default of true is not used. GetXmlChildInt differs here: it keeps
    // its default for a text of words.
    EXPECT_FALSE (GetXmlChildBool (xml.get(), "bt", true)) << "text that is not a number reads as 0";
    EXPECT_TRUE (HasXmlChild (xml.get(), "a"));
    EXPECT_FALSE (HasXmlChild (xml.get(), "A")) << "tags compare exactly";
    EXPECT_FALSE (HasXmlChild (nullptr, "a"));
    EXPECT_EQ (FindXmlChild (xml.get(), "n")->getAllSubText(), "2.5");

    // A null parent is accepted and gives null, so calls can be chained without a check in
    // between.
    EXPECT_EQ (AddXmlChildWithText (nullptr, "x", "y"), nullptr);
    EXPECT_EQ (AddXmlChild (nullptr, "x"), nullptr);
    auto* added = AddXmlChildWithText (xml.get(), "added", "text");
    EXPECT_EQ (GetXmlChildText (xml.get(), "added"), "text");
    // The text is itself a child element, which accounts for the one child.
    EXPECT_EQ (added->getNumChildElements(), 1);
}

TEST (XmlFileHelpers, WholeNumbersFromHostileTextsSaturateOrKeepTheDefault)
{
    constexpr int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    // One text with the value expected when the default is -7, and whether it counts as a number
    // at all.
    struct Case
    {
        const char* text;
        int expected;
        bool number;
    };
    // The rows cover plain numbers, then values at and beyond both ends of int, which stop at the
    // nearest limit, then texts without a leading number. In that last group -7 is simply the
    // default coming back. One sign directly before the digits is accepted, while a second sign or
    // a space after the sign is not.
    const Case cases[] = {
        { "0", 0, true },
        { "42", 42, true },
        { "-42", -42, true },
        { "+42", 42, true },
        { "  \t7", 7, true },
        { "7  ", 7, true },
        { "12.9", 12, true },                     // a fraction is cut off, as the framework reads it
        { "12px", 12, true },
        { "-0", 0, true },
        { "2147483647", big, true },
        { "2147483648", big, true },
        { "4294967296", big, true },              // wrapped to 0 before
        { "99999999999999999999999999", big, true },
        { "-2147483648", small, true },           // overflowed on negation before
        { "-2147483649", small, true },
        { "-99999999999999999999999999", small, true },
        { "0000000000000000000000000005", 5, true },
        { "0x1F", 0, true },                      // hex is not read: the 0 before the x
        { "", -7, false },
        { "   ", -7, false },
        { "-", -7, false },
        { "+", -7, false },
        { "--5", -7, false },
        { "+-5", -7, false },
        { "- 5", -7, false },
        { "x1F", -7, false },
        { "true", -7, false },
    };

    for (const auto& c : cases)
    {
        // Starts as the opposite of what is expected, so the check also fails if the function
        // never writes the flag.
        bool ok = ! c.number;
        EXPECT_EQ (ParseIntSafely (c.text, -7, &ok), c.expected) << '"' << c.text << '"';
        EXPECT_EQ (ok, c.number) << '"' << c.text << '"';

        juce::XmlElement element ("e");
        element.setAttribute ("n", c.text);
        // Attributes must follow the same rules as bare text, with the same default.
        EXPECT_EQ (GetIntAttributeSafely (element, "n", -7), c.expected) << '"' << c.text << '"';
    }

    juce::XmlElement element ("e");
    EXPECT_EQ (GetIntAttributeSafely (element, "missing", 3), 3);
    auto xml = juce::parseXML ("<r><i>-2147483649</i><w>words</w></r>");
    // One below the smallest int, so the result stops at that limit instead of wrapping round to a
    // positive number.
    EXPECT_EQ (GetXmlChildInt (xml.get(), "i", 0), small);
    EXPECT_EQ (GetXmlChildInt (xml.get(), "w", 9), 9);
}

namespace
{
// Built as std::string: appending to a juce::String finds its end afresh each time.
juce::String repeated (const char* piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return juce::String (s);
}

// Makes as many elements inside one another as asked: a depth of 2 gives "<a><a></a></a>".
juce::String nested (int depth)
{
    return repeated ("<a>", depth) + repeated ("</a>", depth);
}
} // namespace

TEST (XmlFileHelpers, GuardedParseRefusesDamagedAndHostileDocuments)
{
    // Each row names a document and a part of the message expected on refusal. The two rows around
    // XmlLimits::maxDepth pin the limit exactly: that depth is read and one level more is refused.
    const struct
    {
        const char* name;
        juce::String text;
        const char* reason; // empty: the document is read
    } cases[] = {
        { "whole", R"(<?xml version="1.0"?><!-- c --><song a="x &amp; &#65; &#x42;"><t>1 &lt; 2</t><![CDATA[<x>]]></song>)", "" },
        { "deepest allowed", nested (XmlLimits::maxDepth), "" },
        { "too deep", nested (XmlLimits::maxDepth + 1), "nest too deep" },
        { "ninety thousand levels", repeated ("<a>", 90000), "nest too deep" },
        { "quote turned into #", R"(<song><track name="a"/><track name=#b"/><track name="c"/></song>)", "not quoted" },
        { "cut inside a tag", "<song><track name=\"a\"/><tra", "cut short" },
        { "cut inside an end tag", "<song><track></track></so", "does not match" },
        { "open element", "<song><track>", "cut short" },
        { "mismatched end", "<song><track></song></track>", "does not match" },
        { "content after root", "<song/><song/>", "after the root" },
        { "text after root", "<song/>junk", "after the root" },
        { "no element", "  <!-- only -->", "no element" },
        { "empty", "", "no element" },
        { "unknown entity", "<song a=\"&bogus;\"/>", "unknown entity" },
        { "bare ampersand", "<song>a & b</song>", "unknown entity" },
        { "declared entities", "<!DOCTYPE s [<!ENTITY e \"x\">]><s>&e;</s>", "document type" },
        { "entity-heavy value", "<song a=\"" + repeated ("&amp;", 350000) + "\"/>", "too many entities" },
        { "unclosed comment", "<song><!-- </song>", "comment" },
        { "processing instruction before text in an element", "<song><?p?>text</song>", "processing instruction" },
        { "processing instruction among elements", "<song><track/><?p?><track/></song>", "processing instruction" },
        { "a '<' inside an attribute value", "<song a=\"1 < 2\"/>", "holds a '<'" },
        // The framework's parser stops reading the tag at the 'ÿ' and takes the rest as text,
        // where it would loop for good on the instruction.
        { "an instruction in a value after a name the framework does not take",
          juce::String (juce::CharPointer_UTF8 ("<set><song u\xc3\xbfx=\"1\" b=\"<?x?>1\"/></set>")), "holds a '<'" },
        { "broken UTF-8 before a '<'", juce::String (juce::CharPointer_UTF8 ("<song><d>Gr\xc3<b/></d></song>")), "UTF-8" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto root = ParseWholeXmlText (c.text, &error);
        // An empty reason marks a document that must be read and must leave the error text empty.
        if (*c.reason == 0)
        {
            EXPECT_NE (root, nullptr) << c.name << ": " << error;
            EXPECT_TRUE (error.isEmpty()) << c.name;
        }
        else
        {
            EXPECT_EQ (root, nullptr) << c.name;
            // Refusals share this opening and then give the specific reason, so both parts are
            // checked.
            EXPECT_TRUE (error.startsWith ("the file is damaged")) << c.name << ": " << error;
            EXPECT_TRUE (error.contains (c.reason)) << c.name << ": " << error;
        }
    }

    // Relies on the complete document staying the first row. The error argument may be left out.
    const auto whole = ParseWholeXmlText (cases[0].text);
    ASSERT_NE (whole, nullptr);
    // The named and numeric entities are decoded: &amp; becomes an ampersand, &#65; an A and
    // &#x42; a B.
    EXPECT_EQ (whole->getStringAttribute ("a"), "x & A B");
    EXPECT_EQ (whole->getChildByName ("t")->getAllSubText(), "1 < 2");
}

TEST (XmlFileHelpers, GuardedFileParseRefusesSpecialAndOversizedFiles)
{
    TempFolder t;
    juce::String error;
    // The same error string serves the whole test, as each refusal writes its own reason into it.
    EXPECT_EQ (ParseWholeXmlFile (t / "missing.xml", &error), nullptr);
    EXPECT_EQ (error, "the file does not exist");

    // A FIFO would block the read for good; it is refused without being opened.
    const auto fifo = t / "fifo.song";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (ParseWholeXmlFile (fifo, &error), nullptr);
    EXPECT_EQ (error, "it is not a regular file");
    EXPECT_FALSE (IsRegularFile (fifo));
    // A folder exists but is not a regular file either.
    EXPECT_FALSE (IsRegularFile (t.Get()));

    const auto big = t / "big.xml";
    // Comes to 3 + 3000 + 4 = 3007 bytes, which is over the limit of 2048 passed below but within
    // the default one.
    big.replaceWithText ("<a>" + repeated (" ", 3000) + "</a>");
    EXPECT_EQ (ParseWholeXmlFile (big, &error, 2048), nullptr);
    EXPECT_TRUE (error.contains ("larger than")) << error;
    EXPECT_NE (ParseWholeXmlFile (big, &error), nullptr);
    EXPECT_TRUE (IsRegularFile (big));
}

// Covers both ways of clearing up after an interrupted save: the next save and the next load each
// remove the leftover.
TEST (XmlFileHelpers, ALeftoverTemporaryFileIsRemovedByTheNextSaveOrLoad)
{
    TempFolder t;
    const auto song = t / "Song.song";
    const juce::File temp (song.getFullPathName() + ".tmp");
    juce::XmlElement old ("song");
    old.setAttribute ("name", "old");

    // Half a document, such as a save leaves behind when it is cut off while writing.
    temp.replaceWithText ("<song name=\"par");
    ASSERT_TRUE (SaveXmlFileSafely (old, song, false));
    EXPECT_FALSE (temp.exists());

    temp.replaceWithText ("<song name=\"par");
    // The load takes the complete target and ignores the half-written text beside it, then removes
    // that file.
    EXPECT_EQ (ParseWholeXmlFile (song)->getStringAttribute ("name"), "old");
    EXPECT_FALSE (temp.exists());
}
