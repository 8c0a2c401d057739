// The transport handlers through the real server on the stepped offline device: an instrument
// track plays a note on every beat into a logging processor, the calls run on the message thread
// between blocks, and the note-on samples and play positions are held against lists computed
// from the transport's rules alone (44.1 kHz, blocks of 512, 120 bpm: 22050 samples a beat).

#include "app/OptionsData.h"
#include "engine/MidiEvent.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerLock.h"
#include "tests/common/AllocationCounter.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/AudioStreamRecorderThreadPool.h"
#include "server/handlers/TransportHandlers.h"
#include "server/ControlInputManager.h"
#include "tests/common/ServerHarness.h"
#include "tests/server/MidiLogSupport.h"
#include "plugins/InternalPlugin.h"
#include "plugins/PluginInstanceHolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double samplesPerBeat = 22050.0;
constexpr int block = 512;
// About 0.0232 beats, so one beat takes a little over 43 blocks.
constexpr double blockBeats = block / samplesPerBeat;
// Half a beat of sound is followed by half a beat of silence, so a pause can fall either inside a
// note or between two.
constexpr double noteLength = 0.5;
constexpr int numNotes = 64;   // one on every beat from 0

/** The note-on samples of the beats in [from, to) when beat "from" plays at sample "at". */
void addNotes (std::vector<juce::int64>& out, double from, double to, juce::int64 at)
{
    // Starts at the first whole beat at or after from and leaves out to itself. With from 0.5, to
    // 3 and at 1000, beats 1 and 2 land at samples 12025 and 34075.
    for (int beat = (int) std::ceil (from); beat < to && beat < numNotes; ++beat)
        out.push_back (at + (juce::int64) std::llround ((beat - from) * samplesPerBeat));
}

// Owns a server with one song and one track, and lets a test alternate between calls and blocks.
// As blocks run just when asked for, each call falls exactly on a block boundary, which makes the
// expected samples computable.
class TransportRig
{
public:
    explicit TransportRig (bool openDevice = true)
    {
        if (openDevice && ! harness.OpenOfflineDevice (ServerHarness::SteppedDevice()))
            ADD_FAILURE() << "the offline device did not open";

        // The lock is taken after the device is opened and then held to the end of the
        // constructor, so the song is complete before a block can see it.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song = new SongData();
        song->ShowTimelineView();
        song->SetBpm (120.0);
        track = addInstrumentTrack (*song, slots, processor);

        PatternData::Ptr pattern (new PatternData (track->GetPatternKind()));
        pattern->MoveTo (0.0, true);
        pattern->SetEndBeat ((double) numNotes);
        track->AddPattern (pattern.get());
        // Each note lasts from its beat to half a beat later, all at pitch 60, so that other
        // pitches can be told apart from the pattern's own.
        for (int beat = 0; beat < numNotes; ++beat)
            pattern->AddNote (60, beat, beat + noteLength);
        harness.GetSet().InsertSong (song.get(), -1);
        harness.GetSet().SetCurrentSong (song.get());
        song->SetSelectedChild (0);
    }

    ~TransportRig()
    {
        // Stops the song under the lock before the members are destroyed.
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->Stop();
    }

    ServerValue Call (int target, int function, const ServerValue& a1, const ServerValue& a2)
    {
        ServerValue result;
        // The lambda writes to a local through a reference, so this relies on the run being
        // finished when RunOnMessageThread returns.
        harness.RunOnMessageThread ([&] { result = CallServer (target, function, a1, a2, {}); });
        return result;
    }

    // Sends a call to the song with a1 empty. An empty a2 asks for the current state, while a
    // filled one requests a change.
    ServerValue Set (int function, const ServerValue& a2) { return Call (DT_SONG, function, {}, a2); }

    /** Runs blocks, logging the note-ons the slot heard at global samples and the position after
        each block. */
    void Blocks (int count)
    {
        // Blocks run one at a time because event positions count from the start of their block.
        // Beat 1 at sample 22050 arrives in block 43 at position 34, and 43 * 512 + 34 gives 22050
        // again.
        for (int b = 0; b < count; ++b)
        {
            processor->numEvents = 0;
            // A failed ASSERT leaves this helper but not the test that called it.
            ASSERT_EQ (harness.RunBlocks (1), 1);
            for (int i = 0; i < processor->numEvents; ++i)
            {
                const auto& e = processor->events[(size_t) i];
                // A note-on with velocity 0 is a note-off by the MIDI rules, so it goes to the
                // second list.
                if ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0)
                    noteOns.push_back (sample + e.position);
                else if ((e.bytes[0] & 0xf0) == 0x80 || (e.bytes[0] & 0xf0) == 0x90)
                    noteOffs.push_back (sample + e.position);
            }
            sample += block;
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            positions.push_back (song->GetPlayPosition());
        }
    }

    double Position() const
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        return song->GetPlayPosition();
    }

    // Declared first and therefore destroyed last: the song and the slots are released while the
    // server still exists.
    ServerHarness harness;
    SongData::Ptr song;
    TrackData* track = nullptr;
    MidiLog* processor = nullptr;
    juce::ReferenceCountedArray<StreamProcessorData> slots;
    std::vector<juce::int64> noteOns, noteOffs;
    std::vector<double> positions;
    // The global sample at which the next block starts. It moves on for stopped blocks too, so it
    // measures device time and not the song position.
    juce::int64 sample = 0;
};

const auto yes = ServerValue::FromBool (true);
const auto no = ServerValue::FromBool (false);
} // namespace

TEST (Transport, PlaySoundsTheMarkersNoteInTheNextBlockAndAgainChangesNothing)
{
    TransportRig rig;
    rig.Blocks (3);
    EXPECT_TRUE (rig.noteOns.empty()) << "stopped: nothing sounds";
    EXPECT_EQ (rig.Set (DF_PLAY, {}).GetBool(), false);

    EXPECT_TRUE (rig.Set (DF_PLAY, yes).GetBool());
    rig.Blocks (100);
    EXPECT_TRUE (rig.Set (DF_PLAY, yes).GetBool()) << "a second play changes nothing";
    rig.Blocks (100);

    std::vector<juce::int64> expected;
    // The three stopped blocks put beat 0 at sample 1536. The 200 played blocks cover about 4.64
    // beats, so beats 0 to 4 are expected, once each.
    addNotes (expected, 0.0, 200 * blockBeats, 3 * block);
    EXPECT_EQ (rig.noteOns, expected);
    EXPECT_DOUBLE_EQ (rig.positions.back(), 200 * block / samplesPerBeat);
    // Index 53 is the position after the 54th block: three stopped ones and 51 played.
    EXPECT_DOUBLE_EQ (rig.positions[3 + 50], 51 * blockBeats) << "the position counts the blocks played";
}

TEST (Transport, PauseStopsOneBlockAheadAndPlayResumesThere)
{
    // Paused between two notes, and in the block before beat 4, whose note the pause still lets
    // sound: the block before the stop beat is heard once, and the resume goes on after it.
    for (const int blocksBefore : { 170, 172 })
    {
        SCOPED_TRACE ("paused after block " + std::to_string (blocksBefore));
        TransportRig rig;
        rig.Set (DF_PLAY, yes);
        rig.Blocks (blocksBefore);
        const double p = rig.Position();
        EXPECT_TRUE (rig.Set (DF_PAUSE, yes).GetBool()) << "the pause is pending";
        // Sixty blocks are about 1.4 beats, long enough for another note to show up if the song
        // were still running.
        rig.Blocks (60);
        {
            const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
            EXPECT_FALSE (rig.song->IsPlaying());
            EXPECT_TRUE (rig.song->IsPaused());
        }
        std::vector<juce::int64> expected;
        addNotes (expected, 0.0, p + blockBeats, 0);
        EXPECT_EQ (rig.noteOns, expected) << "notes up to the stop beat, none after";
        const double kept = rig.Position();
        EXPECT_NEAR (kept, p + blockBeats, 1e-9) << "the position stays where the heard block ends";

        rig.Set (DF_PLAY, yes);
        // A note the pause cut sounds again from the resume, as any start inside a note does.
        if (const double into = kept - std::floor (kept); into > 1e-9 && into < noteLength)
            expected.push_back (rig.sample);
        // A position of 4.017 lies inside the note of beat 4, so that note was added again at the
        // resume and this list goes on from beat 5. A position of 3.971 lies in a gap, so nothing
        // extra is due before beat 4.
        addNotes (expected, kept, kept + 120 * blockBeats, rig.sample);
        rig.Blocks (120);
        EXPECT_EQ (rig.noteOns, expected) << "play resumes at the kept position " << kept;
        EXPECT_NEAR (rig.Position(), kept + 120 * blockBeats, 1e-9);
    }
}

TEST (Transport, StopReturnsToThePlayStartMarkerOneBlockAhead)
{
    TransportRig rig;
    rig.Set (DF_PLAY_START_MARKER, ServerValue::FromDouble (2.0));
    EXPECT_DOUBLE_EQ (rig.Position(), 2.0) << "stopped: the position moves with the marker";
    rig.Set (DF_PLAY, yes);
    rig.Blocks (100);
    // The answer tells whether the song has stopped. It is false here because the stop waits for a
    // block, and true further down where the stop takes effect at once.
    EXPECT_FALSE (rig.Set (DF_STOP, yes).GetBool()) << "still playing until the next block";
    rig.Blocks (1);
    EXPECT_DOUBLE_EQ (rig.Position(), 2.0);
    rig.Blocks (40);
    std::vector<juce::int64> expected;
    // The count is 101 because the block after the stop call is still heard. That gives about 2.35
    // beats from the marker, so beats 2, 3 and 4 sound at samples 0, 22050 and 44100.
    addNotes (expected, 2.0, 2.0 + 101 * blockBeats, 0);
    EXPECT_EQ (rig.noteOns, expected) << "the stop block still plays";
    {
        const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
        EXPECT_FALSE (rig.song->IsPlaying());
        EXPECT_FALSE (rig.song->IsPaused());
    }

    // During a pending pause (paused, not playing) a stop ends it at once; while stopped a stop
    // switches record-clips-to-timeline off.
    rig.Set (DF_PLAY, yes);
    rig.Blocks (10);
    rig.Set (DF_PAUSE, yes);
    // These two blocks let the pause take effect, so the stop below meets a song that is paused
    // and no longer playing.
    rig.Blocks (2);
    EXPECT_TRUE (rig.Set (DF_PAUSE, {}).GetBool());
    // The pause keeps the position where the sound ended, so the return to 2.0 below can only come
    // from the stop.
    EXPECT_NE (rig.Position(), 2.0);
    rig.Set (DF_STOP, yes);
    EXPECT_DOUBLE_EQ (rig.Position(), 2.0) << "at once";
    EXPECT_FALSE (rig.Set (DF_PAUSE, {}).GetBool());

    // A stop while the pause is still on its way (playing, its block not reached yet) is a full
    // stop at once, not a pause: the block that follows is silent and the song is not paused.
    rig.Set (DF_PLAY, yes);
    rig.Blocks (10);
    rig.Set (DF_PAUSE, yes);
    EXPECT_TRUE (rig.Set (DF_STOP, yes).GetBool()) << "stopped at once";
    EXPECT_DOUBLE_EQ (rig.Position(), 2.0);
    const auto heard = rig.noteOns.size();
    // Fifty blocks are more than a beat, so a song that kept running would have reached another
    // note.
    rig.Blocks (50);
    EXPECT_EQ (rig.noteOns.size(), heard) << "nothing sounds after the stop";
    EXPECT_FALSE (rig.Set (DF_PAUSE, {}).GetBool());
    EXPECT_DOUBLE_EQ (rig.Position(), 2.0);

    EXPECT_TRUE (rig.Set (DF_RECORD_CLIPS_TO_TIMELINE, yes).GetBool());
    rig.Set (DF_STOP, yes);
    EXPECT_FALSE (rig.Set (DF_RECORD_CLIPS_TO_TIMELINE, {}).GetBool());
}

TEST (Transport, StopInTheClipViewWaitsForTheLaunchBoundaryAndASecondStopForOneBlock)
{
    // Between two blocks: the clip clock at 5 beats, the launch length a 4/4 bar.
    TransportRig rig;
    rig.Call (DT_SONG, DF_SHOW_CLIP_VIEW, {}, yes);
    double length = 0.0;
    auto stopAt = [&rig] {
        const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
        return rig.song->GetStopAtBeat();
    };
    {
        const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
        // Starting the song, setting the clock and reading the length happen under one lock, so no
        // block can move the clock away from 5.0 in between.
        rig.song->Play (false);
        rig.song->SetClipClock (5.0);
        length = rig.song->GetLaunchLength();
    }
    rig.Set (DF_STOP, yes);
    // With a launch length of 4 beats, 5.0 is one beat into its bar, so the stop waits three more
    // beats, until beat 8.
    EXPECT_DOUBLE_EQ (stopAt(), 5.0 + (length - std::fmod (5.0, length)));
    rig.Set (DF_STOP, yes);
    // No block has run since the first stop, so the clock is still at 5.0. The second stop
    // replaces the wait for the bar with a wait of one block.
    EXPECT_DOUBLE_EQ (stopAt(), 5.0 + blockBeats) << "a second stop while waiting: one block";
}

TEST (Transport, RecordWithPreRollCountsInOneBarOfWholeBlocks)
{
    TransportRig rig;
    rig.Call (DT_GLOBAL, DF_PRE_ROLL, {}, yes);
    EXPECT_TRUE (rig.Set (DF_RECORD, yes).GetBool());
    EXPECT_TRUE (rig.Set (DF_PLAY, {}).GetBool()) << "pre-rolling counts as playing";
    // Four beats are 88200 samples, or 172.3 blocks. The count-in is rounded up to 173 whole
    // blocks, so the first note comes at sample 88576 and not at 88200.
    const int countIn = (int) std::ceil (88200.0 / block);
    rig.Blocks (countIn + 60);
    ASSERT_FALSE (rig.noteOns.empty());
    EXPECT_EQ (rig.noteOns.front(), (juce::int64) countIn * block) << "the first beat after the count-in";

    // A stop during the count-in ends it: nothing plays afterwards.
    rig.Set (DF_STOP, yes);
    rig.Blocks (2);
    // Forgets the notes of the first run, so that the log can show whether the cancelled count-in
    // still started anything.
    rig.noteOns.clear();
    EXPECT_TRUE (rig.Set (DF_RECORD, yes).GetBool());
    rig.Blocks (10);
    EXPECT_TRUE (rig.Set (DF_STOP, yes).GetBool());
    EXPECT_FALSE (rig.Set (DF_PLAY, {}).GetBool()) << "neither playing nor counting in";
    // Runs past the point where the count-in would have ended, so a start that was merely delayed
    // would be noticed.
    rig.Blocks (countIn + 20);
    EXPECT_TRUE (rig.noteOns.empty());
    // Pre-roll was switched on through DT_GLOBAL and not on the song, so it is switched off again
    // by hand.
    rig.Call (DT_GLOBAL, DF_PRE_ROLL, {}, no);
}

TEST (Transport, UndoAfterATakeOfPlayedInMidiGivesBackTheTimelinePatterns)
{
    TransportRig rig;
    {
        const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
        // Recording needs the armed track. With overdub off the take cuts into the pattern below
        // it, which gives the undo something to restore.
        rig.track->SetArmRecord (true);
        rig.song->SetOverdub (false);
    }
    // Lists each timeline pattern with its address, span and note count. The address makes the
    // comparison strict: an equal copy in place of the original pattern would not match.
    const auto patternsOf = [&rig] {
        juce::StringArray out;
        const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
        for (int i = 0; i < rig.track->GetCount(); ++i)
            if (auto* p = rig.track->GetTimelinePattern (i))
                out.add (juce::String::toHexString ((juce::pointer_sized_int) p) + " " + juce::String (p->GetStartBeat()) + ".."
                         + juce::String (p->GetEndBeat()) + " notes " + juce::String (p->GetNotes()->GetNoteCount()));
        return out.joinIntoString (" | ");
    };
    const auto before = patternsOf();
    const auto setBefore = rig.harness.DescribeSet();

    // Plays a message in as if it came from a MIDI input. The event is a local handed over by
    // pointer, so it is valid just for the duration of the call.
    const auto play = [&rig] (const juce::MidiMessage& m) {
        MidiEvent event;
        event.SetMessageCopy (m);
        rig.Call (DT_TRACK, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&event), {});
    };
    EXPECT_TRUE (rig.Set (DF_RECORD, yes).GetBool());
    EXPECT_TRUE (rig.Set (DF_PLAY, yes).GetBool());
    rig.Blocks (30);
    // Pitch 72 does not occur in the pattern, so the count below can only find the played note.
    play (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100));
    rig.Blocks (20);
    play (juce::MidiMessage::noteOff (1, 72));
    rig.Blocks (20);
    // A second record call with true ends the take; the call works as a toggle.
    EXPECT_FALSE (rig.Set (DF_RECORD, yes).GetBool());
    rig.Set (DF_STOP, yes);
    // The stop takes effect with a block, so the patterns are compared after two more have run.
    rig.Blocks (2);
    ASSERT_NE (patternsOf(), before) << "the take cut into the pattern under it";
    {
        const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
        int played = 0;
        for (int i = 0; i < rig.track->GetCount(); ++i)
            if (auto* p = rig.track->GetTimelinePattern (i))
                played += p->GetNoteCountAtPitch (72);
        // Exactly one rules out both a lost note and a take that was added twice.
        EXPECT_EQ (played, 1) << "the take holds the note played in";
    }

    rig.harness.RunOnMessageThread ([] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true), {}); });
    EXPECT_EQ (patternsOf(), before) << "the same pattern objects, spans and notes";
    EXPECT_EQ (rig.harness.DescribeSet(), setBefore);
}

TEST (Transport, ThePlayStartMarkerWhilePlayingJumpsAtTheNextFourBeatLineOrTheFoldedWrap)
{
    for (const bool looped : { false, true })
    {
        SCOPED_TRACE (looped ? "loop 4..8" : "no loop");
        TransportRig rig;
        if (looped)
        {
            const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
            rig.song->SetLoop (true, 4.0, 8.0);
        }
        rig.Set (DF_PLAY, yes);
        // 5.3 beats are 228.3 blocks, so 229 blocks are run and the position is about 5.317 when
        // the marker is moved.
        const int toReach = (int) std::ceil (5.3 / blockBeats);
        rig.Blocks (toReach);
        EXPECT_DOUBLE_EQ (rig.Set (DF_PLAY_START_MARKER, ServerValue::FromDouble (2.0)).GetDouble(), 2.0)
            << "the marker moves at once";
        // The paste marker has followed the play start marker, although nothing was sent to it.
        EXPECT_DOUBLE_EQ (rig.Call (DT_SONG, DF_PASTE_MARKER, {}, {}).GetDouble(), 2.0);
        rig.Blocks (300);

        // Half a second ahead of 5.3 is 6.3, rounded 6: the jump waits for beat 8, where the
        // loop (4..8) would wrap to its start, which the fold makes the jump point.
        std::vector<juce::int64> expected;
        addNotes (expected, 0.0, 8.0, 0);
        // The jump happens at sample 176400. The 529 blocks cover about 12.28 beats, which leaves
        // 4.28 after the jump, so beats 2 to 6 are expected from there.
        addNotes (expected, 2.0, 2.0 + (toReach + 300) * blockBeats - 8.0, (juce::int64) (8 * samplesPerBeat));
        if (looped)
        {
            // After the jump the position (2) lies before the loop, which takes it back at 8.
            expected.clear();
            addNotes (expected, 0.0, 8.0, 0);
            addNotes (expected, 2.0, 8.0, (juce::int64) (8 * samplesPerBeat));
            const auto wrap = (juce::int64) (14 * samplesPerBeat);
            for (juce::int64 at = wrap; at < rig.sample; at += (juce::int64) (4 * samplesPerBeat))
                addNotes (expected, 4.0, 8.0, at);
            // The list is filled up to the end of the loop, which can lie beyond the run. The 529
            // blocks end at sample 270848, so the note due at 286650 has to be dropped.
            while (! expected.empty() && expected.back() >= rig.sample)
                expected.pop_back();
        }
        EXPECT_EQ (rig.noteOns, expected);
    }
}

TEST (Transport, WithoutARunningDeviceTheStartsOnlyAskForTheAudioSettings)
{
    TransportRig rig (false);
    // Drops what building the rig has sent, so that each call below can be matched against an
    // exact list.
    rig.harness.TakeNotifications();
    for (const int function : { DF_PLAY, DF_RECORD, DF_RECORD_CLIPS_TO_TIMELINE })
    {
        SCOPED_TRACE (function);
        rig.Set (function, yes);
        EXPECT_EQ (rig.harness.TakeNotifications().joinIntoString (" | "), "DT_GLOBAL DF_SHOW_OPTIONS_DIALOG - - -");
        const ServerLock::ScopedLockType sl (rig.harness.GetServer().GetServerLock());
        // Refusing the start must leave no trace: no playing, count-in, recording or clip
        // recording may be left switched on.
        EXPECT_FALSE (rig.song->IsPlaying() || rig.song->IsPreRollRunning() || rig.song->IsRecording()
                      || rig.song->IsRecordClipsToTimeline());
    }
}

TEST (Transport, TheProgramsSuspendAndQuitCallsStopAPlayingSongAtTheNextBlock)
{
    TransportRig rig;
    rig.Set (DF_PLAY, yes);
    rig.Blocks (20);

    // The recording pool asks from a thread of its own, through the engine's entry.
    double poolSees = -1.0;
    // With false as its third argument the call asks without changing anything. The answer is a
    // plain number: 1.0 while the song plays and 0.0 once it has stopped.
    std::thread pool ([&] { poolSees = rig.harness.GetServer().CallServer (DT_SONG, DF_PLAY, false, 0); });
    // Joining first guarantees that the answer has been written before it is read.
    pool.join();
    EXPECT_EQ (poolSees, 1.0);

    // What HostApplication::suspended and RequestQuit call.
    rig.harness.RunOnMessageThread ([] {
        // The question comes first for a reason: a stop sent to a song that is already stopped
        // switches record-clips-to-timeline off.
        if (CallServerDirect (DT_SONG, DF_PLAY, {}, {}, {}).GetBool())
            CallServer (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true), {});
    });
    rig.Blocks (1);
    EXPECT_FALSE (rig.Set (DF_PLAY, {}).GetBool());
    EXPECT_EQ (rig.harness.GetServer().CallServer (DT_SONG, DF_PLAY, false, 0), 0.0);
}

/** A built-in instrument whose voice for note n is a steady level of (n + 1) / 4096 on every
    output channel while held, let go over a straight release of releaseSamples; it honours the
    sustain pedal and keeps the first channel of its last block. */
class HeldVoices : public InternalPlugin
{
public:
    static constexpr int releaseSamples = 200;
    // Levels are whole multiples of 1/4096, so sums of held notes are exact in float, and a
    // missing or extra note shifts the sum by a recognisable amount.
    static double Level (int note) { return (note + 1) / 4096.0; }

    HeldVoices() : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())) {}

    int GetPluginType() const override { return 4; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void PrepareInternal (double, int) override {}

    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        auto event = midi.cbegin();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Events due at a sample are handled before that sample is computed, so a note-off at
            // position 0 already makes sample 0 the first of the release. The buffer is sorted by
            // position, so one pass is enough.
            for (; event != midi.cend() && (*event).samplePosition <= i; ++event)
                Handle ((*event).data);
            float sum = 0.0f;
            for (int channel = 0; channel < 16; ++channel)
                for (int note = 0; note < 128; ++note)
                {
                    auto& v = voices[(size_t) channel][(size_t) note];
                    if (v.state == Voice::off)
                        continue;
                    float gain = 1.0f;
                    if (v.state == Voice::releasing)
                    {
                        // The gain is read before the count goes up: the first release sample has
                        // 200/200, the next 199/200, and the 200th has 1/200, after which the
                        // voice is off. Sample i of a release therefore has a gain of (200 - i) /
                        // 200.
                        gain = (float) (releaseSamples - v.released) / (float) releaseSamples;
                        if (++v.released >= releaseSamples)
                            v.state = Voice::off;
                    }
                    sum += gain * (float) Level (note);
                }
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, sum);
            // Keeps at most 512 samples; a longer block would have its tail left out.
            if (i < (int) lastBlock.size())
                lastBlock[(size_t) i] = sum;
        }
    }

    std::array<float, block> lastBlock {};

private:
    struct Voice
    {
        // A pedalled voice has had its note-off but still sounds at full level, because the
        // sustain pedal was down at that moment. It starts its release when the pedal goes up.
        enum State { off, held, pedalled, releasing } state = off;
        int released = 0;
    };

    void Handle (const juce::uint8* data)
    {
        const int status = data[0] & 0xf0;
        const auto channel = (size_t) (data[0] & 0x0f);
        auto& notes = voices[channel];
        if (status == 0xb0 && data[1] == 64)
        {
            // Controller 64 is the sustain pedal, down from value 64 upwards. Lifting it releases
            // the pedalled voices and leaves those whose notes are still held.
            pedal[channel] = data[2] >= 64;
            if (! pedal[channel])
                for (auto& v : notes)
                    if (v.state == Voice::pedalled)
                        v = { Voice::releasing, 0 };
            return;
        }
        // Apart from the pedal, controllers are ignored. An all-notes-off controller would
        // therefore not silence this instrument; it needs a real note-off for each held note.
        if (status != 0x80 && status != 0x90)
            return;
        auto& v = notes[(size_t) (data[1] & 0x7f)];
        // A note-on restarts the voice whatever its state. A note-off, or a note-on with velocity
        // 0, acts on a held voice and leaves a releasing one to finish undisturbed.
        if (status == 0x90 && data[2] > 0)
            v = { Voice::held, 0 };
        else if (v.state == Voice::held)
            v = { pedal[channel] ? Voice::pedalled : Voice::releasing, 0 };
    }

    std::array<std::array<Voice, 128>, 16> voices {};
    std::array<bool, 16> pedal {};
};

TEST (Transport, PanicLetsGoOfEveryHeldNoteOfEveryTrackInTheNextBlock)
{
    // Three instrument tracks hold twenty long notes each; a panic must release all sixty at the
    // first sample of the next block, not some of them blocks later.
    constexpr int numTracks = 3, notesPerTrack = 20, lowestNote = 30;
    ServerHarness harness;
    ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
    SongData::Ptr song;
    juce::ReferenceCountedArray<StreamProcessorData> slots;
    std::vector<HeldVoices*> instruments;
    std::vector<double> heldLevels;
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song = new SongData();
        song->ShowTimelineView();
        song->SetBpm (120.0);
        for (int t = 0; t < numTracks; ++t)
        {
            HeldVoices* instrument = nullptr;
            auto* track = addInstrumentTrack (*song, slots, instrument);
            instruments.push_back (instrument);

            PatternData::Ptr pattern (new PatternData (track->GetPatternKind()));
            pattern->MoveTo (0.0, true);
            pattern->SetEndBeat (64.0);
            track->AddPattern (pattern.get());
            double level = 0.0;
            for (int k = 0; k < notesPerTrack; ++k)
            {
                // Each track gets pitches of its own: 30 to 49, 50 to 69 and 70 to 89.
                const int note = lowestNote + t * notesPerTrack + k;
                pattern->AddNote (note, 0.0, 64.0);
                // Adds up what the instrument should put out while all its notes are held. For the
                // first track that is 31 + 32 + ... + 50 = 810, so 810 / 4096 or about 0.198.
                level += (note + 1) / 4096.0;
            }
            heldLevels.push_back (level);
        }
        harness.GetSet().InsertSong (song.get(), -1);
        harness.GetSet().SetCurrentSong (song.get());
        song->SetSelectedChild (0);
    }
    auto call = [&] (int target, int function, const ServerValue& a2) {
        ServerValue result;
        harness.RunOnMessageThread ([&] { result = CallServer (target, function, {}, a2, {}); });
        return result;
    };
    // Each instrument's last block against the levels the rule gives at each sample.
    auto expectBlock = [&] (const char* what, const std::function<double (double held, int sample)>& rule) {
        for (size_t t = 0; t < instruments.size(); ++t)
            for (int i = 0; i < block; ++i)
                ASSERT_NEAR (instruments[t]->lastBlock[(size_t) i], rule (heldLevels[t], i), 1e-5)
                    << what << ", track " << t << ", sample " << i;
    };
    const auto holding = [] (double held, int) { return held; };

    call (DT_SONG, DF_PLAY, yes);
    ASSERT_EQ (harness.RunBlocks (4), 4);
    expectBlock ("playing", holding);

    // A false a2 must do nothing: the voices keep their level and nothing reaches the MIDI output.
    call (DT_GLOBAL, DF_PANIC, no);
    harness.RunBlocks (1);
    expectBlock ("after a panic with a false a2", holding);
    EXPECT_TRUE (harness.GetMidiBackend().GetTimedBlocks().empty());

    EXPECT_TRUE (call (DT_GLOBAL, DF_PANIC, yes).IsEmpty());
    harness.RunBlocks (1);
    // The release must start at sample 0 on all tracks: half the level is left at sample 100 and
    // silence begins at sample 200. A note released any later would stand out from this line.
    expectBlock ("the block after the panic", [] (double held, int i) {
        return held * juce::jmax (0, HeldVoices::releaseSamples - i) / HeldVoices::releaseSamples;
    });
    // The song is still playing inside notes that last until beat 64, so this also proves that the
    // panic is not followed by a new start of the same notes.
    harness.RunBlocks (3);
    expectBlock ("later, while the pattern still holds its notes", [] (double, int) { return 0.0; });
    EXPECT_EQ (harness.GetMidiBackend().GetTimedBlocks().size(), 2064u) << "the panic silences the MIDI output too";

    // Declared last, so the lock is released before the song and the harness are destroyed.
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    song->Stop();
}

TEST (Transport, ALiveStreamRecordingAsksTheShellsPromptAfterTheCallAndEndsWhenItCloses)
{
    // Keeps the callback instead of opening a dialog, so the test decides when the prompt closes
    // and can run blocks while it is open.
    struct Prompt : LiveStreamSavePrompt
    {
        void OpenLiveStreamSavePrompt (ClosedCallback closed) override
        {
            ++opened;
            onClosed = std::move (closed);
        }
        int opened = 0;
        ClosedCallback onClosed;
    } prompt;

    // The recorder's thread writes the takes, as the program's start-up makes it.
    CreateAudioStreamRecorderThreadPool();
    TransportRig rig;
    auto* engine = rig.harness.GetServer().GetAudioEngine();
    // The prompt is a local passed by address, so it must be taken out again before the test ends,
    // which the call with null further down does.
    SetLiveStreamSavePrompt (&prompt);
    TempFolder folder;
    const auto target = folder / "Gig.wav";
    // The target exists beforehand with other content, so finding "RIFF" at its start later proves
    // that the take replaced it.
    target.replaceWithText ("the old file");

    struct Case
    {
        const char* name;
        juce::String savePath;
    };
    const Case cases[] = { { "declined: the take stays where it was recorded", {} },
                           { "saved over an existing file", target.getFullPathName() } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prompt.opened = 0;
        rig.harness.TakeNotifications();
        EXPECT_TRUE (rig.Call (DT_GLOBAL, DF_RECORD, {}, yes).GetBool()) << "a recording starts";
        rig.Blocks (4);
        // While a recording runs, the same call opens the prompt and does not stop it, so the
        // answer remains true.
        EXPECT_TRUE (rig.Call (DT_GLOBAL, DF_RECORD, {}, yes).GetBool()) << "still running while the prompt is open";
        EXPECT_EQ (prompt.opened, 1);
        // The notification is held back until the prompt closes, because the recording has not
        // ended yet.
        EXPECT_FALSE (rig.harness.TakeNotifications().contains ("DT_GLOBAL DF_RECORD - - -"));
        rig.Blocks (4);
        // The path is read before the prompt closes, so the test can check afterwards whether the
        // take is still there or has moved.
        const auto take = engine->GetLiveStreamFile();

        bool placed = false;
        rig.harness.RunOnMessageThread ([&] { placed = prompt.onClosed (c.savePath); });
        // Declining counts as success too: the take is where it should be.
        EXPECT_TRUE (placed);
        EXPECT_TRUE (rig.harness.TakeNotifications().contains ("DT_GLOBAL DF_RECORD - - -"));
        EXPECT_FALSE (engine->IsLiveStreamRecording());
        // Another thread finishes the file after the recording ends, so reading the header without
        // this wait could come too early.
        ASSERT_TRUE (WaitUntil ([&] { return engine->IsLiveStreamFileWritten(); }));
        const auto kept = c.savePath.isEmpty() ? take : target;
        EXPECT_EQ (kept.existsAsFile() ? kept.loadFileAsString().substring (0, 4) : juce::String(), "RIFF");
        EXPECT_EQ (take.existsAsFile(), c.savePath.isEmpty()) << "a saved take moves";
    }

    // A place the take cannot go: it stays, and the answer says so.
    rig.Call (DT_GLOBAL, DF_RECORD, {}, yes);
    rig.Blocks (4);
    rig.Call (DT_GLOBAL, DF_RECORD, {}, yes);
    const auto take = engine->GetLiveStreamFile();
    // A path below a plain file can never be created, which makes the failure certain.
    const auto blocked = folder / "plain file";
    blocked.replaceWithText ("not a folder");
    // Starts as true, so the false expected below has to come from the callback.
    bool placed = true;
    rig.harness.RunOnMessageThread ([&] { placed = prompt.onClosed (blocked.getChildFile ("Gig.wav").getFullPathName()); });
    EXPECT_FALSE (placed);
    EXPECT_TRUE (take.existsAsFile());

    // Without a prompt the recording just stops.
    SetLiveStreamSavePrompt (nullptr);
    rig.Call (DT_GLOBAL, DF_RECORD, {}, yes);
    // With no prompt to wait for, the second call ends the recording at once and already answers
    // false.
    EXPECT_FALSE (rig.Call (DT_GLOBAL, DF_RECORD, {}, yes).GetBool());
    EXPECT_FALSE (engine->IsLiveStreamRecording());
    // The file must be finished before the thread pool that writes it is deleted.
    EXPECT_TRUE (WaitUntil ([&] { return engine->IsLiveStreamFileWritten(); }));
    DeleteAudioStreamRecorderThreadPool();
}

TEST (Transport, TheBlocksAfterEachKindOfCallAllocateNothing)
{
    TransportRig rig;
    struct Step
    {
        const char* name;
        int function;
        ServerValue a2;
    };
    // The order matters, as each step starts from the state the one before it left: the pause
    // needs a playing song, the resume a paused one, and "play again" gives the panic something to
    // silence.
    const Step steps[] = {
        { "play", DF_PLAY, yes },
        { "jump", DF_PLAY_START_MARKER, ServerValue::FromDouble (1.0) },
        { "loop", DF_LOOP, yes },
        { "pause", DF_PAUSE, yes },
        { "resume", DF_PLAY, yes },
        { "stop", DF_STOP, yes },
        { "play again", DF_PLAY, yes },
        { "panic", DF_PANIC, yes },
        { "octave down", DF_TRANSPOSE_OCTAVE_DOWN, yes },
        { "semitone up", DF_TRANSPOSE_SEMITONE_UP, yes },
    };
    // One full start and stop comes first, so that allocations made on first use are over before
    // counting begins.
    rig.Set (DF_PLAY, yes);
    rig.Blocks (20);   // warm
    rig.Set (DF_STOP, yes);
    rig.Blocks (4);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        // The steps go to different targets: the panic to DT_GLOBAL, the transpositions to
        // DT_PATTERN with a1 set to 0, and the rest to the song.
        if (step.function == DF_PANIC)
            rig.Call (DT_GLOBAL, step.function, {}, step.a2);
        else if (step.function == DF_TRANSPOSE_OCTAVE_DOWN || step.function == DF_TRANSPOSE_SEMITONE_UP)
            rig.Call (DT_PATTERN, step.function, ServerValue::FromInt (0), step.a2);
        else
            rig.Set (step.function, step.a2);
        int total = 0;
        {
            // Counting covers the blocks and not the call before them, which may allocate. The
            // harness is used directly because rig.Blocks appends to vectors, and those
            // allocations would be counted as well.
            const ScopedAllocationCounter counting;
            rig.harness.RunBlocks (8);
            total = counting.GetTotal();
        }
        EXPECT_EQ (total, 0);
    }
}
