// MIDI import and the song's paste jobs on the "WorkerThreadPool", beside a thread that runs
// blocks under the server lock.

#include "app/WorkerThreadPool.h"
#include "model/SetManager.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// Fixture that puts a server harness between creating and deleting the worker pools, with helpers
// that write small MIDI files and wait until a song's queued jobs have drained.
class SongJobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateWorkerThreadPools();
        harness = std::make_unique<ServerHarness>();
    }

    void TearDown() override
    {
        // The pump must stop before the harness goes, since its thread works on what the harness
        // owns. This is also reached by a test that never started the pump.
        harness->StopPump();
        harness.reset();
        DeleteWorkerThreadPools();
    }

    static void WaitForJobs (const SongData& song)
    {
        // The deadline turns a job that never finishes into a failed assertion after 30 seconds
        // instead of a hung run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (song.HasPendingJobs() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_FALSE (song.HasPendingJobs());
    }

    // Writes one note per track into the temp folder, with pitches rising from 60. Note t ends at
    // tick 480 * (t + 1): at 480 ticks per quarter the first lasts one beat, at 96 it lasts five
    // and the sixteenth 7680 / 96 = 80. With smpte set, timeFormat is ignored.
    juce::File WriteMidi (const juce::String& name, int tracks, int timeFormat, bool smpte = false)
    {
        juce::MidiFile midi;
        if (smpte)
            midi.setSmpteTimeFormat (25, 40);
        else
            midi.setTicksPerQuarterNote (timeFormat);
        for (int t = 0; t < tracks; ++t)
        {
            juce::MidiMessageSequence sequence;
            sequence.addEvent (juce::MidiMessage::noteOn (1, 60 + t, (juce::uint8) 100), 0.0);
            sequence.addEvent (juce::MidiMessage::noteOff (1, 60 + t), 480.0 * (t + 1));
            midi.addTrack (sequence);
        }
        auto file = temp / name;
        juce::FileOutputStream stream (file);
        // juce::FileOutputStream opens an existing file at its end, so without the rewind and
        // truncate a reused name would append to the old content.
        stream.setPosition (0);
        stream.truncate();
        // A format 0 file holds a single track; several tracks need format 1.
        EXPECT_TRUE (midi.writeTo (stream, tracks == 1 ? 0 : 1));
        return file;
    }

    TempFolder temp;
    // Held by pointer so that SetUp can build it after the pools; a plain member would be built
    // with the fixture, before SetUp runs.
    std::unique_ptr<ServerHarness> harness;
};
} // namespace

TEST_F (SongJobs, MidiImportAddsOneTrackPerFileTrack)
{
    auto* song = harness->AddSong ("Import");
    {
        const ScopedServerLock sl;
        song->AddNewTrack (4, {}); // a send track
    }
    harness->TakeNotifications();

    song->LoadMidiFileAsync (WriteMidi ("one.mid", 1, 480).getFullPathName());
    WaitForJobs (*song);
    ASSERT_EQ (song->GetTrack (0)->GetName(), "MIDI Track 1");
    EXPECT_EQ (song->GetTrack (0)->GetCount(), 1);
    EXPECT_GT (song->GetTrack (0)->GetTimelinePattern (0)->GetEndBeat(), 0.0);

    {
        const ScopedServerLock sl;
        // Takes the first import away again, so the count below is 16 imported tracks + the send
        // track + the master = 18.
        song->RemoveChild (0, false);
    }
    // Drops the messages of the first import and the removal, so the DT_TRACK line looked for
    // below belongs to the second import.
    harness->TakeNotifications();
    song->LoadMidiFileAsync (WriteMidi ("sixteen.mid", 16, 96).getFullPathName());
    WaitForJobs (*song);
    ASSERT_EQ (song->GetCount(), 18);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (song->GetTrack (i)->GetName(), "MIDI Track " + juce::String (i + 1));
        EXPECT_TRUE (song->GetTrack (i)->IsInstrumentTrack());
        EXPECT_NE (song->GetTrack (i)->GetOutputRack(), nullptr);
    }
    EXPECT_TRUE (song->GetTrack (16)->IsSendTrack());
    EXPECT_TRUE (song->GetTrack (17)->IsMasterTrack());
    EXPECT_EQ (song->GetSelectedChildIndex(), 15);
    EXPECT_EQ (harness->TakeNotifications().indexOf ("DT_TRACK DF_ADD - - -") >= 0, true);

    // Time formats that are not ticks per quarter note add nothing and say so.
    for (auto file : { WriteMidi ("smpte.mid", 2, 0, true), WriteMidi ("zero.mid", 2, 0) })
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        EXPECT_FALSE (song->loadMidifile (file));
        EXPECT_EQ (song->GetCount(), 18);
        EXPECT_TRUE (song->GetLastError().contains (file.getFileName()));
    }

    // A relative path queues nothing.
    song->LoadMidiFileAsync ("one.mid");
    EXPECT_FALSE (song->HasPendingJobs());
    EXPECT_EQ (song->GetCount(), 18);
}

TEST_F (SongJobs, PastesAndImportsBesideBlocksAndRemovals)
{
    auto midi = WriteMidi ("two.mid", 2, 480);
    harness->StartPump (0);

    for (int round = 0; round < 6; ++round)
    {
        // The counted pointer keeps the song alive once the set has let go of it, while jobs may
        // still refer to it.
        SongData::Ptr song (harness->AddSong ("Jobs " + juce::String (round)));
        juce::ReferenceCountedArray<PatternData> patterns;
        {
            const ScopedServerLock sl;
            song->AddNewTrack (1, {});
            song->AddNewTrack (1, {});
            PatternData::Ptr p (new PatternData (PatternData::midiPattern));
            p->SetEndBeat (2.0);
            p->SetTrackIndex (0);
            patterns.add (p);
        }

        for (int i = 0; i < 20; ++i)
        {
            // The pastes start at beats 0, 2, ... 38, end to end because the pattern is two beats
            // long. Imports join at i = 0, 5, 10 and 15.
            song->QueuePastePatterns (patterns, 0, i * 2.0, false, false);
            if (i % 5 == 0)
                song->LoadMidiFileAsync (midi.getFullPathName());
        }

        int countAtRemoval = 0;
        {
            // Removal and count share one lock scope, so the number is taken at the moment the
            // song leaves the set. A job that adds patterns later shows up as a higher sum after
            // the wait.
            const ScopedServerLock sl;
            if (round % 2 == 0)
                song->RemoveChild (0, false); // the target track goes while its pastes wait
            auto& set = harness->GetSet();
            set.RemoveSong (set.IndexOfChildObject (song.get()));
            for (int t = 0; t < song->GetCount(); ++t)
                countAtRemoval += song->GetTrack (t)->GetCount();
        }

        WaitForJobs (*song);
        int countAfter = 0;
        for (int t = 0; t < song->GetCount(); ++t)
            countAfter += song->GetTrack (t)->GetCount();
        EXPECT_EQ (countAfter, countAtRemoval) << "no job changed the removed song";
    }
    harness->StopPump();
}
