/*
 * Checks that Utf8Text accepts exactly the well-formed byte sequences of a table, and that Decode
 * returns a value in just those cases. Each row runs through both calls, so the check and the
 * decoder cannot drift apart. A second test covers the length argument and the MemoryBlock
 * overload.
 */
#include "platform/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Utf8Case
{
    const char* what;
    // A std::string carries its own length, which lets a row contain a zero byte.
    std::string bytes;
    bool wellFormed;
};

// The row with a zero byte passes its length of 3, because construction from a plain literal would
// stop at the zero. The literal with the lone continuation byte is split before the b, which the
// hex escape would otherwise take as another digit.
const Utf8Case utf8Cases[] = {
    { "empty", "", true },
    { "plain ASCII", "Song 1", true },
    { "two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8", true },
    { "the highest code point", "\xf4\x8f\xbf\xbf", true },
    { "a zero byte inside", std::string ("a\0b", 3), true },
    { "two bytes cut after the lead", "ab\xc3", false },
    { "three bytes cut after two", "ab\xe2\x82", false },
    { "four bytes cut after three", "\xf0\x9f\x8e", false },
    { "a cut sequence before more text", "\xe2\x82x", false },
    { "a lone continuation byte", "a\x80" "b", false },
    { "a continuation byte at the start", "\xbf", false },
    { "overlong slash in two bytes", "\xc0\xaf", false },
    { "overlong dot in two bytes", "\xc1\xae", false },
    { "overlong zero in two bytes", "\xc0\x80", false },
    { "overlong slash in three bytes", "\xe0\x80\xaf", false },
    { "overlong in four bytes", "\xf0\x80\x80\xaf", false },
    { "a surrogate half", "\xed\xa0\x80", false },
    { "above U+10FFFF", "\xf4\x90\x80\x80", false },
    { "a five-byte lead", "\xf8\x88\x80\x80\x80", false },
    { "bytes that are never UTF-8", "\xfe\xff", false },
};
} // namespace

TEST (Utf8Text, RefusesEveryFormTheFrameworkWouldMisread)
{
    for (const auto& c : utf8Cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Utf8Text::IsWellFormed (c.bytes.data(), c.bytes.size()), c.wellFormed);
        const auto decoded = Utf8Text::Decode (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (decoded.has_value(), c.wellFormed);
        // What is well-formed reads back byte for byte.
        if (c.wellFormed && c.bytes.find ('\0') == std::string::npos)
        {
            // The row with a zero byte is left out here, since a juce::String ends at its first
            // zero.
            EXPECT_EQ (decoded->toStdString(), c.bytes);
        }
    }
}

TEST (Utf8Text, ChecksOnlyTheGivenBytes)
{
    // A whole character follows the cut in memory: the check must not look past the length.
    const char bytes[] = "ab\xe2\x82\xac";
    // Three bytes end right after the lead byte of the last character; five include all of it.
    EXPECT_FALSE (Utf8Text::IsWellFormed (bytes, 3));
    EXPECT_TRUE (Utf8Text::IsWellFormed (bytes, 5));

    juce::MemoryBlock block (bytes, 4);
    EXPECT_FALSE (Utf8Text::Decode (block).has_value());
    block.setSize (5);
    // Growing the block keeps its first four bytes but leaves the new one unset, so it is written
    // here to complete the character.
    block[4] = (char) 0xac;
    EXPECT_EQ (Utf8Text::Decode (block), juce::String (juce::CharPointer_UTF8 ("ab\xe2\x82\xac")));
}
