/*
 * Pins down how ServerValue converts, compares, owns and prints its content. One table feeds
 * values through the getters and ToText, and the loop below it checks each row against the same
 * set of expectations. The equality tests then show that the kind and the full content both count,
 * down to the upper half of an object's address. The last tests follow an object's reference count
 * through setting, moving and replacing a value, and print reals under a decimal-comma locale that
 * is built for the run and undone before the results are checked.
 */
#include "model/ServerObject.h"
#include "server/ServerValue.h"
#include "engine/MidiEvent.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <sys/mman.h>

namespace
{
struct Plain : ServerObject {};

// Holds one value with the result expected from each getter. Colour, object and MIDI message have
// no column, because the loop derives their expected results from kind.
struct ConversionRow
{
    const char* label;
    ServerValue value;
    int kind, asInt;
    double asDouble;
    bool asBool;
    const char* asString;
    const char* asText;
};
}

TEST (ServerValue, ConversionTable)
{
    // The object and the event have to outlive the table: rows refer to them, and the loop
    // compares the returned pointers with these same addresses.
    ServerObject::Ptr object = new Plain();
    MidiEvent event;
    event.SetMessageCopy (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));

    // Reals round to the nearest int with halves going to the even side, so 2.5 gives 2, 3.5 gives
    // 4 and -2.5 gives -2, and 3e9 is clamped to INT_MAX. A positive int is true, but a real is
    // true at 1.0 and false at 2.0 or 0.999. Text ends in a space, except for the MIDI message
    // row, which has none.
    const ConversionRow rows[] = {
        { "empty",          ServerValue(),                        0, 0, 0.0, false, "", "" },
        { "int 5",          ServerValue::FromInt (5),             1, 5, 5.0, true, "", "5 " },
        { "int 1",          ServerValue::FromInt (1),             1, 1, 1.0, true, "", "1 " },
        { "int 0",          ServerValue::FromInt (0),             1, 0, 0.0, false, "", "0 " },
        { "int -1",         ServerValue::FromInt (-1),            1, -1, -1.0, false, "", "-1 " },
        { "int -3",         ServerValue::FromInt (-3),            1, -3, -3.0, false, "", "-3 " },
        { "real 2.5",       ServerValue::FromDouble (2.5),        3, 2, 2.5, false, "", "2.50000 " },
        { "real 3.5",       ServerValue::FromDouble (3.5),        3, 4, 3.5, false, "", "3.50000 " },
        { "real -2.5",      ServerValue::FromDouble (-2.5),       3, -2, -2.5, false, "", "-2.50000 " },
        { "real 2.4999",    ServerValue::FromDouble (2.4999),     3, 2, 2.4999, false, "", "2.49990 " },
        { "real 3e9",       ServerValue::FromDouble (3e9),        3, INT_MAX, 3e9, false, "", "3000000000.00000 " },
        { "real -3e9",      ServerValue::FromDouble (-3e9),       3, INT_MIN, -3e9, false, "", "-3000000000.00000 " },
        { "real 1.0",       ServerValue::FromDouble (1.0),        3, 1, 1.0, true, "", "1.00000 " },
        { "real 2.0",       ServerValue::FromDouble (2.0),        3, 2, 2.0, false, "", "2.00000 " },
        { "real 0.999",     ServerValue::FromDouble (0.999),      3, 1, 0.999, false, "", "0.99900 " },
        { "real 120",       ServerValue::FromDouble (120.0),      3, 120, 120.0, false, "", "120.00000 " },
        { "real -0.5",      ServerValue::FromDouble (-0.5),       3, 0, -0.5, false, "", "-0.50000 " },
        { "float 0.25",     ServerValue::FromFloat (0.25f),       3, 0, 0.25, false, "", "0.25000 " },
        { "bool true",      ServerValue::FromBool (true),         4, 0, 1.0, true, "", "true " },
        { "bool false",     ServerValue::FromBool (false),        4, 0, 0.0, false, "", "false " },
        { "string",         ServerValue::FromString ("abc"),      11, 0, 0.0, false, "abc", "\"abc\" " },
        { "string \"1\"",   ServerValue::FromString ("1"),        11, 0, 0.0, false, "1", "\"1\" " },
        { "empty text",     ServerValue::MakeEmptyText(),         11, 0, 0.0, false, "", "\"\" " },
        { "midi text",      ServerValue::FromMidiText ("144 60 100 0 -1 0 0 0"), 13, 0, 0.0, false,
                            "144 60 100 0 -1 0 0 0", "\"144 60 100 0 -1 0 0 0\" " },
        { "colour",         ServerValue().SetColour (juce::Colour (0x80102030u)), 2, 0, 0.0, false, "", "" },
        { "object",         ServerValue().SetServerObject (object.get()), 7, 0, 0.0, false, "", "" },
        { "midi message",   ServerValue::FromMidiMessage (&event), 12, 0, 0.0, false, "", "\"144 60 100 0 -1 0 0 0\"" },
        { "sound item",     ServerValue().SetSoundItem (nullptr), 10, 0, 0.0, false, "", "" },
        { "description",    ServerValue::FromSoundDescription (nullptr), 5, 0, 0.0, false, "", "" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        EXPECT_EQ (row.value.GetKind(), row.kind);
        EXPECT_EQ (row.value.GetInt(), row.asInt);
        EXPECT_DOUBLE_EQ (row.value.GetDouble(), row.asDouble);
        EXPECT_EQ (row.value.GetBool(), row.asBool);
        EXPECT_EQ (row.value.GetString(), juce::String (row.asString));
        EXPECT_EQ (row.value.ToText(), juce::String (row.asText));
        // A getter asked for a kind the value does not hold must answer with its fallback: white
        // for a colour, null for a pointer.
        EXPECT_EQ (row.value.GetColour(), row.kind == 2 ? juce::Colour (0x80102030u) : juce::Colours::white);
        EXPECT_EQ (row.value.GetServerObject(), row.kind == 7 ? object.get() : nullptr);
        EXPECT_EQ (row.value.GetMidiMessage(), row.kind == 12 ? &event : nullptr);
        EXPECT_FALSE (row.value.Equals (ServerValue()));
        // The empty row is left out because an empty value does not equal even its own copy.
        if (row.kind != 0)
        {
            EXPECT_TRUE (row.value.Equals (ServerValue (row.value))) << "a copy equals its source";
        }
    }

    // NaN has no nearest int, so the conversion needs a defined answer of its own: 0 and false.
    EXPECT_EQ (ServerValue::FromDouble (std::nan ("")).GetInt(), 0);
    EXPECT_FALSE (ServerValue::FromDouble (std::nan ("")).GetBool());
    // These reals lie just outside the int range but round onto its limits, so they test the edge
    // where rounding and clamping meet.
    EXPECT_EQ (ServerValue::FromDouble (2147483647.4).GetInt(), INT_MAX);
    EXPECT_EQ (ServerValue::FromDouble (-2147483648.4).GetInt(), INT_MIN);
}

TEST (ServerValue, Equality)
{
    EXPECT_FALSE (ServerValue().Equals (ServerValue())) << "empty equals nothing, not even empty";
    // Doubles just above 1.0 are about 2.2e-16 apart, so adding 1e-17 gives exactly 1.0 again.
    // Adding 1e-15 moves the number by several steps, and that small difference must already make
    // the values unequal.
    EXPECT_TRUE (ServerValue::FromDouble (1.0).Equals (ServerValue::FromDouble (1.0 + 1e-17)));
    EXPECT_FALSE (ServerValue::FromDouble (1.0).Equals (ServerValue::FromDouble (1.0 + 1e-15)));
    EXPECT_FALSE (ServerValue::FromInt (5).Equals (ServerValue::FromDouble (5.0))) << "kinds differ";
    EXPECT_TRUE (ServerValue::FromString ("a").Equals (ServerValue::FromString ("a")));
    EXPECT_FALSE (ServerValue::FromString ("a").Equals (ServerValue::FromString ("A")));
    EXPECT_FALSE (ServerValue::FromString ("a").Equals (ServerValue::FromMidiText ("a")));
    EXPECT_TRUE (ServerValue::FromBool (true).Equals (ServerValue::FromBool (true)));
    EXPECT_FALSE (ServerValue::FromInt (3).Equals (ServerValue::FromInt (4)));
}

TEST (ServerValue, ObjectsDifferingOnlyAboveBit31AreUnequal)
{
    // Two objects 2^32 bytes apart: the low 32 bits of their addresses are the same.
    const size_t span = (size_t (1) << 32) + 4096;
    // PROT_NONE with MAP_NORESERVE claims more than 4 GiB of addresses without committing memory
    // for them; just the two pages that hold the objects are opened below.
    void* region = mmap (nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED)
        GTEST_SKIP() << "no address space for the test";

    auto* low = static_cast<char*> (region);
    auto* high = low + (size_t (1) << 32);
    ASSERT_EQ (mprotect (low, 4096, PROT_READ | PROT_WRITE), 0);
    ASSERT_EQ (mprotect (high, 4096, PROT_READ | PROT_WRITE), 0);

    // An object larger than the opened 4096 bytes would run into inaccessible memory.
    static_assert (sizeof (Plain) <= 4096);
    auto* a = new (low) Plain();
    auto* b = new (high) Plain();
    a->incReferenceCount(); // the test keeps a count, so no value deletes the objects
    b->incReferenceCount();

    // Confirms the precondition: a comparison that cut the pointers to 32 bits would find these
    // two objects equal.
    ASSERT_EQ ((juce::uint32) reinterpret_cast<juce::pointer_sized_uint> (a),
               (juce::uint32) reinterpret_cast<juce::pointer_sized_uint> (b));
    {
        // The values live in this inner scope so that their counts are given back before the count
        // is checked below.
        const auto first = ServerValue().SetServerObject (a);
        const auto second = ServerValue().SetServerObject (b);
        EXPECT_FALSE (first.Equals (second));
        EXPECT_TRUE (first.Equals (ServerValue().SetServerObject (a)));
    }

    EXPECT_EQ (a->getReferenceCount(), 1);
    // The memory comes from mmap, not from new, so the last count must go without a delete. The
    // destructors are then run by hand while the pages are still mapped.
    a->decReferenceCountWithoutDeleting();
    b->decReferenceCountWithoutDeleting();
    a->~Plain();
    b->~Plain();
    munmap (region, span);
}

TEST (ServerValue, ObjectValuesHoldACount)
{
    ServerValue kept;
    ServerObject* raw = nullptr;
    {
        ServerObject::Ptr object = new Plain();
        raw = object.get();
        kept.SetServerObject (raw);
        EXPECT_EQ (object->getReferenceCount(), 2);
    }
    EXPECT_EQ (kept.GetServerObject(), raw) << "the value kept the object alive";
    EXPECT_EQ (raw->getReferenceCount(), 1);

    // A move hands over the count instead of adding one, so the object still has exactly one
    // owner.
    ServerValue moved (std::move (kept));
    EXPECT_EQ (raw->getReferenceCount(), 1);
    // From here raw points to a deleted object and must not be dereferenced again.
    moved.SetInt (3); // releases the object
    EXPECT_EQ (moved.GetServerObject(), nullptr);
    EXPECT_EQ (moved.GetInt(), 3);
}

TEST (ServerValue, RealTextIgnoresTheLocale)
{
    // A locale with a decimal comma, compiled into a temporary folder.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    juce::ChildProcess localedef;
    const auto target = folder.getFile().getChildFile ("de_DE.UTF-8").getFullPathName();
    if (! localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8", target }))
        GTEST_SKIP() << "localedef is missing";
    localedef.waitForProcessToFinish (60000);

    // LOCPATH makes the C library look for locales in the temporary folder.
    setenv ("LOCPATH", folder.getFile().getFullPathName().toRawUTF8(), 1);
    const bool switched = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    char probe[16];
    // snprintf follows the locale, so "1,5" proves that the comma is really in force. Without that
    // proof the checks at the end would pass without testing anything.
    std::snprintf (probe, sizeof (probe), "%.1f", 1.5);
    const bool hasComma = switched && juce::String (probe) == "1,5";

    // The texts are made while the comma locale is active but compared after it is reset, so that
    // neither a skip nor a failure leaves the locale behind for later tests.
    const auto text = ServerValue::FromDouble (120.0).ToText();
    const auto negative = ServerValue::FromDouble (-0.5).ToText();

    std::setlocale (LC_NUMERIC, "C");
    unsetenv ("LOCPATH");
    folder.getFile().deleteRecursively();

    if (! hasComma)
        GTEST_SKIP() << "no locale with a decimal comma could be made";

    EXPECT_EQ (text, "120.00000 ");
    EXPECT_EQ (negative, "-0.50000 ");
}
