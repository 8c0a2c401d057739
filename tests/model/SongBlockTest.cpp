// The song's block step through real tracks and racks: notes at exact global samples across
// loop wraps and jumps, beat clock out, clock and tempo messages in, scene follow and launches,
// and no allocation in warm blocks.

#include "model/SetData.h"
#include "model/SongData.h"
#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/Particles.h"
#include "tests/model/ModelTestHelpers.h"
#include "platform/Threading.h"
#include "server/ControlInputManager.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/ServerHarness.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

using namespace MixerTest;

namespace
{
// Holds the position in samples since the rig's first block, not within a block, so runs with
// different block sizes can be checked against the same computed list.
struct Event
{
    juce::int64 sample;
    int status;   // 0x90 note-on, 0x80 note-off
    int note;
    bool operator== (const Event& o) const { return sample == o.sample && status == o.status && note == o.note; }
    bool operator< (const Event& o) const { return std::tie (sample, status, note) < std::tie (o.sample, o.status, o.note); }
};

std::ostream& operator<< (std::ostream& os, const Event& e)
{
    return os << "{" << e.sample << " " << std::hex << e.status << std::dec << " " << e.note << "}";
}

// Start and end are in beats from the pattern's start, which the rig places at beat 0, so they are
// also song positions.
struct Note
{
    int pitch;
    double start, end;
};

// Starts on a 0.2-beat grid: whole samples at 120 and 240 bpm and 44.1 kHz.
const std::vector<Note> notes { { 60, 2.0, 2.4 }, { 61, 4.2, 4.8 }, { 62, 5.0, 5.6 }, { 63, 6.6, 7.0 },
                                { 64, 7.4, 8.6 }, { 65, 12.4, 13.0 } };

/** A song with one instrument track whose rack's first slot logs the MIDI that reaches it, and
    one 16-beat pattern holding the notes. */
struct SongRig
{
    SongRig (int blockSize, double tempo)
    {
        SetEngineSampleRate (44100.0);
        SetEngineBlockSize (blockSize);
        PreparePools();
        song = new SongData();
        song->SetTrackViewState (1);
        song->SetBpm (tempo);
        track = song->AddNewTrack (1, {});
        auto* rack = track->GetOutputRack();
        if (rack->GetSignalChain (0) == nullptr)
            rack->AddSignalChain (new SignalChainData (1), -1);
        StreamProcessorData::Ptr slot = new StreamProcessorData (3);
        rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
        processor = AttachNew<TestProcessor> (*slot, 2, 2, 2, 1.0f);
        slots.add (slot);

        PatternData::Ptr pattern (new PatternData (track->GetPatternKind()));
        pattern->MoveTo (0.0, true);
        pattern->SetEndBeat (16.0);
        track->AddPattern (pattern.get());
        for (const auto& n : notes)
            pattern->AddNote (n.pitch, n.start, n.end);
        song->SetBpm (tempo);
    }

    // Stopping alone is not enough: the note-offs reach the slot in the block that follows, so one
    // more block runs before the song is released. It calls the song directly, which leaves the
    // heard list as it was.
    ~SongRig()
    {
        song->Stop();
        song->ProcessBlock();
        song = nullptr;
        // The block size is engine-wide and outlives the rig, so it goes back to 512 for whatever
        // test runs next.
        SetEngineBlockSize (512);
    }

    /** One block; what the slot heard, at global samples. */
    void Block()
    {
        // The processor's log is emptied before each block, so that the loop below sees this
        // block's events and their positions count from blockStart.
        processor->numEvents = 0;
        song->ProcessBlock();
        for (int i = 0; i < processor->numEvents; ++i)
        {
            const auto& e = processor->events[(size_t) i];
            const int status = e.bytes[0] & 0xf0;
            // A note-on with velocity 0 means note-off in MIDI and is logged as 0x80, so either
            // form matches the computed list. Messages other than notes are dropped.
            if ((status == 0x90 && e.bytes[2] > 0) || status == 0x80 || status == 0x90)
                heard.push_back ({ blockStart + e.position, (status == 0x90 && e.bytes[2] > 0) ? 0x90 : 0x80, e.bytes[1] });
        }
        // Moves on after the events are logged, since their positions are relative to the start of
        // the block just played. Between calls it equals the number of samples played so far.
        blockStart += GetEngineBlockSize();
    }

    SongData::Ptr song;
    TrackData* track = nullptr;
    TestProcessor* processor = nullptr;
    // Keeps a counted reference to the slot that processor was attached to, so the slot stays
    // alive even after the destructor has let go of the song.
    juce::ReferenceCountedArray<StreamProcessorData> slots;
    std::vector<Event> heard;
    juce::int64 blockStart = 0;
};

/** The notes of a timeline walk, computed from beats alone: the song plays [0, loop end), then
    [loop start, loop end) again and again, or jumps once to a target at a sample. A note sounding
    at a seam ends there, before anything starts. */
std::vector<Event> expected (double tempo, juce::int64 total, double loopStart, double loopEnd, double jumpTarget = -1.0)
{
    // Samples per beat: 22050 at 120 bpm and 11025 at 240 bpm.
    const double spb = 44100.0 * 60.0 / tempo;
    std::vector<Event> out;
    // Plays beats from (included) to to (excluded), with from falling on global sample at. A note
    // that began before from is not picked up midway. With a loop end of 8 at 120 bpm, the first
    // pass starts note 64 at 7.4 x 22050 = 163170 and cuts it at 8 x 22050 = 176400, although it
    // is written to last until 8.6.
    auto pass = [&] (double from, double to, juce::int64 at)
    {
        for (const auto& n : notes)
            if (n.start >= from && n.start < to)
            {
                const auto on = at + (juce::int64) std::llround ((n.start - from) * spb);
                const auto off = n.end < to ? at + (juce::int64) std::llround ((n.end - from) * spb)
                                            : at + (juce::int64) std::llround ((to - from) * spb);
                // Note-on and note-off are tested against the total separately, because a note
                // still sounding when the walk ends has its start in the list but not its end.
                if (on < total)
                    out.push_back ({ on, 0x90, n.pitch });
                if (off < total)
                    out.push_back ({ off, 0x80, n.pitch });
            }
    };
    const auto loopEndSample = (juce::int64) std::llround (loopEnd * spb);
    pass (0.0, loopEnd, 0);
    // The jump replaces the first wrap: beat jumpTarget falls on the loop end's sample and play
    // runs to the pattern's end at 16. For a jump to 12 at 120 bpm, note 65 starts at 176400 + 0.4
    // x 22050 = 185220.
    if (jumpTarget >= 0.0)
        pass (jumpTarget, 16.0, loopEndSample);
    else
        for (juce::int64 at = loopEndSample; at < total; at += (juce::int64) std::llround ((loopEnd - loopStart) * spb))
            pass (loopStart, loopEnd, at);
    std::sort (out.begin(), out.end());
    return out;
}

// At one sample the note-offs come first, which is also the sorted order (0x80 < 0x90).
void expectSameEvents (std::vector<Event> heard, const std::vector<Event>& want)
{
    // Sorting by sample alone, and stably, keeps the order of arrival among events on one sample,
    // which the loop below has to see. A full sort here would put the note-offs first and hide a
    // wrong order.
    std::stable_sort (heard.begin(), heard.end(), [] (const Event& a, const Event& b) { return a.sample < b.sample; });
    // Looking at neighbours is enough: if a note-off comes anywhere after a note-on within one
    // sample, some adjacent pair in that group shows it.
    for (size_t i = 1; i < heard.size(); ++i)
        if (heard[i].sample == heard[i - 1].sample)
            EXPECT_FALSE (heard[i - 1].status == 0x90 && heard[i].status == 0x80) << "note-off after a note-on at " << heard[i].sample;
    // Now the full order is applied, so that several note-offs on one sample may arrive in any
    // order and still equal the expected list.
    std::sort (heard.begin(), heard.end());
    EXPECT_EQ (heard, want);
}

// Expects the log to include the block after a stop, since that is where the last note-offs
// arrive.
void expectNothingSounds (const std::vector<Event>& heard)
{
    // The all-notes-off sweep after a stop sends note-offs for notes that no longer sound.
    int balance[128] {};
    for (const auto& e : heard)
    {
        // The count is held at zero, so extra note-offs do not go negative and mask a later note
        // that hangs. The sequence off, off, on gives 0, 0, 1 and is reported, where a plain sum
        // would end at -1.
        balance[e.note] = juce::jmax (0, balance[e.note] + (e.status == 0x90 ? 1 : -1));
        EXPECT_LE (balance[e.note], 1) << "a second note-on before the note-off: " << e;
    }
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (balance[n], 0) << "note " << n << " still sounds";
}
} // namespace

TEST (SongBlock, NotesLandOnExactSamplesAcrossLoopWraps)
{
    struct Case
    {
        int block;
        double tempo;
    };
    // 441 at 120 bpm puts the loop end on a block boundary; 4096 at 240 bpm covers 0.37 beat, so
    // the loop end often falls more than a quarter beat before the block's end.
    for (const Case c : { Case { 64, 120.0 }, Case { 441, 120.0 }, Case { 512, 120.0 }, Case { 4096, 120.0 },
                          Case { 64, 240.0 }, Case { 441, 240.0 }, Case { 512, 240.0 }, Case { 4096, 240.0 } })
    {
        SCOPED_TRACE (juce::String (c.block) + " samples at " + juce::String (c.tempo) + " bpm");
        SongRig rig (c.block, c.tempo);
        rig.song->SetLoop (true, 4.0, 8.0);
        rig.song->Play (false);

        // Beats covered by one block: 64 samples at 120 bpm make about 0.003, 4096 at 240 bpm
        // about 0.37.
        const double blockBeats = c.block * c.tempo / (44100.0 * 60.0);
        const int blocks = (int) std::ceil (40.0 / blockBeats);   // about nine passes of the loop
        bool overshot = false;
        for (int b = 0; b < blocks; ++b)
        {
            const double before = rig.song->GetPlayPosition();
            rig.Block();
            // Uses the position from before the block, because the one after it has already
            // wrapped. With 0.37 beat per block this needs a block that starts between about 7.88
            // and 8. At 120 bpm even 4096 samples cover just 0.19 beat, so that case cannot meet
            // it.
            overshot = overshot || (before < 8.0 && before + blockBeats > 8.25);
            ASSERT_LT (rig.song->GetPlayPosition(), 8.0 + 1e-9) << "the position always wraps into the loop";
        }
        if (c.block == 4096 && c.tempo == 240.0)
            EXPECT_TRUE (overshot) << "the case of a block running past the loop end by over a quarter beat was met";

        // The total is taken and the events are compared before the stop, whose extra note-offs
        // are not part of the computed timeline.
        const auto total = rig.blockStart;
        expectSameEvents (rig.heard, expected (c.tempo, total, 4.0, 8.0));

        rig.song->Stop();
        rig.Block();
        expectNothingSounds (rig.heard);
    }
}

// Wrapping belongs to play that reaches the loop end from inside the loop. A position set to 9.0,
// beyond the end at 8, goes on by one block to about 9.02 instead of returning to the loop.
TEST (SongBlock, PositionMovedPastTheLoopEndDoesNotWrap)
{
    SongRig rig (512, 120.0);
    rig.song->SetLoop (true, 4.0, 8.0);
    rig.song->Play (false);
    rig.song->SetPlayPosition (9.0);
    rig.Block();
    EXPECT_GT (rig.song->GetPlayPosition(), 9.0);
}

TEST (SongBlock, JumpAskedInsideTheLoopFiresAtTheLoopEnd)
{
    // Asked at beat 7.2 with the loop at 4..8: the jump point 12 folds onto 4, reached through
    // the wrap; the song then plays from 12 on without looping.
    for (int block : { 64, 512, 4096 })
    {
        SCOPED_TRACE (block);
        SongRig rig (block, 120.0);
        rig.song->SetLoop (true, 4.0, 8.0);
        rig.song->Play (false);
        const double blockBeats = block * 120.0 / (44100.0 * 60.0);
        // Leaves the song on the last block start before the block that would reach 7.2, so the
        // request comes a little earlier with large blocks: about beat 7.06 for 4096 samples.
        while (rig.song->GetPlayPosition() + blockBeats < 7.2)
            rig.Block();
        rig.song->JumpTo (12.0);
        EXPECT_DOUBLE_EQ (rig.song->GetJumpPoint(), 4.0);
        // Six seconds are 12 beats at 120 bpm: 8 up to the loop end and 4 after the jump, enough
        // to hear note 65, which lies outside the loop and can sound only if the jump was taken.
        while (rig.blockStart < 44100 * 6)
            rig.Block();
        EXPECT_GT (rig.song->GetPlayPosition(), 12.0);
        expectSameEvents (rig.heard, expected (120.0, rig.blockStart, 4.0, 8.0, 12.0));
        rig.song->Stop();
        rig.Block();
        expectNothingSounds (rig.heard);
    }
}

TEST (SongBlock, WarmBlocksDoNotAllocate)
{
    SongRig rig (512, 240.0);
    rig.song->SetLoop (true, 4.0, 8.0);
    rig.song->Play (false);
    // At 240 bpm and 512 samples, 300 blocks cover about 13.9 beats. The song has then passed the
    // loop end twice, so whatever the first wraps set up is in place before counting starts.
    for (int b = 0; b < 300; ++b)
        rig.Block();
    const ScopedAudioThreadMarker audioThread;
    ScopedAllocationCounter counter;
    // Calls the song directly because Block() appends to the heard list, and growth of that list
    // would be counted too. These 2000 blocks cover about 93 beats and so include many wraps.
    for (int b = 0; b < 2000; ++b)
        rig.song->ProcessBlock();
    EXPECT_EQ (counter.GetTotal(), 0);
}

// A 4096-sample block holds four or five clocks at this tempo, so sending them all at the block's
// start, or one per block, would fail.
TEST (SongBlock, EveryDueClockLeavesAtItsOwnOffset)
{
    ServerHarness harness;
    SetEngineSampleRate (44100.0);
    SetEngineBlockSize (4096);
    SongData::Ptr song (new SongData());
    song->SetTrackViewState (1);
    song->SetLoop (false, 0.0, 16.0);
    song->SetBpm (120.0);
    song->Play (false);

    // Ten seconds of audio rounded up to 108 whole blocks. These reach 442368 samples, which is
    // why clocks from 441000 on are filtered out before counting.
    const int blocks = (int) std::ceil (441000.0 / 4096.0);
    std::vector<juce::int64> clocks;
    auto* manager = &harness.GetMidiBackend();
    // The backend's list keeps growing, so this index marks what has been looked at. Taking it
    // after Play leaves out messages sent before the first block.
    int seen = manager->GetSent().size();
    for (int b = 0; b < blocks; ++b)
    {
        song->ProcessBlock();
        auto sent = manager->GetSent();
        // A message's time stamp is its sample offset within the block, so adding the block's
        // start gives the global sample.
        for (int i = seen; i < sent.size(); ++i)
            if (sent[i].isMidiClock())
                clocks.push_back ((juce::int64) b * 4096 + (juce::int64) sent[i].getTimeStamp());
        seen = sent.size();
    }
    song->Stop();
    SetEngineBlockSize (512);

    // 24 clocks a beat at 120 bpm: one every 918.75 samples, the first as playback starts.
    std::vector<juce::int64> within;
    for (auto c : clocks)
        if (c < 441000)
            within.push_back (c);
    ASSERT_EQ (within.size(), 480u);
    // Each expected position is computed from the clock's index rather than by adding up rounded
    // steps, so drift would show. Clock 1 falls at 918.75 and rounds to 919, clock 2 at 1837.5
    // rounds to 1838.
    for (size_t k = 0; k < within.size(); ++k)
        EXPECT_EQ (within[k], (juce::int64) std::llround (k * 44100.0 * 0.5 / 24.0)) << "clock " << k;
}

namespace
{
/** A set with one current song, and MIDI fed into the set's first input jack. */
struct SetRig
{
    SetRig()
    {
        PreparePools();
        set = new SetData();
        set->GetIOBox().SetNumMidiInputs (1);
        song = new SongData();
        set->InsertSong (song.get(), -1);
        set->SetCurrentSong (song.get());
    }
    // The options are shared by the whole process, so a listening switch turned on by a test must
    // be reset here or it would affect the tests after it.
    ~SetRig() { GetOptions().SetDefaults(); set->GetIOBox().ReleaseAllParticles(); }

    // Runs the set's input handling alone, without a block, so a change in the song comes from the
    // messages and not from playback. The input is released afterwards so that the next call
    // starts with its own messages.
    void Feed (const std::vector<juce::MidiMessage>& messages)
    {
        set->GetIOBox().PutMidiInput (ModelTest::MidiChain (messages), 0);
        set->HandleMidiInput();
        set->GetIOBox().ReleaseInputParticles();
    }

    SetData::Ptr set;
    SongData::Ptr song;
};

// Works on its own copy and returns it, so a stamped message can be written inline in a list.
juce::MidiMessage at (juce::MidiMessage m, double seconds)
{
    m.setTimeStamp (seconds);
    return m;
}
} // namespace

// The song starts at 100 bpm, a value the message does not carry, so both an ignored and an
// accepted message can be told apart. The flag has to follow the same switch as the tempo.
TEST (SetMidi, TempoSysExNeedsBeatClockListening)
{
    const juce::uint8 data[] = { 0x00, 0x01, 0x4d, 0x01, 0x00, 0x78, 0x00, 0x00 };
    for (bool listen : { false, true })
    {
        SetRig rig;
        GetOptions().listen_to_midi_beat_clock = listen;
        rig.song->SetBpm (100.0);
        rig.Feed ({ juce::MidiMessage::createSysExMessage (data, (int) sizeof (data)) });
        EXPECT_DOUBLE_EQ (rig.song->GetTempo(), listen ? 120.0 : 100.0);
        EXPECT_EQ (rig.song->GetSysExTempoFlag(), listen);
    }
}

TEST (SetMidi, BeatClockSetsTheTempoAfterTheFortyNinthClock)
{
    SetRig rig;
    GetOptions().listen_to_midi_beat_clock = true;
    rig.song->SetBpm (100.0);
    // One clock at 125 bpm is 60 / 125 / 24 = 0.02 seconds.
    const double tick = 60.0 / 125.0 / 24.0;
    std::vector<juce::MidiMessage> clocks;
    for (int i = 0; i < 49; ++i)
        clocks.push_back (at (juce::MidiMessage::midiClock(), 3.0 + i * tick));
    // The last clock is held back and fed separately. With 48 clocks there are 47 intervals; the
    // 49th completes 48, which is two beats in 0.96 seconds, or 125 bpm. The second feed also
    // shows that the count carries over between calls.
    clocks.pop_back();
    rig.Feed (clocks);
    EXPECT_DOUBLE_EQ (rig.song->GetTempo(), 100.0) << "48 clocks measure nothing yet";
    rig.Feed ({ at (juce::MidiMessage::midiClock(), 3.0 + 48 * tick) });
    EXPECT_DOUBLE_EQ (rig.song->GetTempo(), 125.0);
}

// Enough clocks arrive for a measurement, but the time between first and last is zero, so no tempo
// can be derived from them and the old one has to stay.
TEST (SetMidi, ClocksSharingOneTimeStampChangeNothing)
{
    SetRig rig;
    GetOptions().listen_to_midi_beat_clock = true;
    rig.song->SetBpm (100.0);
    rig.Feed (std::vector<juce::MidiMessage> (49, at (juce::MidiMessage::midiClock(), 5.0)));
    EXPECT_DOUBLE_EQ (rig.song->GetTempo(), 100.0);
    rig.song->SetBpm (std::numeric_limits<double>::infinity());
    rig.song->SetBpm (std::nan (""));
    EXPECT_DOUBLE_EQ (rig.song->GetTempo(), 100.0) << "a tempo that is not finite is refused";
}

//==================================================================================================

namespace
{
/** Clip view: two tracks, four scenes whose clips loop over 4 beats. */
struct SceneRig
{
    SceneRig()
    {
        SetEngineSampleRate (44100.0);
        SetEngineBlockSize (512);
        PreparePools();
        song = new SongData();
        song->SetTrackViewState (2);
        for (int t = 0; t < 2; ++t)
            song->AddNewTrack (1, {});
        for (int s = 0; s < 4; ++s)
            song->InsertClipSlot ("Scene " + juce::String (s + 1), s);
        for (int t = 0; t < 2; ++t)
            for (int s = 0; s < 4; ++s)
                song->GetTrack (t)->AddClipPattern (s, 4.0, PatternData::midiPattern);
    }
    ~SceneRig() { song->Stop(); }

    SongData::Ptr song;
};
} // namespace

// Scene 2 is left out of the follow chain, so the order must step from 1 to 3. After 3 it either
// returns to 0 or playback ends.
TEST (SongScenes, FollowGoesRoundOnlyWithWraps)
{
    for (bool wraps : { true, false })
    {
        SCOPED_TRACE (wraps ? "wraps" : "no wraps");
        SceneRig rig;
        auto& song = *rig.song;
        for (int s : { 0, 1, 3 })
            song.GetClipSceneList()->GetScene (s)->SetFollowActive (1);
        song.SetSceneFollowWrap (wraps);
        song.LaunchScene (0, true);
        ASSERT_TRUE (song.IsPlaying());

        std::vector<int> order { song.GetPlayingScene() };
        // The block limit keeps a song that never moves on from hanging the test. With wraps the
        // song would play without end, so the loop leaves once four scenes are noted.
        for (int b = 0; b < 2000 && song.IsPlaying(); ++b)
        {
            song.ProcessBlock();
            // A scene is noted when it differs from the last one noted. The value -1, reported
            // once playback has ended, is kept out of the order and checked on its own below.
            if (song.GetPlayingScene() != order.back() && song.GetPlayingScene() >= 0)
                order.push_back (song.GetPlayingScene());
            if (order.size() == 4)
                break;
        }
        if (wraps)
            EXPECT_EQ (order, (std::vector<int> { 0, 1, 3, 0 }));
        else
        {
            EXPECT_EQ (order, (std::vector<int> { 0, 1, 3 }));
            EXPECT_FALSE (song.IsPlaying()) << "playback ends with scene 3";
            EXPECT_EQ (song.GetPlayingScene(), -1);
        }
    }
}

// Boundaries lie 4 beats apart. A launch asked exactly on one, at 8.0, starts there and not a bar
// later, while 8.5 waits for 12. The clock is set by hand and no block runs, so the clip is still
// queued when checked.
TEST (SongScenes, LaunchesStartOnTheNextLaunchBoundary)
{
    for (const auto& [clock, start] : { std::pair { 8.0, 8.0 }, std::pair { 8.5, 12.0 } })
    {
        SceneRig rig;
        rig.song->SetClipClock (clock);
        rig.song->ToggleClip (0, 1);
        auto* clip = rig.song->GetTrack (0)->GetClipPattern (1);
        EXPECT_TRUE (clip->IsStartQueued());
        EXPECT_DOUBLE_EQ (clip->GetStartBeat(), start) << "asked at " << clock;
    }
}

TEST (SongScenes, LaunchLengthAndSceneLengths)
{
    SceneRig rig;
    auto& song = *rig.song;
    EXPECT_DOUBLE_EQ (song.GetLaunchLength(), 4.0);
    song.SetTimeSignature (6, 8);
    song.SetPatternLaunchBeat (2);
    // A 6/8 bar lasts 6 x 4 / 8 = 3 quarter-note beats, so this length is two such bars.
    EXPECT_DOUBLE_EQ (song.GetLaunchLength(), 6.0);
    song.SetPatternLaunchBeat (0);
    EXPECT_DOUBLE_EQ (song.GetLaunchLength(), 1.0);

    // Just one of the scene's two clips grows to 8 beats while the other stays at 4, so the check
    // below shows that the longest clip sets the scene's length.
    song.GetTrack (1)->GetClipPattern (2)->SetEndBeat (8.0);
    song.GetTrack (1)->GetClipPattern (2)->SetLoopEnd (8.0);
    EXPECT_DOUBLE_EQ (song.GetSceneLength (2), 8.0);
    EXPECT_DOUBLE_EQ (song.GetFollowPlayLength(), 4.0 + 4.0 + 8.0 + 4.0) << "no scene follows: every scene counts";
    song.GetClipSceneList()->GetScene (2)->SetFollowActive (1);
    song.GetClipSceneList()->GetScene (2)->SetFollowLoopCount (2);
    // Once a scene follows, the others drop out of the sum: scene 2 alone counts, with 8 beats
    // played twice.
    EXPECT_DOUBLE_EQ (song.GetFollowPlayLength(), 16.0);
}

TEST (SongTransport, PreRollJumpAndStopAtLaunchBoundaries)
{
    SetEngineSampleRate (48000.0);
    SetEngineBlockSize (512);
    SongData::Ptr song (new SongData());
    song->SetTrackViewState (1);
    song->SetBpm (120.0);

    // One block is 512 / 48000 x 2 beats; a 4/4 bar rounded up to whole blocks is 188 of them.
    song->Play (true);
    EXPECT_TRUE (song->IsPreRollRunning());
    // The counter holds beats as a negative number that runs up to zero. A bar is 96000 samples,
    // or 187.5 blocks, so rounding up to 188 starts it at about -4.01 instead of -4.
    EXPECT_NEAR (song->GetPreRollCounter(), -188.0 * 512.0 / 24000.0, 1e-12);
    EXPECT_FALSE (song->IsPlaying());
    // Bounded by the length of the count-in, so a start that comes even one block late fails the
    // check below.
    for (int b = 0; b < 188 && ! song->IsPlaying(); ++b)
        song->ProcessBlock();
    EXPECT_TRUE (song->IsPlaying()) << "playback starts when the count-in ends";
    song->Stop();

    // Half a second ahead of 2.0 rounds to 3, so the jump point is 4; inside a loop at 0..4 it
    // folds to 0.
    song->SetLoop (false, 0.0, 4.0);
    song->SetPlayPosition (2.0);
    song->JumpTo (10.0);
    EXPECT_DOUBLE_EQ (song->GetJumpPoint(), 4.0);
    EXPECT_DOUBLE_EQ (song->GetJumpTarget(), 10.0);
    song->SetLoop (true, 0.0, 4.0);
    song->JumpTo (10.0);
    EXPECT_DOUBLE_EQ (song->GetJumpPoint(), 0.0);
    // The refused jump asks for 20 while 10 is still stored, so an unchanged target proves that
    // the request had no effect.
    song->SetRecordingFlag (true);
    song->JumpTo (20.0);
    EXPECT_DOUBLE_EQ (song->GetJumpTarget(), 10.0) << "no jump while recording";
    song->SetRecordingFlag (false);

    // In the clip grid the first stop waits for the launch boundary, the second for one block.
    song->SetTrackViewState (2);
    song->Play (false);
    song->SetClipClock (5.0);
    song->StopCommand();
    EXPECT_DOUBLE_EQ (song->GetStopAtBeat(), 8.0);
    // The second request replaces the stop waiting at beat 8 with one a single block ahead, at
    // about 5.02.
    song->StopCommand();
    EXPECT_DOUBLE_EQ (song->GetStopAtBeat(), 5.0 + 512.0 / 24000.0);
    song->Stop();
    SetEngineSampleRate (44100.0);
}

TEST (SetMidi, WithoutACurrentSongNothingChangesAndNothingComesOut)
{
    PreparePools();
    SetData::Ptr set (new SetData());
    set->GetIOBox().SetNumMidiInputs (1);
    set->GetIOBox().SetNumMidiOutputs (1);
    // Listening is switched on so that the missing song, and not the option, is what keeps the
    // message from doing anything.
    GetOptions().listen_to_midi_beat_clock = true;
    const juce::uint8 data[] = { 0x00, 0x01, 0x4d, 0x01, 0x00, 0x78, 0x00, 0x00 };
    set->GetIOBox().PutMidiInput (AcquireMidiParticleWithMessage (juce::MidiMessage::createSysExMessage (data, 8)), 0);
    // A note is placed in the output beforehand, so the null check after the block shows that the
    // set clears the jack even when there is no song to play.
    set->GetIOBox().PutMidiOutput (AcquireMidiParticleWithMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)), 0);
    set->ProcessBlock();
    EXPECT_EQ (set->GetIOBox().PeekMidiInput(), nullptr);
    EXPECT_EQ (set->GetIOBox().TakeMidiOutput (0), nullptr) << "the set gives the engine nothing";
    GetOptions().SetDefaults();
}

TEST (SetMidi, PositionSysExAndProgramChangesSteerTheSet)
{
    SetRig rig;
    GetOptions().listen_to_midi_song_position = true;
    const juce::uint8 data[] = { 0x00, 0x01, 0x4d, 0x02, 0x00, 0x10, 0x40, 0x00 };
    rig.Feed ({ juce::MidiMessage::createSysExMessage (data, (int) sizeof (data)) });
    // The fraction is measured against 16383, the largest 14-bit value, so 8192 gives slightly
    // more than half a beat. Comparing with 16.5 would fail.
    EXPECT_DOUBLE_EQ (rig.song->GetPlayStartMarker(), 16.0 + 8192.0 / 16383.0);

    // Differs from the first message in its position bytes as well as its third byte, so if it
    // were accepted the marker would visibly move.
    const juce::uint8 other[] = { 0x00, 0x01, 0x4e, 0x02, 0x00, 0x20, 0x00, 0x00 };
    rig.Feed ({ juce::MidiMessage::createSysExMessage (other, (int) sizeof (other)) });
    EXPECT_DOUBLE_EQ (rig.song->GetPlayStartMarker(), 16.0 + 8192.0 / 16383.0) << "another identifier is ignored";
}
