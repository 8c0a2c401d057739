// The loop catalogue of a library with 5000 described files: LoadSADFiles over their ".sad"
// files, ContainsFile as a song load asks it, a two-word search matched against every entry as
// the browser matches each word, and ResetTranslations under a translation table.
// Reported only: build/bench/tb_audio_file_collection_bench.

#include "views/editors/AudioFileCollection.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int entryCount = 5000, packCount = 10;

/** A folder of ten packs, each with 500 small files and one description of them. */
struct Library
{
    // Writes the whole library to disk under a temporary folder that does not exist yet, so two
    // runs at once do not share files. Each pack folder gets its files first and then one pack.sad
    // that describes them.
    Library()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("tinderbolt-collection-bench", {}, false);
        for (int p = 0; p < packCount; ++p)
        {
            const auto pack = folder.getChildFile ("Pack " + juce::String (p));
            pack.createDirectory();
            juce::String sad ("<TinderboltFiles>");
            // The stride deals the numbers out in turn: pack 3 gets loops 3, 13, 23 and so on up
            // to 4993, so a number belongs to exactly one pack.
            for (int i = p; i < entryCount; i += packCount)
            {
                const auto name = "Loop " + juce::String (i) + ".wav";
                pack.getChildFile (name).replaceWithText ("audio");
                // One name in three is a funky drum loop, 1667 of the 5000, so the two-word search
                // has both matches and misses.
                sad << "<File FileName=\"" << name << "\" Name=\"" << (i % 3 == 0 ? "Funky Drum Loop " : "Dark Bass Line ") << i
                    << "\" Pack=\"Pack " << p << "\" Genre=\"" << (i % 2 == 0 ? "House" : "Techno") << "\" BPM=\"124\"/>";
            }
            sad << "</TinderboltFiles>";
            pack.getChildFile ("pack.sad").replaceWithText (sad);
        }
    }
    ~Library() { folder.deleteRecursively(); }

    juce::File folder;
};

Library& SharedLibrary()
{
    // Built on the first call and kept until the program exits, when its destructor deletes the
    // folder. The benchmarks call this outside their timed loops, so writing the files is not
    // measured.
    static Library library;
    return library;
}

void LoadDescriptions (benchmark::State& state)
{
    const auto& folder = SharedLibrary().folder;
    for (auto _ : state)
    {
        // A new collection for each iteration, so that each load starts from nothing; destroying
        // it is part of the measured time.
        AudioFileCollection collection;
        collection.LoadSADFiles (folder);
        benchmark::DoNotOptimize (collection.GetNumEntries());
    }
}
BENCHMARK (LoadDescriptions)->Unit (benchmark::kMillisecond);

void ContainsFile (benchmark::State& state)
{
    AudioFileCollection collection;
    collection.LoadSADFiles (SharedLibrary().folder);
    int i = 0;
    for (auto _ : state)
    {
        // The path names another folder, another case and another extension than the files on
        // disk. Building the string is timed along with the lookup.
        benchmark::DoNotOptimize (collection.ContainsFile ("C:\\Old Library\\LOOP " + juce::String (i) + ".ogg"));
        // 7 shares no factor with 10000, so the index passes through each number from 0 to 9999
        // before it repeats.
        i = (i + 7) % (2 * entryCount);   // half of them absent
    }
}
BENCHMARK (ContainsFile);

void TwoWordSearch (benchmark::State& state)
{
    AudioFileCollection collection;
    collection.LoadSADFiles (SharedLibrary().folder);
    const juce::StringArray words { "drum", "funky" };
    for (auto _ : state)
    {
        int shown = 0;
        for (int i = 0; i < collection.GetNumEntries(); ++i)
        {
            const auto* entry = collection.GetEntry (i);
            bool all = true;
            // Stops at the first word that fails: an entry without "drum" is not asked about
            // "funky".
            for (int j = 0; j < words.size() && all; ++j)
                all = entry->MatchesText (words[j]);
            shown += all ? 1 : 0;
        }
        benchmark::DoNotOptimize (shown);
    }
}
BENCHMARK (TwoWordSearch)->Unit (benchmark::kMicrosecond);

void ResetTranslations (benchmark::State& state)
{
    AudioFileCollection collection;
    collection.LoadSADFiles (SharedLibrary().folder);
    // JUCE takes ownership of the table. It is installed before the loop, so parsing it is not
    // timed.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: Test\n\"Funky Drum Loop\" = \"Boucle funky\"\n\"Dark Bass Line\" = \"Basse sombre\"\n\"House\" = \"Maison\"\n", false));
    for (auto _ : state)
        collection.ResetTranslations();
    // The mappings are global to the process; clearing them deletes the table and keeps it from
    // reaching a benchmark that runs later.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
BENCHMARK (ResetTranslations)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
