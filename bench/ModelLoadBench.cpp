// Reading and writing a song of many children: tracks, racks, chains in one rack, built-in effects
// in one chain, patterns on one track, notes in one pattern. Each row's time per child should stay flat from 1k to 100k
// children (the complexity column Google Benchmark prints is the check). Run by hand:
// bench/tb_model_bench --benchmark_filter='Load|Write'.

#include "app/OptionsData.h"
#include "app/XmlChildAppender.h"
#include "engine/MovedFilesMap.h"
#include "model/ContentXmlNames.h"
#include "model/ModelXmlNames.h"
#include "model/RackXmlNames.h"
#include "model/SongData.h"
#include "model/SongXmlNames.h"
#include "model/StreamProcessorData.h"
#include "model/TrackXmlNames.h"
#include "plugins/InternalPluginType.h"

#include <benchmark/benchmark.h>

namespace
{
// The kind of child that MakeSong multiplies by n; the rest of the song is kept as small as that
// kind allows.
enum class Children { tracks, racks, chains, slots, patterns, notes };

// Built through appenders: the framework's own append walks the list, and a song of 100k
// children took longer to make than to load.
std::unique_ptr<juce::XmlElement> MakeSong (Children kind, int n)
{
    auto song = std::make_unique<juce::XmlElement> (SongXml::song);
    song->setAttribute (ModelXml::name, "Many");
    XmlChildAppender songChildren (*song);
    // Adds a track with a uid of its own and returns it, still owned by the song, so that the
    // caller can add children. An empty rackUid leaves the track without an output rack.
    const auto addTrack = [&songChildren] (const juce::String& rackUid)
    {
        auto* track = songChildren.Create (SongXml::track);
        track->setAttribute (ModelXml::name, "Keys");
        track->setAttribute (ModelXml::uid, juce::Uuid().toString());
        track->setAttribute (TrackXml::type, 1);
        if (rackUid.isNotEmpty())
            track->setAttribute (TrackXml::outputRackUid, rackUid);
        return track;
    };

    if (kind == Children::tracks || kind == Children::racks)
    {
        // One entry per track: a new uid when racks are wanted, otherwise an empty string. The
        // uids are kept because the bank is written after the tracks that refer to them.
        juce::StringArray racks;
        for (int i = 0; i < n; ++i)
        {
            racks.add (kind == Children::racks ? juce::Uuid().toString() : juce::String());
            addTrack (racks[i]);
        }
        // Track i plays into rack i, so n = 1000 gives 1000 tracks and 1000 racks, and the time
        // per rack includes that of a track.
        if (kind == Children::racks)
        {
            auto* bank = songChildren.Create (SongXml::bank);
            XmlChildAppender bankChildren (*bank);
            for (auto& uid : racks)
            {
                auto* rack = bankChildren.Create (RackXml::rack);
                rack->setAttribute (ModelXml::name, "Rack");
                rack->setAttribute (ModelXml::uid, uid);
                rack->setAttribute (RackXml::rackType, 1);
            }
        }
        songChildren.Finish();
        return song;
    }

    if (kind == Children::chains)
    {
        // One rack of many chains, each aimed at the one before by uid and the first by name.
        const auto rackUid = juce::Uuid().toString();
        // The only track is aimed at the only rack, by the uid that the rack is given below.
        addTrack (rackUid);
        auto* bank = songChildren.Create (SongXml::bank);
        auto* rack = bank->createNewChildElement (RackXml::rack);
        rack->setAttribute (ModelXml::name, "Rack");
        rack->setAttribute (ModelXml::uid, rackUid);
        rack->setAttribute (RackXml::rackType, 1);
        XmlChildAppender chains (*rack);
        juce::String previous;
        for (int i = 0; i < n; ++i)
        {
            auto* chain = chains.Create (RackXml::signalChain);
            const auto uid = juce::Uuid().toString();
            chain->setAttribute (ModelXml::name, "Chain " + juce::String (i));
            chain->setAttribute (ModelXml::uid, uid);
            chain->setAttribute (RackXml::signalChainType, 1);
            // Exactly one chain is soloed, the middle one: chain 500 of 1000.
            chain->setAttribute (RackXml::solo, i == n / 2 ? 1 : 0);
            // Odd chains aim at the chain before by uid, even ones at chain 0 by name, and chain 0
            // has no target. So 3 goes to 2 and 2 to 0: no route is longer than two steps and none
            // forms a loop.
            if (i % 2 == 1)
                chain->setAttribute (RackXml::targetSignalChainUid, previous);
            else if (i > 0)
                chain->setAttribute (RackXml::targetSignalChain, "Chain 0");
            // Set for even chains too, since it is their uid that the next odd chain needs.
            previous = uid;
        }
        chains.Finish();
        songChildren.Finish();
        return song;
    }

    if (kind == Children::slots)
    {
        // One chain of many filters: each slot makes its plug-in and joins the load's list.
        const auto rackUid = juce::Uuid().toString();
        addTrack (rackUid);
        auto* bank = songChildren.Create (SongXml::bank);
        auto* rack = bank->createNewChildElement (RackXml::rack);
        rack->setAttribute (ModelXml::uid, rackUid);
        rack->setAttribute (RackXml::rackType, 1);
        auto* chain = rack->createNewChildElement (RackXml::signalChain);
        chain->setAttribute (RackXml::signalChainType, 1);
        // One description serves every slot; it names the filter by its internal name, format and
        // type number.
        juce::PluginDescription filter;
        filter.name = filter.descriptiveName = filter.fileOrIdentifier = GetInternalPluginName (InternalPluginType::typeFilter);
        filter.pluginFormatName = kInternalPluginFormatName;
        filter.uniqueId = filter.deprecatedUid = InternalPluginType::typeFilter;
        XmlChildAppender slots (*chain);
        for (int i = 0; i < n; ++i)
        {
            auto* slot = slots.Create (RackXml::streamProcessor);
            // The index follows the order of the elements, from 0 to n - 1 without gaps.
            slot->setAttribute (RackXml::index, i);
            slot->setAttribute (RackXml::streamProcessorType, 4);
            // An XML element can have only one parent, so each slot gets a fresh copy;
            // addChildElement takes ownership, hence the release.
            slot->addChildElement (filter.createXml().release());
        }
        slots.Finish();
        songChildren.Finish();
        return song;
    }

    // The two kinds left, patterns and notes, share a single track with no output rack and need no
    // bank.
    auto* track = addTrack ({});
    XmlChildAppender trackChildren (*track);
    if (kind == Children::patterns)
    {
        for (int i = 0; i < n; ++i)
        {
            auto* pattern = trackChildren.Create (ContentXml::pattern);
            pattern->setAttribute (ModelXml::name, "Riff");   // one name: every pattern is numbered
            // Patterns of four beats lie end to end without overlap: number 2 runs from beat 8 to
            // 12.
            pattern->setAttribute (ContentXml::startBeat, 4.0 * i);
            pattern->setAttribute (ContentXml::endBeat, 4.0 * i + 4.0);
        }
        trackChildren.Finish();
        songChildren.Finish();
        return song;
    }

    auto* pattern = trackChildren.Create (ContentXml::pattern);
    XmlChildAppender notes (*pattern);
    pattern->setAttribute (ContentXml::startBeat, 0.0);
    // The pattern ends after its last note: with n = 1000 it is 254 beats long and the last note
    // ends at 249.95.
    pattern->setAttribute (ContentXml::endBeat, 0.25 * n + 4.0);
    for (int i = 0; i < n; ++i)
    {
        auto* note = notes.Create (ContentXml::note);
        // Semitones run from 36 to 83 and repeat every 48 notes. That is 12 beats, so notes of 0.2
        // beat on one semitone never overlap: note 49 is semitone 37 from 12.25 to 12.45.
        note->setAttribute (ContentXml::semitone, 36 + i % 48);
        note->setAttribute (ContentXml::start, 0.25 * i);
        note->setAttribute (ContentXml::end, 0.25 * i + 0.2);
    }
    // Finished from the innermost list outwards, the notes before the track's children and those
    // before the song's.
    notes.Finish();
    trackChildren.Finish();
    songChildren.Finish();
    return song;
}

// The song's path in a library of the bench's own, made once.
juce::String songPath()
{
    // Statics are destroyed in reverse order, so JUCE, declared first, outlives the temporary
    // file.
    static juce::ScopedJuceInitialiser_GUI juce;
    static juce::TemporaryFile library;
    // The comma expression yields true, which lets a static's initialiser make the folders only on
    // the first call. The options then point at this library for the rest of the run.
    static const bool folders = (GetOptions().CreateLibraryFolders (library.getFile().getFullPathName()), true);
    juce::ignoreUnused (folders);
    return library.getFile().getChildFile ("Many.song").getFullPathName();
}

// Times SongData::Load alone: the XML is made once before the loop and parsed already, so neither
// building it nor reading a file from disk is counted.
void LoadSong (benchmark::State& state, Children kind)
{
    const auto path = songPath();
    const int n = (int) state.range (0);
    const auto xml = MakeSong (kind, n);
    for (auto _ : state)
    {
        // Each iteration starts from an empty song and an empty context list, so nothing loaded by
        // the one before is carried over.
        SongData::Ptr song (new SongData());
        juce::ReferenceCountedArray<StreamProcessorData> context;
        if (! song->Load (xml.get(), path, &context))
            state.SkipWithError ("the song did not load");
        benchmark::DoNotOptimize (song.get());
        state.PauseTiming();
        song = nullptr;   // freeing is not reading
        state.ResumeTiming();
    }
    // Gives the library the n against which Complexity() fits the times of the three sizes.
    state.SetComplexityN (n);
}

// The save's text as it goes to the file: the song's element built and printed.
void WriteSong (benchmark::State& state, Children kind)
{
    const auto path = songPath();
    const int n = (int) state.range (0);
    SongData::Ptr song (new SongData());
    juce::ReferenceCountedArray<StreamProcessorData> context;
    // The XML is a temporary that is freed as soon as this statement ends, so the loop works from
    // the loaded song alone. The load is outside the timing.
    if (! song->Load (MakeSong (kind, n).get(), path, &context))
        state.SkipWithError ("the song did not load");

    for (auto _ : state)
    {
        // A new element and a new map for each write; reusing the element would add the song's
        // children to those of the last iteration.
        auto element = std::make_unique<juce::XmlElement> (SongXml::song);
        MovedFilesMap moved;
        if (! song->WriteXml (*element, path, moved))
            state.SkipWithError ("the song was not written");
        // Printing is part of the measured work, and using the length keeps the compiler from
        // dropping it. The text goes to memory, not to a file.
        benchmark::DoNotOptimize (element->toString().length());
        state.PauseTiming();
        element = nullptr;   // freeing is not writing
        state.ResumeTiming();
    }
    state.SetComplexityN (n);
}

// BENCHMARK registers a function that takes only the state and reports it under its name, so each
// kind has a wrapper; the Load and Write prefixes are what the filter matches. Chains and slots
// are only loaded.
void LoadTracks (benchmark::State& state)   { LoadSong (state, Children::tracks); }
void LoadRacks (benchmark::State& state)    { LoadSong (state, Children::racks); }
void LoadChains (benchmark::State& state)   { LoadSong (state, Children::chains); }
void LoadSlots (benchmark::State& state)    { LoadSong (state, Children::slots); }
void LoadPatterns (benchmark::State& state) { LoadSong (state, Children::patterns); }
void LoadNotes (benchmark::State& state)    { LoadSong (state, Children::notes); }
void WriteTracks (benchmark::State& state)   { WriteSong (state, Children::tracks); }
void WriteRacks (benchmark::State& state)    { WriteSong (state, Children::racks); }
void WritePatterns (benchmark::State& state) { WriteSong (state, Children::patterns); }
void WriteNotes (benchmark::State& state)    { WriteSong (state, Children::notes); }
} // namespace

// A single iteration per size keeps the 100k runs short; each time is then one measurement, not an
// average.
BENCHMARK (LoadTracks)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (1)->Complexity();
BENCHMARK (LoadRacks)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (1)->Complexity();
BENCHMARK (LoadChains)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (1)->Complexity();
// Each slot makes a plug-in, so fewer of them.
BENCHMARK (LoadSlots)->Arg (1000)->Arg (4000)->Arg (16000)->Unit (benchmark::kMillisecond)->Iterations (1)->Complexity();
BENCHMARK (LoadPatterns)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (1)->Complexity();
BENCHMARK (LoadNotes)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (1)->Complexity();
// For the write rows n is also the size of the song, which is loaded again, untimed, for each
// size.
BENCHMARK (WriteTracks)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (1)->Complexity();
BENCHMARK (WriteRacks)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (1)->Complexity();
BENCHMARK (WritePatterns)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (1)->Complexity();
BENCHMARK (WriteNotes)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (1)->Complexity();
