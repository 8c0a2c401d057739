// Every fuzz target on its seeds, on mutations of each seed (cuts, flipped bits, a quote turned
// into "#") and on its crash corpus (tests/fuzz/corpus/<target>/, where each crash a fuzz run
// finds is kept, so its fix stays): none may crash, hang or exhaust memory.

#include "tests/common/TestSupport.h"
#include "tests/fuzz/FuzzTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Counted over the whole target, not per pattern. A seed gives up to 39 mutations (7 cuts, 24
// flipped bits, 8 quotes), so 12 seeds mean at most 480 calls of the entry.
constexpr int maxSeedsPerTarget = 12;

std::vector<std::string> targetNames()
{
    std::vector<std::string> names;
    for (const auto& t : GetFuzzTargets())
        names.push_back (t.name);
    return names;
}

// The name must be one that targetNames gave: the search result is dereferenced without a test for
// end().
const FuzzTarget& target (const std::string& name)
{
    const auto& all = GetFuzzTargets();
    return *std::find_if (all.begin(), all.end(), [&] (const FuzzTarget& t) { return name == t.name; });
}

// Looks in the one folder, not below it. Sorting keeps the choice of seeds under the cap the same
// on each file system; a folder that does not exist gives an empty array.
juce::Array<juce::File> filesIn (const juce::File& folder, const juce::String& pattern = "*")
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, pattern);
    files.sort();
    return files;
}

std::vector<juce::MemoryBlock> mutationsOf (const juce::MemoryBlock& seed)
{
    std::vector<juce::MemoryBlock> out;
    const auto size = seed.getSize();
    // An empty seed has no byte to change, and nextInt below needs a limit above zero.
    if (size == 0)
        return out;

    // Cuts at each eighth: a seed of 100 bytes gives prefixes of 12, 25, 37, 50, 62, 75 and 87
    // bytes.
    for (size_t k = 1; k < 8; ++k)
        out.emplace_back (seed.getData(), size * k / 8);

    // Seeded with the size, so a failing mutation comes back on the next run.
    juce::Random random ((juce::int64) size);
    for (int i = 0; i < 24; ++i)
    {
        auto m = seed;
        const auto at = (size_t) random.nextInt ((int) size);
        m[at] = (char) (m[at] ^ (1 << random.nextInt (8)));
        out.push_back (std::move (m));
    }

    int quotes = 0;
    // Spreads the changed quotes over the seed. With 1600 bytes the step is 101: after a quote at
    // 40 the search goes on from 141.
    for (size_t at = 0; at < size && quotes < 8; at += 1 + size / 16)
    {
        const auto* text = static_cast<const char*> (seed.getData());
        const auto* q = static_cast<const char*> (std::memchr (text + at, '"', size - at));
        if (q == nullptr)
            break;
        auto m = seed;
        m[(size_t) (q - text)] = '#';
        out.push_back (std::move (m));
        at = (size_t) (q - text);
        ++quotes;
    }
    return out;
}

// Inputs from the hostile-file reports that every reader meets, whatever its format.
std::vector<juce::MemoryBlock> hostileInputs()
{
    std::vector<juce::MemoryBlock> out;
    auto add = [&] (const juce::String& text) { out.emplace_back (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    std::string deep, entities;
    for (int i = 0; i < 30000; ++i)
        deep += "<a>";
    for (int i = 0; i < 350000; ++i)
        entities += "&amp;";
    // 30000 open elements test the depth of recursion; the attribute holds 350000 entities, 1.75
    // million characters before decoding; the nested entity b stands for 80 characters; the last
    // input is empty.
    add (juce::String (deep));
    add (juce::String ("<song name=\"" + entities + "\"/>"));
    add ("<!DOCTYPE s [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><s>&b;</s>");
    add ({});
    return out;
}
} // namespace

class FuzzReplay : public ::testing::TestWithParam<std::string>
{
};

TEST_P (FuzzReplay, SeedsTheirMutationsAndTheCrashCorpusRead)
{
    const auto& t = target (GetParam());
    int seeds = 0;
    for (const auto& seedFiles : juce::StringArray::fromTokens (t.seeds, ";", {}))
    {
        const auto where = GetSourceDirectory().getChildFile (seedFiles.upToLastOccurrenceOf ("/", false, false));
        for (const auto& file : filesIn (where, seedFiles.fromLastOccurrenceOf ("/", false, false)))
        {
            if (seeds++ >= maxSeedsPerTarget)
                break;
            juce::MemoryBlock seed;
            ASSERT_TRUE (file.loadFileAsData (seed));
            t.entry (static_cast<const uint8_t*> (seed.getData()), seed.getSize());
            for (const auto& m : mutationsOf (seed))
                t.entry (static_cast<const uint8_t*> (m.getData()), m.getSize());
        }
    }
    // A mistyped pattern matches no file, and without this check the target would pass on the
    // inputs below alone.
    EXPECT_GT (seeds, 0) << "a target without seeds";

    for (const auto& file : filesIn (GetSourceDirectory().getChildFile ("tests/fuzz/corpus").getChildFile (t.name)))
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input));
        t.entry (static_cast<const uint8_t*> (input.getData()), input.getSize());
    }
    for (const auto& input : hostileInputs())
        t.entry (static_cast<const uint8_t*> (input.getData()), input.getSize());
}

// GoogleTest calls the generator while it is being initialised in main, after the static
// registrations of the other source files, so targetNames sees their targets. Target names are
// parts of C++ identifiers, which makes them valid test names.
INSTANTIATE_TEST_SUITE_P (Targets, FuzzReplay, ::testing::ValuesIn (targetNames()),
                          [] (const auto& info) { return info.param; });
