// The SFZ text syntax: headers, opcodes with spaces in values, comments, malformed lines, the
// parse limits, sample path normalisation and note names.

#include "instruments/SfzNames.h"
#include "instruments/SfzText.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// For texts that must be accepted; tests of refused files call the parser directly. The check is
// an EXPECT because the ASSERT macros need a function that returns void.
juce::ValueTree Parse (const juce::String& text, SampleBankReport& report, const SampleBankLimits& limits = {})
{
    juce::ValueTree tree (SfzNames::parseTree);
    EXPECT_TRUE (ParseSfzString (text, tree, report, limits));
    return tree;
}
} // namespace

TEST (SfzText, HeadersOpcodesAndValuesWithSpaces)
{
    SampleBankReport report;
    const auto tree = Parse ("default=1\n"
                             "<control> default_path=Samples/Piano\n"
                             "<region> sample=piano C4.wav lokey=60 hikey=62\n"
                             "pitch_keycenter=61\n"
                             "   volume=-3   transpose=2\n"
                             "<group>lovel=10 // a remark\n"
                             "// <region> sample=never.wav\n"
                             "  <region> hivel=99\n"
                             "<region> lokey=1 lokey=2\n"
                             "<effect> type=reverb\n",
                             report);

    EXPECT_EQ (tree["default"].toString(), "1") << "opcodes before the first header stay on the root";
    // The five are control, region, group, region and effect. The commented-out region and the
    // indented one add no child.
    ASSERT_EQ (tree.getNumChildren(), 5);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "control");
    EXPECT_EQ (tree.getChild (0)["default_path"].toString(), "Samples/Piano");

    const auto region = tree.getChild (1);
    EXPECT_EQ (region.getType().toString(), "region");
    // A blank does not end a value; the next "name=" does. "C4.wav" has no "=", so it stays part
    // of the file name, and "lokey=" ends it.
    EXPECT_EQ (region["sample"].toString(), "piano C4.wav");
    EXPECT_EQ (region["lokey"].toString(), "60");
    EXPECT_EQ (region["hikey"].toString(), "62");
    EXPECT_EQ (region["pitch_keycenter"].toString(), "61") << "opcodes continue on later lines";
    EXPECT_EQ (region["volume"].toString(), "-3");
    EXPECT_EQ (region["transpose"].toString(), "2");

    // A header after blanks is no header: the text before "=" names an opcode of the group.
    const auto group = tree.getChild (2);
    EXPECT_EQ (group.getType().toString(), "group");
    // The remark is cut off together with the blank before it, leaving just the number.
    EXPECT_EQ (group["lovel"].toString(), "10");
    EXPECT_FALSE (group.hasProperty ("hivel"));
    EXPECT_EQ (group["<region> hivel"].toString(), "99");

    EXPECT_EQ (tree.getChild (3)["lokey"].toString(), "2") << "a later value replaces an earlier one";
    EXPECT_EQ (tree.getChild (4).getType().toString(), "effect") << "other headers are kept, and ignored when built";
    // Neither the indented header nor the replaced lokey counts as a problem worth reporting.
    EXPECT_TRUE (report.IsEmpty()) << report.ToString();
}

TEST (SfzText, MalformedLinesNeverStopTheParse)
{
    SampleBankReport report;
    const auto tree = Parse ("<region sample=lost.wav\n"             // no ">": ignored with its opcodes
                             "lokey=5\n"                             // still nowhere
                             "<region> =7 name= sample=ok.wav\n"     // empty names and values set nothing
                             "lokey=60\thikey=62\n"                  // a tab does not separate opcodes
                             "#include \"self.sfz\"\n"                // no include: text without "=" is nothing
                             "#define $KEY 60\n"
                             "<>\n"
                             "<regi",                                // truncated
                             report);

    ASSERT_EQ (tree.getNumChildren(), 1);
    const auto region = tree.getChild (0);
    EXPECT_EQ (region["sample"].toString(), "ok.wav");
    // The tab leaves "lokey=60" and "hikey=62" as one piece, and neither half is set: the piece is
    // dropped and reported, not guessed at. The earlier "lokey=5" does not leak into this region
    // either.
    EXPECT_FALSE (region.hasProperty ("lokey"));
    EXPECT_FALSE (region.hasProperty ("hikey"));
    // Only sample remains, so "=7" and "name=" left no empty entries behind.
    EXPECT_EQ (region.getNumProperties(), 1);
    // These are the unclosed "<region", the empty "<>" and the truncated "<regi" at the end of the
    // text.
    EXPECT_EQ (report.Count ("header without a name"), 3);
    EXPECT_EQ (report.Count ("opcodes not separated"), 1);
}

TEST (SfzText, LimitsRefuseTheWholeFile)
{
    // The limits are tiny so that short texts can cross them one at a time.
    SampleBankLimits limits;
    limits.maxHeaders = 10;
    limits.maxRegions = 4;
    limits.maxOpcodesPerHeader = 3;
    limits.maxTextLength = 20;

    juce::String manyRegions, manyHeaders;
    for (int i = 0; i < 5; ++i)
        manyRegions << "<region> sample=a.wav\n";
    // Each text breaks a single limit: five regions exceed 4 but stay under 10 headers, while
    // eleven groups exceed 10 headers and contain no region.
    for (int i = 0; i < 11; ++i)
        manyHeaders << "<group> lokey=1\n";

    for (const auto& text : { manyRegions, manyHeaders })
    {
        SampleBankReport report;
        juce::ValueTree tree (SfzNames::parseTree);
        // Gives the tree some content of its own, as a caller's tree may have when the parser is
        // handed it.
        tree.setProperty ("before", 1, nullptr);
        EXPECT_FALSE (ParseSfzString (text, tree, report, limits));
        EXPECT_EQ (tree.getNumChildren(), 0) << "a refused file leaves the tree as it was";
        EXPECT_EQ (report.Count ("refused"), 1);
    }

    SampleBankReport report;
    // Too many opcodes do not refuse the file, so Parse still expects success. The names a, b and
    // c fill the three places, d is dropped, and a=5 is accepted because a already has its place.
    // The sample value, 30 characters against a limit of 20, does not get in either.
    const auto tree = Parse ("<region> a=1 b=2 c=3 d=4 a=5 sample=" + juce::String::repeatedString ("x", 30) + "\n", report, limits);
    const auto region = tree.getChild (0);
    EXPECT_EQ (region.getNumProperties(), 3);
    EXPECT_EQ (region["a"].toString(), "5") << "replacing a value is not one more opcode";
    EXPECT_EQ (report.Count ("more than 3 opcodes"), 1);

    // A file on disk past the size limit is not read at all.
    TempFolder folder;
    const auto big = folder / "big.sfz";
    // At 17 characters a line this is at least 5100 bytes against a limit of 1000. It also has
    // more regions than allowed, so the test looks for the "larger" message to show that the size
    // check came first.
    big.replaceWithText (juce::String::repeatedString ("<region> lokey=1\n", 300));
    limits.maxSfzBytes = 1000;
    juce::ValueTree fromFile (SfzNames::parseTree);
    SampleBankReport fileReport;
    EXPECT_FALSE (ParseSfzText (big, fromFile, fileReport, limits));
    EXPECT_EQ (fileReport.Count ("refused: larger"), 1);
    // A file that does not exist fails in the same way as a refused one, by returning false.
    EXPECT_FALSE (ParseSfzText (folder / "missing.sfz", fromFile, fileReport, limits));
}

TEST (SfzText, SamplePathsAndNoteNames)
{
    // In memory this path has one backslash after Samples and two after Piano: either kind of
    // slash becomes "/", and a run of them becomes a single one.
    EXPECT_EQ (NormaliseSamplePath ("Samples\\Piano\\\\C4.wav"), "Samples/Piano/C4.wav");
    // The leading ".." is kept, as only the separators are rewritten and the path is not resolved.
    EXPECT_EQ (NormaliseSamplePath ("..\\up//two\\\\\\x.wav"), "../up/two/x.wav");
    EXPECT_EQ (NormaliseSamplePath ("plain.wav"), "plain.wav");

    // The number is 12 * (octave + 1) plus the semitone, so F#2 is 36 + 6 = 42. An accidental may
    // cross the octave: Cb4 is 60 - 1 = 59. In "bb3" the first b is the note and the second the
    // flat, 48 + 11 - 1 = 58. "B" without an octave gives the bare semitone, 11. Text that does
    // not start with a note letter, even a plain number, gives -1.
    const std::pair<const char*, int> names[] = {
        { "C4", 60 }, { "Db4", 61 }, { "F#2", 42 }, { "c4", 60 }, { "db4", 61 }, { "A-1", 9 }, { "C-1", 0 },
        { "G9", 127 }, { "B", 11 }, { "bb3", 58 }, { "E#4", 65 }, { "Cb4", 59 }, { "C0", 12 },
        { "60", -1 }, { "", -1 }, { "#4", -1 }, { "H4", -1 },
    };
    for (auto [text, note] : names)
        EXPECT_EQ (NoteNameToNumber (text), note) << text;
}
