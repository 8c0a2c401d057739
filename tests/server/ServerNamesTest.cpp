/*
 * Checks the name tables for data types and data functions against text fixtures in both
 * directions, number to name and name to number. Each fixture is read into a map, and one template
 * walks a table slot by slot with that table's two lookup functions passed in. A slot the fixture
 * lacks must have an empty name, so a stray entry fails as surely as a missing one. The second
 * test covers lookups that find nothing, numbers outside the tables and the text built from a pair
 * of names.
 */
#include "server/ServerNames.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** "id name" lines transcribed from the vocabulary's definition. */
std::map<int, juce::String> ReadFixture (const char* fileName)
{
    // A line such as "2 DT_SONG" splits at its first blank into key 2 and the name. A fixture that
    // cannot be read leaves the map empty, which the size checks in the test catch.
    std::map<int, juce::String> entries;
    juce::StringArray lines;
    GetSourceDirectory().getChildFile ("tests/server/fixtures").getChildFile (fileName).readLines (lines);
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            entries[line.upToFirstOccurrenceOf (" ", false, false).getIntValue()] = line.fromFirstOccurrenceOf (" ", false, false).trim();
    return entries;
}
}

template <typename GetName, typename Find>
void ExpectTableMatches (const std::map<int, juce::String>& fixture, int slots, GetName getName, Find find)
{
    for (int id = 0; id < slots; ++id)
    {
        const auto it = fixture.find (id);
        const auto expected = it == fixture.end() ? juce::String() : it->second;
        EXPECT_EQ (getName (id), expected) << "slot " << id;
        // Empty slots are not looked up by name, since several share the empty name and it cannot
        // lead back to one number.
        if (expected.isNotEmpty())
        {
            EXPECT_EQ (find (expected), id) << expected;
        }
    }
}

TEST (ServerNames, TablesMatchTheTranscribedVocabulary)
{
    const auto types = ReadFixture ("data_types.txt");
    const auto functions = ReadFixture ("data_functions.txt");
    // Numbers 0 to 97 less the empty 0 and 95 give 96; for functions, 0 to 434 less three empty
    // slots give 432.
    ASSERT_EQ (types.size(), 96u);
    ASSERT_EQ (functions.size(), 432u);

    ExpectTableMatches (types, kNumDataTypeSlots, GetDataTypeName, FindDataTypeByName);
    ExpectTableMatches (functions, kNumDataFunctionSlots, GetDataFunctionName, FindDataFunctionByName);

    for (int empty : { 0, 95 })
        EXPECT_TRUE (GetDataTypeName (empty).isEmpty());
    for (int empty : { 0, 310, 399 })
        EXPECT_TRUE (GetDataFunctionName (empty).isEmpty());

    // The enums carry the same numbers.
    EXPECT_EQ ((int) DT_SONG, 2);
    EXPECT_EQ ((int) DT_SEND_TRACK, 97);
    EXPECT_EQ ((int) DF_SELCTED_CHILD_START, 112);
    EXPECT_EQ ((int) DF_CHANNEL_STRIP_BUTTON_GROUP, 434);
}

TEST (ServerNames, LookupsAndDescriptions)
{
    EXPECT_EQ (FindDataTypeByName ("DT_SONG"), 2);
    EXPECT_EQ (FindDataTypeByName ("dt_song"), 0) << "case-sensitive";
    EXPECT_EQ (FindDataTypeByName (""), 0);
    EXPECT_EQ (FindDataTypeByName ("DT_NOTHING"), 0);
    EXPECT_EQ (FindDataFunctionByName ("DF_CHANNEL_STRIP_BUTTON_GROUP"), 434);
    EXPECT_EQ (FindDataFunctionByName ("DF_SELECTED_CHILD_START"), 0) << "the stored spelling is kept";
    EXPECT_EQ (FindDataFunctionByName ("DF_SELCTED_CHILD_START"), 112);

    for (int outside : { -1, 98, 1000 })
        EXPECT_TRUE (GetDataTypeName (outside).isEmpty());
    for (int outside : { -1, 435 })
        EXPECT_TRUE (GetDataFunctionName (outside).isEmpty());

    EXPECT_EQ (DescribeCall (2, 132), "SONG PLAY");
    EXPECT_EQ (DescribeCall (3, 103), "TRACK ARM RECORD");
    EXPECT_EQ (DescribeCall (95, 132), " PLAY") << "an empty slot leaves a leading blank";

    // Only SONG has a translation here, so PLAY staying as it is shows that the two words are
    // translated separately.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Test\n\"SONG\" = \"CHANSON\"\n", false));
    EXPECT_EQ (DescribeCall (2, 132), "CHANSON PLAY");
    // The mappings are global to the process, so they are removed to keep later tests
    // untranslated.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
