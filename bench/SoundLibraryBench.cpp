// The sound library at its largest: a start that reads 5000 templates from the cache, and a
// search build over them.

#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "plugins/SoundManager.h"
#include "server/DataTypes.h"

#include <benchmark/benchmark.h>

namespace
{
/** A library of 5000 rack templates with its cache written, for the program's lifetime. */
struct LargeLibrary
{
    // The folders come first, then the templates, then one load that leaves the cache behind; the
    // timed loads depend on all three.
    LargeLibrary()
    {
        GetOptions().CreateLibraryFolders (root.getFullPathName());
        const juce::File racks (GetOptions().GetLibraryFolderPath (LibraryFolder::Racks));
        for (int i = 0; i < 5000; ++i)
        {
            // Every tenth rack, from 0 to 4990, has the extra words, so 500 of the 5000 names
            // contain the text that the search benchmark looks for.
            const auto name = "Rack " + juce::String (i) + (i % 10 == 0 ? " warm pad" : "");
            racks.getChildFile (name + FileNames::rackExtension)
                .replaceWithText ("<rack name=\"" + name + "\" description=\"template number " + juce::String (i) + "\"/>");
        }
        SoundManager first;
        first.Load();
    }

    ~LargeLibrary() { root.deleteRecursively(); }

    // createTempFile only picks an unused path and creates nothing. As a member initialiser it
    // runs before the constructor's body, which already needs the path.
    juce::File root = juce::File::createTempFile ("sound_library_bench");
};

LargeLibrary& library()
{
    // Built on the first call and shared by both benchmarks; its destructor deletes the folder at
    // program exit.
    static LargeLibrary large;
    return large;
}

void BM_CachedLoadOf5000Templates (benchmark::State& state)
{
    library();
    for (auto _ : state)
    {
        // A new manager for each pass, so its construction and destruction are part of the
        // measured time.
        SoundManager manager;
        manager.Load();
        benchmark::DoNotOptimize (manager.GetCatalogue().size());
    }
}
BENCHMARK (BM_CachedLoadOf5000Templates)->Unit (benchmark::kMillisecond);

void BM_SearchBuildOver5000Templates (benchmark::State& state)
{
    library();
    SoundManager manager;
    manager.Load();
    for (auto _ : state)
    {
        manager.BuildSoundList (DT_RACK, DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY, "warm pad", 3, true);
        benchmark::DoNotOptimize (manager.GetGroupSoundCount (DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY, -1));
    }
}
BENCHMARK (BM_SearchBuildOver5000Templates)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
