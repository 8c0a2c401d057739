// A small Standard MIDI File written by tests/model/midi/make_midi_files.py (a tempo track, two
// tracks of notes with a program change, a controller and a note-off sent as velocity 0, and a
// track with only its name) read into a song for whole-song renders.

#include "instruments/InstrumentRegistration.h"
#include "model/ModelRegistration.h"
#include "tests/common/TestSupport.h"
#include "tests/model/MidiFileSong.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{
using Note = std::tuple<int, double, double, int>; // pitch, start beat, end beat, velocity

juce::File Fixture()
{
    // Found from the source directory, so the test does not depend on the directory it is started
    // in.
    return GetSourceDirectory().getChildFile ("tests/model/midi/two_voices.mid");
}

// Sets up the global state that building a song with instruments relies on. It has no destructor,
// so the settings stay in force after it goes.
struct Engine
{
    Engine()
    {
        SetEngineSampleRate (44100.0);
        SetEngineBlockSize (512);
        MixerTest::PreparePools();
        RegisterModelClasses();
        RegisterInstrumentPlugins();
    }
};
} // namespace

TEST (MidiFileSong, EachTrackWithNotesPlaysTheFilesNotesOnItsOwnSubtractiveSynthesiser)
{
    const Engine engine;
    auto made = MidiFileSong::Build (Fixture());
    ASSERT_NE (made.song, nullptr) << made.error;

    EXPECT_DOUBLE_EQ (made.bpm, 100.0);
    EXPECT_EQ (made.tempoChanges, 0);
    EXPECT_EQ (made.tracks, 2) << "the tempo track and the track with only a name make none";
    EXPECT_EQ (made.notes, 4);
    EXPECT_DOUBLE_EQ (made.lastNoteEnd, 4.0);
    // At 100 beats a minute a beat lasts 0.6 seconds, so four beats take 2.4 and the render 3.4
    // seconds.
    EXPECT_DOUBLE_EQ (made.RenderSeconds(), 4.0 * 0.6 + 1.0);
    EXPECT_FLOAT_EQ (made.song->GetBpm(), 100.0f);

    // One row for each track in file order, its notes sorted by pitch and then by start.
    const std::vector<std::vector<Note>> expected {
        { { 60, 0.0, 1.0, 100 }, { 64, 1.5, 2.0, 80 } },
        { { 48, 2.0, 4.0, 90 }, { 55, 2.0, 4.0, 70 } },
    };
    std::vector<std::vector<Note>> found;
    // Runs until GetTrack returns null, so no track count is needed.
    for (int i = 0; auto* track = made.song->GetTrack (i); ++i)
    {
        // A track of another kind would add a row of its own and spoil the comparison with the two
        // expected rows.
        if (! track->IsNormalTrack())
            continue;
        SCOPED_TRACE (i);
        auto* instrument = track->GetOutputRack()->GetSignalChain (0)->GetInstrument();
        ASSERT_NE (instrument, nullptr);
        auto* synth = dynamic_cast<InternalPlugin*> (instrument->GetPlugin());
        ASSERT_NE (synth, nullptr);
        EXPECT_EQ (synth->GetPluginType(), InternalPluginType::typeElectroSynth);

        std::vector<Note> notes;
        for (int p = 0; auto* pattern = track->GetTimelinePattern (p); ++p)
        {
            NoteList list;
            pattern->CollectAllNotes (list);
            for (auto* n : list)
                notes.emplace_back (n->GetSemitone(), n->GetStart(), n->GetEnd(), n->GetVelocity());
        }
        // Makes the comparison independent of the order in which the patterns hand out their
        // notes.
        std::sort (notes.begin(), notes.end());
        found.push_back (notes);
    }
    EXPECT_EQ (found, expected);
}

TEST (MidiFileSong, AFileThatIsNotAStandardMidiFileGivesNoSongAndSaysWhy)
{
    const Engine engine;
    TempFolder folder;
    const auto text = folder.Get().getChildFile ("notes.mid");
    ASSERT_TRUE (text.replaceWithText ("C4 D4 E4"));
    // The two files fail at different points of the same check in Build: the text file opens but
    // cannot be parsed, while the missing one does not open. Both therefore give the same message.
    for (const auto& file : { text, folder.Get().getChildFile ("missing.mid") })
    {
        SCOPED_TRACE (file.getFileName());
        auto made = MidiFileSong::Build (file);
        EXPECT_EQ (made.song, nullptr);
        EXPECT_TRUE (made.error.endsWith ("not a MIDI file")) << made.error;
    }
}
