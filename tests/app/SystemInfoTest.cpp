/*
 * Checks the system query text, the date parser and a group of small helpers against fixed inputs.
 * The query is built once from values the test supplies, for an exact comparison, and once from
 * the running machine, where just its form and a few fixed parts can be checked. The display
 * figures are shared state that outlasts a call, so the test that changes them puts the defaults
 * back.
 */
#include "app/AppState.h"
#include "app/SystemInfo.h"

#include <gtest/gtest.h>

TEST (SystemInfo, QueryKeepsItsKeyOrderAndEncodesEveryValue)
{
    juce::StringPairArray values;
    values.set ("LogonName", "ann");
    values.set ("FullUserName", "Ann & Bob=1");
    values.set ("ComputerName", "Studio PC");
    values.set ("OSName", "Linux");
    // The literal is split before "code" because a hex escape takes in all hex digits that follow,
    // and the c would become part of \xaf.
    values.set ("CPUVendor", juce::String::fromUTF8 ("\xc3\x9c" "n\xc3\xaf" "code"));

    const auto query = BuildSystemInfoQuery (values);
    // Is64Bit was not set above, yet its key appears in its place. The "&" and "=" inside the name
    // become %26 and %3D, which keeps them from being read as separators.
    EXPECT_TRUE (query.startsWith ("LogonName=ann&FullUserName=Ann%20%26%20Bob%3D1&ComputerName=Studio%20PC&OSName=Linux&Is64Bit="));
    EXPECT_TRUE (query.contains ("&CPUVendor=%C3%9Cn%C3%AFcode&"));
    EXPECT_TRUE (query.endsWith ("&Has3DNow="));
    EXPECT_FALSE (query.containsChar (' '));

    // Sixteen pairs, each key once: no value can add a pair.
    EXPECT_EQ (juce::StringArray::fromTokens (query, "&", "").size(), 16);

    const auto real = GetSystemInfoQuery();
    EXPECT_TRUE (real.startsWith ("LogonName="));
    EXPECT_EQ (juce::StringArray::fromTokens (real, "&", "").size(), 16);
    EXPECT_TRUE (real.contains ("&Is64Bit=1&"));
}

TEST (SystemInfo, ParseDateTime)
{
    // The month counts from 0, as in juce::Time, so this is 5 January.
    const auto t = ParseDateTime ("2015-0-5 13:07:09");
    EXPECT_EQ (t.getYear(), 2015);
    EXPECT_EQ (t.getMonth(), 0);
    EXPECT_EQ (t.getDayOfMonth(), 5);
    EXPECT_EQ (t.getHours(), 13);
    EXPECT_EQ (t.getMinutes(), 7);
    EXPECT_EQ (t.getSeconds(), 9);

    const juce::Time fallback (2000, 0, 1, 0, 0, 0, 0, true);
    // Text that is refused gives the fixed date 1 January 2000, not an error. Month 12, hour 24
    // and day 32 are each one past their range.
    for (auto* text : { "2015-12-05 10:00:00", "2015-0-5", "20150105 10:00:00", "2012-3-4 1:2:3", "2015-3-4 24:0:0",
                        "2015-3-32 1:0:0", "", "garbage" })
        EXPECT_EQ (ParseDateTime (text), fallback) << text;

    EXPECT_EQ (ParseDateTime ("2019-11-31 23:59:59").getDayOfMonth(), 31);
}

TEST (SystemInfo, SmallHelpers)
{
    auto* xml = juce::parseXML ("<r><a>  word  </a><b><c>x</c> y </b></r>").release();
    std::unique_ptr<juce::XmlElement> owner (xml);
    EXPECT_EQ (GetXmlChildTextTrimmed (xml, "a"), "word");
    // Text of nested elements is included: "x" and " y " join to "x y" once the ends are trimmed.
    EXPECT_EQ (GetXmlChildTextTrimmed (xml, "b"), "x y");
    EXPECT_EQ (GetXmlChildTextTrimmed (xml, "missing"), "");
    EXPECT_EQ (GetXmlChildTextTrimmed (nullptr, "a"), "");

    char buffer[4] = {};
    // The fourth byte is the terminating zero, so the copy fills the buffer exactly.
    EXPECT_TRUE (CopyBytesSafe (buffer, sizeof (buffer), "abc", 4));
    EXPECT_STREQ (buffer, "abc");
    EXPECT_FALSE (CopyBytesSafe (buffer, sizeof (buffer), "abcdef", 6));
    EXPECT_STREQ (buffer, "abc") << "nothing copied when it does not fit";
    EXPECT_FALSE (CopyBytesSafe (nullptr, 4, "a", 1));

    EXPECT_EQ (RoundHalfUp (2.5), 3);
    // A half goes towards the larger number, so -2.5 gives -2, where std::round would give -3.
    EXPECT_EQ (RoundHalfUp (-2.5), -2);
    EXPECT_EQ (RoundHalfUp (2.49), 2);

    DisplayFigures f;
    f.dpi = 720.0;
    SetDisplayFigures (f);
    // Both cases fit the square root of dpi / 360: 720 gives the root of 2, and 360 gives 1.
    EXPECT_DOUBLE_EQ (GetDpiScale(), std::sqrt (2.0));
    f.dpi = 360.0;
    SetDisplayFigures (f);
    EXPECT_DOUBLE_EQ (GetDpiScale(), 1.0);
    SetDisplayFigures ({});

    EXPECT_FALSE (GetDefaultDeviceName().isEmpty());
    EXPECT_EQ (PercentEncode ("a-b_c.d~e"), "a-b_c.d~e");
}
