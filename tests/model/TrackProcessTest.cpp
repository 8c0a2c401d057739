/*
 * Runs a track block by block without an audio device and checks what reaches its rack: note
 * events with sample offsets, monitored audio, recorded takes and the start of auditions. The
 * fixture builds a song, gives each track a rack, and counts the pooled particles before and after
 * a test. Most tests set the song's position, call ProcessBlock, then take the rack's input and
 * release it. Everything taken from a pool must go back, since teardown compares the counts.
 */
#include "app/EngineGlobals.h"
#include "engine/Particles.h"
#include "model/TrackData.h"
#include "model/SongData.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace
{
// 48 kHz, 512-sample blocks at 120 bpm: one beat is 24000 samples.
constexpr double rate = 48000.0, bpm = 120.0;
constexpr int blockSize = 512;
constexpr double samplesPerBeat = rate * 60.0 / bpm;
// 512 / 24000 is about 0.0213 beats. A beat is 46.875 blocks, so whole beats usually fall inside a
// block rather than on its edge, which exercises the sample offsets.
constexpr double blockBeats = blockSize / samplesPerBeat;

// A MIDI event reduced to what the tests compare: sample offset within the block, status without
// its channel, and note number.
struct Event
{
    int sample, status, note;
    bool operator== (const Event& o) const { return std::tie (sample, status, note) == std::tie (o.sample, o.status, o.note); }
};

// Lets a failed comparison print readable events. The status appears in decimal, so a note-on
// shows as 144 and a note-off as 128.
std::ostream& operator<< (std::ostream& s, const Event& e) { return s << "{" << e.sample << ", " << e.status << ", " << e.note << "}"; }

// Returns a pooled particle that the caller must release. Handing it to AcceptMidiInput does not
// end that duty: the tests release it right afterwards. The velocity must not be zero, since MIDI
// treats a note-on with velocity 0 as a note-off.
MidiParticle* noteMessage (bool on, int note, int channel = 1)
{
    auto message = on ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (channel, note);
    return AcquireMidiParticleWithMessage (message);
}

class TrackProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEngineSampleRate (rate);
        SetEngineBlockSize (blockSize);
        // The pool is rebuilt after the block size is set and before any track takes particles
        // from it.
        GetAudioParticlePool().Rebuild();
        song = new SongData();
        song->SetBpm ((float) bpm);
        song->ShowTimelineView();
        // The baseline is taken after the song exists, so whatever it already holds is not counted
        // as a leak.
        inUseBefore = GetAudioParticlePool().GetNumInUse() + GetMidiParticlePool().GetNumInUse();
    }

    void TearDown() override
    {
        // Tracks give up what they hold before the song is dropped, and the pools are counted
        // last. Counting earlier would report particles still held by live tracks.
        for (int i = 0; i < song->GetCount(); ++i)
            song->GetTrack (i)->PrepareForDeletion();
        song = nullptr;
        EXPECT_EQ (GetAudioParticlePool().GetNumInUse() + GetMidiParticlePool().GetNumInUse(), inUseBefore)
            << "every particle went back to its pool";
    }

    // Returns a raw pointer that stays valid because the song keeps the track; it must not be used
    // once the song is gone.
    TrackData* addTrack (int kind, int rackKind)
    {
        TrackData::Ptr track = new TrackData (kind);
        RackData::Ptr rack = new RackData (rackKind);
        song->GetRackBank()->InsertRack (rack.get(), -1);
        track->SetOutputRack (rack.get());
        track->SetTempo (bpm);
        song->AppendChild (track.get());
        return track.get();
    }

    /** One block at the position; what reached the rack's MIDI input, taken and released. */
    std::vector<Event> block (TrackData& track, double position)
    {
        song->SetPlayPosition (position);
        song->SetClipPlayPosition (position);
        track.ProcessBlock (song.get(), blockBeats);
        return takeRackMidi (track);
    }

    // Reads the whole chain before releasing it, because released particles may be reused at once.
    // Timestamps are rounded to whole samples, and masking with 0xf0 drops the channel, so 0x91
    // would read as 0x90. The final call gives back whatever else the block left in the rack's
    // box.
    static std::vector<Event> takeRackMidi (TrackData& track)
    {
        std::vector<Event> events;
        auto& box = track.GetOutputRack()->GetIOBox();
        if (box.GetNumMidiInputs() == 0)
            return events;
        auto* chain = box.TakeMidiInput (0);
        for (auto* p = chain; p != nullptr; p = AsMidiParticle (GetMidiParticlePool().GetNextParticle (p)))
            if (auto* m = p->GetEvent().GetMessage())
                events.push_back ({ (int) std::lround (m->getTimeStamp()), m->getRawData()[0] & 0xf0, m->getNoteNumber() });
        ReleaseParticle (chain);
        box.ReleaseAllParticles();
        return events;
    }

    ServerHarness harness;
    SongData::Ptr song;
    int inUseBefore = 0;
};
} // namespace

TEST_F (TrackProcess, PatternNotesReachTheRackAtTheirSampleOffsetsAcrossTheLoopEnd)
{
    auto* track = addTrack (TrackData::instrumentKind, 1);
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    pattern->SetLoop (true);
    pattern->MoveTo (0.0, true);
    pattern->SetEndBeat (4.0);
    pattern->SetLoopEnd (4.0);
    pattern->AddNote (60, 0.0, 0.5);
    pattern->AddNote (62, 3.998, 3.999);
    track->AddPattern (pattern.get());

    song->SetPlaying (true);
    song->SetLoop (true, 0.0, 4.0);
    // The jump list is updated after the loop is set, here and in the loop take test. Both then
    // run blocks across beat 4 that have to continue at beat 0.
    track->UpdateJumpList();

    // The block starts 100 samples before the loop end: 62 starts 48 samples before it
    // (sample 52) and ends 24 after its start (76); the loop start follows at sample 100.
    const double position = 4.0 - 100.0 / samplesPerBeat;
    const std::vector<Event> expected = { { 52, 0x90, 62 }, { 76, 0x80, 62 }, { 100, 0x90, 60 } };
    EXPECT_EQ (block (*track, position), expected);

    // A block inside the loop: the note-off of 60 at beat 0.5 = sample 12000 of the loop, so
    // 12000 - 11776 = 224 samples into the block starting at sample 11776.
    const std::vector<Event> off = { { 224, 0x80, 60 } };
    // The block before ended 412 samples into the loop, with note 60 still sounding. Jumping ahead
    // to sample 11776 must not lose that held note, or its release would be missing here.
    EXPECT_EQ (block (*track, 11776.0 / samplesPerBeat), off);
}

TEST_F (TrackProcess, AMonoMonitoredInputComesOutOnBothChannels)
{
    auto* track = addTrack (TrackData::audioKind, 2);
    track->SetMonitor (true);

    // The ramp has a different value at each sample, so a shifted or repeated buffer shows up at
    // the positions checked.
    std::vector<float> ramp (blockSize);
    for (int i = 0; i < blockSize; ++i)
        ramp[(size_t) i] = (float) i / blockSize;
    // Only input 0 is fed, yet both rack inputs must carry the signal.
    track->PutAudioInput (AcquireAudioParticleWithSamples (ramp.data(), blockSize), 0);

    song->SetPlayPosition (0.0);
    track->ProcessBlock (song.get(), blockBeats);

    auto& box = track->GetOutputRack()->GetIOBox();
    for (int channel = 0; channel < 2; ++channel)
    {
        // Taking a particle out of the box makes this code responsible for it, hence the release
        // at the end of the loop.
        auto* particle = box.TakeAudioInput (channel);
        ASSERT_NE (particle, nullptr) << channel;
        const auto* samples = particle->GetBuffer().getReadPointer (0);
        for (int i = 0; i < blockSize; i += 97)
            EXPECT_FLOAT_EQ (samples[i], ramp[(size_t) i]) << "channel " << channel << " sample " << i;
        ReleaseParticle (particle);
    }
    box.ReleaseAllParticles();
}

TEST_F (TrackProcess, ATrackThatStopsListeningStillPassesTheReleaseOfAHeldNote)
{
    auto* track = addTrack (TrackData::instrumentKind, 1);
    track->SetInputFocus (false); // selected, but here only arming makes it listen
    track->SetArmRecord (true);

    auto* on = noteMessage (true, 60);
    track->AcceptMidiInput (on);
    ReleaseParticle (on);
    EXPECT_EQ (block (*track, 0.0), (std::vector<Event> { { 0, 0x90, 60 } }));

    // Disarmed: only the release of the held note gets through, not a new note.
    track->SetArmRecord (false);
    auto* chain = noteMessage (true, 64);
    // Both events travel in one chain, so the track has to filter event by event. Releasing the
    // head afterwards covers the appended note-off as well.
    GetMidiParticlePool().AppendChain (chain, noteMessage (false, 60));
    track->AcceptMidiInput (chain);
    ReleaseParticle (chain);
    EXPECT_EQ (block (*track, 0.0), (std::vector<Event> { { 0, 0x80, 60 } }));

    // Muting flushes a held note; a new note of a muted track is dropped.
    track->SetArmRecord (true);
    on = noteMessage (true, 67);
    track->AcceptMidiInput (on);
    ReleaseParticle (on);
    EXPECT_EQ (block (*track, 0.0), (std::vector<Event> { { 0, 0x90, 67 } }));
    track->SetMute (true);
    on = noteMessage (true, 69);
    track->AcceptMidiInput (on);
    ReleaseParticle (on);
    // The one event is the release of 67, caused by the mute itself; no note-off for it was sent.
    EXPECT_EQ (block (*track, 0.0), (std::vector<Event> { { 0, 0x80, 67 } }));
}

TEST_F (TrackProcess, ALoopTakeStacksItsPassesInOnePatternWithoutAllocating)
{
    auto* track = addTrack (TrackData::instrumentKind, 1);
    track->SetArmRecord (true);
    song->SetPlaying (true);
    song->SetRecordingFlag (true);
    song->SetLoop (true, 0.0, 4.0);
    track->UpdateJumpList();

    track->BeginRecording (0.0, false);   // the song starts the take on the message thread
    // The recording pattern is made before the first block, so that creating it does not fall into
    // a counted block.
    track->PrepareRecordingPattern();
    ASSERT_NE (track->GetRecordingPattern(), nullptr);

    double position = 0.0;
    int wraps = 0, allocations = 0, quietBlocks = 0;
    std::vector<double> noteBlocks;
    while (wraps < 2)
    {
        // The half-open test lets one block per pass match. In the first pass beat 1 is sample
        // 24000, which lies in the block from 23552 to 24064.
        const bool noteOnHere = position <= 1.0 && 1.0 < position + blockBeats;
        const bool noteOffHere = position <= 1.5 && 1.5 < position + blockBeats;
        const bool noteHere = noteOnHere || noteOffHere;
        if (noteHere)
        {
            auto* message = noteMessage (noteOnHere, 72);
            track->AcceptMidiInput (message);
            ReleaseParticle (message);
            if (noteOnHere)
                noteBlocks.push_back (position);
        }

        const bool wrapHere = position <= 4.0 && 4.0 < position + blockBeats;
        song->SetPlayPosition (position);
        // Blocks with a note or the loop end run outside the counter, so the zero below holds for
        // plain playback and recording blocks only.
        if (noteHere || wrapHere)
            track->ProcessBlock (song.get(), blockBeats);
        else
        {
            const ScopedAllocationCounter counter;
            track->ProcessBlock (song.get(), blockBeats);
            allocations += counter.GetTotal();
            ++quietBlocks;
        }
        // The rack's input is emptied after every block, as nothing else consumes it, and outside
        // the counter because the returned vector may allocate.
        takeRackMidi (*track);

        position += blockBeats;
        if (position >= 4.0)
        {
            // Subtracting the loop length instead of resetting to 0 keeps the remainder. A pass is
            // 187.5 blocks, so the second one starts 256 samples into the loop.
            position -= 4.0;
            ++wraps;
        }
    }

    EXPECT_EQ (allocations, 0) << "over " << quietBlocks << " playback and recording blocks";
    ASSERT_EQ (track->GetCount(), 1) << "one pattern holds every pass";
    auto* take = track->GetTimelinePattern (0);
    EXPECT_EQ (take, track->GetRecordingPattern());
    EXPECT_DOUBLE_EQ (take->GetStartBeat(), 0.0);
    EXPECT_DOUBLE_EQ (take->GetEndBeat(), 4.0);
    EXPECT_TRUE (take->GetLoop());
    // Passes lie one after another in the pattern's content: the first at 0..4, the second at
    // 4..8, and the loop now points at 8..12 for a third.
    EXPECT_DOUBLE_EQ (take->GetLoopStartBeat(), 8.0) << "two passes behind it";
    EXPECT_DOUBLE_EQ (take->GetLoopEndBeat(), 12.0);
    EXPECT_DOUBLE_EQ (take->GetLoopPlayStart(), 8.0);

    ASSERT_EQ (noteBlocks.size(), 2u);
    ASSERT_EQ (take->GetNoteCountAtPitch (72), 2);
    // Each note lies within the block in which it arrived (the pattern places it in the block).
    EXPECT_NEAR (take->GetNoteAtPitch (72, 0)->GetStart(), noteBlocks[0], blockBeats) << "the first pass";
    // Positions were noted within the loop, so the second note needs one loop length added: about
    // 0.99 becomes about 4.99.
    EXPECT_NEAR (take->GetNoteAtPitch (72, 1)->GetStart(), noteBlocks[1] + 4.0, blockBeats) << "the second pass, one loop on";
}

TEST_F (TrackProcess, ATakeWithoutOverdubReplacesWhatFollowsItsStart)
{
    auto* track = addTrack (TrackData::instrumentKind, 1);
    PatternData::Ptr existing = new PatternData (PatternData::midiPattern);
    existing->SetLoop (false);
    existing->SetEndBeat (16.0);
    existing->SetLoopEnd (16.0);
    track->AddPattern (existing.get());
    track->SetArmRecord (true);
    song->SetPlaying (true);
    song->SetRecordingFlag (true);

    track->BeginRecording (8.0, false);
    // 94 blocks are run; the last starts near 9.984 and ends near 10.005, which is why the take
    // must reach at least beat 10.
    for (double position = 8.0; position < 10.0; position += blockBeats)
        block (*track, position);

    track->SortChildren();
    // Recording from beat 8 cuts the existing 0..16 pattern into a part before the take and a part
    // after it, with the take in between.
    ASSERT_EQ (track->GetCount(), 3);
    auto* first = track->GetTimelinePattern (0);
    auto* take = track->GetTimelinePattern (1);
    auto* rest = track->GetTimelinePattern (2);
    EXPECT_DOUBLE_EQ (first->GetStartBeat(), 0.0);
    EXPECT_DOUBLE_EQ (first->GetEndBeat(), 8.0);
    EXPECT_EQ (take, track->GetRecordingPattern());
    EXPECT_DOUBLE_EQ (take->GetStartBeat(), 8.0);
    EXPECT_GE (take->GetEndBeat(), 10.0);
    EXPECT_GE (rest->GetStartBeat(), take->GetEndBeat()) << "the take replaces what it has covered";
    EXPECT_DOUBLE_EQ (rest->GetEndBeat(), 16.0);
}

TEST_F (TrackProcess, AnAuditionWhilePlayingStartsAtTheNextLaunchBoundary)
{
    TempFolder folder;
    const auto file = folder / "tone.wav";
    {
        // The inner scope destroys the writer before the file is loaded; the WAV header is
        // completed only then.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> tone (1, 4800);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * std::sin (0.1f * (float) i));
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    auto* track = addTrack (TrackData::audioKind, 2);
    song->SetPlaying (true);
    song->SetClipPlayPosition (5.5);
    song->SetPatternLaunchLength (1);   // one 4/4 bar: 4 beats

    track->LoadAuditionFile (file);
    auto* audition = track->GetAuditionPattern();
    ASSERT_NE (audition, nullptr);
    // From 5.5 the next multiple of 4 beats is 8.
    EXPECT_DOUBLE_EQ (audition->GetStartBeat(), 8.0);

    track->AuditionAudioFile (folder / "missing.wav");
    EXPECT_EQ (track->GetAuditionPattern(), nullptr) << "a missing file stops the audition";
}
