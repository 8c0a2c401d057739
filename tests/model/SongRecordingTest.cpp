// The song's recording commands (timeline takes, clip recording, the clip cell's record and play
// requests) and the controllers a take records as automation, driven block by block through the
// tracks' block steps at 48 kHz in 512-sample blocks at 120 bpm.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/Particles.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

namespace
{
// One beat is 24000 samples or 46.875 blocks, so the whole beats from 1 to 7 after a block start
// fall inside a block. Checks that depend on where a block starts therefore carry a tolerance or a
// worked block count.
constexpr double rate = 48000.0, bpm = 120.0;
constexpr int blockSize = 512;
constexpr double blockBeats = blockSize * bpm / (60.0 * rate);   // 0.021333... beats

/** An option of the global record, restored afterwards. */
template <typename T, typename V>
struct ScopedOption
{
    // The old value is read before the new one is written, because the members are initialised
    // ahead of the constructor's body.
    ScopedOption (std::atomic<T>& o, V value) : option (o), old (o.load()) { option = (T) value; }
    // Runs on leaving the scope, also when an ASSERT returns early. Two of these on one option
    // unwind in reverse: in the first test the pre-roll goes back to false, then to what it was
    // before the test.
    ~ScopedOption() { option = old; }
    std::atomic<T>& option;
    T old;
};

// Each test gets a harness and a song of its own. The harness is declared first, so it exists
// before SetUp makes the song and is destroyed after the song's reference.
class SongRecording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Rate and block size are engine-wide and are set ahead of the pool's rebuild and the
        // song, so both are made under the figures the constants above assume.
        SetEngineSampleRate (rate);
        SetEngineBlockSize (blockSize);
        GetAudioParticlePool().Rebuild();
        song = new SongData();
        song->SetBpm (bpm);
    }

    void TearDown() override
    {
        // The tracks are prepared while the song still holds them; the fixture drops its reference
        // to the song only afterwards.
        for (int i = 0; i < song->GetCount(); ++i)
            song->GetTrack (i)->PrepareForDeletion();
        song = nullptr;
    }

    // Only the exact audio kind gets an audio rack; a combination of bits, as in the drum case,
    // gets an instrument rack. The local references end with the call, so the returned pointer
    // lives on the song's hold of the track.
    TrackData* addTrack (int kind)
    {
        TrackData::Ptr track = new TrackData (kind);
        RackData::Ptr rack = new RackData (kind == TrackData::audioKind ? RackData::audioRack : RackData::instrumentRack);
        song->GetRackBank()->InsertRack (rack.get(), -1);
        track->SetOutputRack (rack.get());
        // The song got its tempo in SetUp, before this track existed, so the track is given the
        // same figure directly.
        track->SetTempo (bpm);
        song->AppendChild (track.get());
        return track.get();
    }

    /** One block of the track at the song's positions, with the messages as its MIDI input;
        what reached the rack goes back to the pools. */
    static void block (SongData& s, TrackData& track, std::initializer_list<juce::MidiMessage> input = {})
    {
        // The messages go in ahead of the block step, so they are the input of the block about to
        // run. The particle acquired here is released here too, once the track has been offered
        // it.
        for (const auto& m : input)
        {
            auto* particle = AcquireMidiParticleWithMessage (m);
            track.AcceptMidiInput (particle);
            ReleaseParticle (particle);
        }
        // Only the block's length is passed; the caller must have set the song's play or clip
        // position for this block beforehand.
        track.ProcessBlock (&s, blockBeats);
        track.GetOutputRack()->GetIOBox().ReleaseAllParticles();
    }

    /** Clip-clock blocks from one beat to another. */
    void clipBlocks (TrackData& track, double& clock, double to)
    {
        // The clock is the caller's and is left at the first block start at or past the target,
        // which has not been played yet. With the clip take below, a call up to 6.1 plays its last
        // block at about 6.099 and leaves the clock at 6.12.
        for (; clock < to; clock += blockBeats)
        {
            song->SetClipPlayPosition (clock);
            block (*song, track);
        }
    }

    ServerHarness harness;
    SongData::Ptr song;
};
} // namespace

// Four tracks tell the reasons for a take apart: armed, merely selected, neither, and armed audio.
// The same song then goes through a repeated command, the end of a take and the count-in.
TEST_F (SongRecording, TimelineRecordingStartsTakesOnArmedAndSelectedTracksOnly)
{
    const ScopedOption<bool, bool> noPreRoll (GetOptions().pre_roll, false);
    song->ShowTimelineView();
    auto* armed = addTrack (TrackData::instrumentKind);
    auto* selected = addTrack (TrackData::instrumentKind);
    auto* idle = addTrack (TrackData::instrumentKind);
    auto* audio = addTrack (TrackData::audioKind);
    armed->SetArmRecord (true);
    audio->SetArmRecord (true);
    // This track is not armed by hand. Being selected is what gets it a take, through an automatic
    // arming that must be gone again once recording ends.
    song->SetSelectedChild (song->IndexOfChildObject (selected));
    // The position at the moment of the record command becomes the start beat of the takes.
    song->SetPlayPosition (2.0);

    song->SetRecording (true);
    EXPECT_TRUE (song->IsRecording());
    EXPECT_TRUE (song->IsPlaying()) << "without the pre-roll option the song plays at once";
    for (auto* track : { armed, selected, audio })
    {
        auto* take = track->GetRecordingPattern();
        ASSERT_NE (take, nullptr) << song->IndexOfChildObject (track);
        EXPECT_DOUBLE_EQ (take->GetStartBeat(), 2.0);
        EXPECT_TRUE (take->IsRecording());
        EXPECT_TRUE (take->IsRecordActive());
    }
    EXPECT_TRUE (armed->GetRecordingPattern()->GetOverdub()) << "the song's overdub flag";
    EXPECT_FALSE (audio->GetRecordingPattern()->GetOverdub()) << "audio never overdubs";
    EXPECT_EQ (idle->GetRecordingPattern(), nullptr);
    EXPECT_EQ (idle->GetCount(), 0);

    // The counted reference keeps the take alive for the checks made after the track has let go of
    // it.
    PatternData::Ptr take = armed->GetRecordingPattern();
    song->SetRecording (true);
    EXPECT_EQ (armed->GetRecordingPattern(), take.get()) << "no change, no new take";

    // A note played over two blocks, then recording ends at the play position.
    song->SetPlayPosition (2.5);
    // The take starts at song beat 2, so a note at 2.5 is stored at 2.5 - 2.0 = 0.5 in the
    // pattern's own beats.
    block (*song, *armed, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    song->SetPlayPosition (3.0);
    block (*song, *armed, { juce::MidiMessage::noteOff (1, 60) });
    song->SetPlayPosition (3.25);
    song->SetRecording (false);
    EXPECT_FALSE (song->IsRecording());
    EXPECT_EQ (armed->GetRecordingPattern(), nullptr);
    EXPECT_FALSE (take->IsRecording());
    EXPECT_FALSE (selected->IsAutoArmed());
    ASSERT_EQ (take->GetNoteCountAtPitch (60), 1);
    EXPECT_NEAR (take->GetNoteAtPitch (60, 0)->GetStart(), 0.5, 1e-9) << "content beat of song beat 2.5";
    EXPECT_TRUE (song->IsPlaying()) << "ending a take does not stop the song";
    // The song is still playing after the take, and the count-in below has to begin from a stopped
    // song.
    song->Stop();

    // With the pre-roll option the take starts and the count-in runs first.
    const ScopedOption<bool, bool> preRoll (GetOptions().pre_roll, true);
    song->SetRecording (true);
    EXPECT_TRUE (song->IsPreRollRunning());
    EXPECT_FALSE (song->IsPlaying());
    EXPECT_NE (armed->GetRecordingPattern(), nullptr);
    // Stopped during the count-in, before the song itself has played: the take that was already
    // set up must go as well.
    song->Stop();
    EXPECT_FALSE (song->IsRecording()) << "a full stop ends recording";
    EXPECT_EQ (armed->GetRecordingPattern(), nullptr);
}

// The kind of the track decides the type of the clip made in the empty slot. The cases share one
// song, so each adds its track at a new index and ends with a full stop to leave the next one a
// song at rest.
TEST_F (SongRecording, RecordingAnEmptySlotMakesAnOpenEndedClipOfTheTracksKind)
{
    const ScopedOption<bool, bool> noPreRoll (GetOptions().pre_roll, false);
    song->ShowClipView();
    struct Case { int kind, clipType; };
    for (const auto c : { Case { TrackData::instrumentKind, PatternData::midiPattern },
                          Case { TrackData::instrumentKind | TrackData::drumKind | TrackData::drumSamplerKind, PatternData::drumPattern },
                          Case { TrackData::audioKind, PatternData::audioPattern } })
    {
        auto* track = addTrack (c.kind);
        const int index = song->IndexOfChildObject (track);
        // Put back for each case, since the expected start of 4 is worked out from clip clock 1.
        song->SetClipPlayPosition (1.0);
        song->RecordClip (index, 3);
        auto* clip = track->GetClipPattern (3);
        ASSERT_NE (clip, nullptr) << c.kind;
        EXPECT_EQ (clip->GetPatternType(), c.clipType);
        EXPECT_TRUE (clip->IsOpenEndedRecording());
        EXPECT_TRUE (clip->IsRecording());
        EXPECT_EQ (track->GetRecordingClip(), clip);
        EXPECT_EQ (song->GetSelectedChildIndex(), index) << "the cell asked becomes the selected one";
        EXPECT_EQ (track->GetSelectedClipIndex(), 3);
        EXPECT_TRUE (clip->IsLaunched());
        EXPECT_DOUBLE_EQ (clip->GetStartBeat(), 4.0) << "the next launch boundary after clip clock 1";
        // The song's flag is on here, so the instrument and drum clips both overdub and the audio
        // clip alone does not.
        EXPECT_EQ (clip->GetOverdub(), c.clipType != PatternData::audioPattern) << "audio 0, drums 1, else the song's flag";
        EXPECT_TRUE (song->IsClipRecording());
        EXPECT_TRUE (song->IsPlaying());
        song->Stop();
        EXPECT_FALSE (song->IsClipRecording());
        EXPECT_EQ (track->GetRecordingClip(), nullptr) << "a full stop ends clip recording";
    }

    // Nothing for a missing track, a negative slot or the master track's slot.
    song->RecordClip (-1, 0);
    song->RecordClip (99, 0);
    // Track 1 exists, so it is the negative slot alone that turns this request down.
    song->RecordClip (1, -1);
    // The master track is looked up by asking each track, so the check does not depend on where
    // the song keeps it.
    for (int t = 0; t < song->GetCount(); ++t)
        if (song->GetTrack (t)->IsMasterTrack())
        {
            song->RecordClip (t, 0);
            EXPECT_EQ (song->GetTrack (t)->GetClipPattern (0), nullptr);
        }
    EXPECT_FALSE (song->IsClipRecording());
}

// Follows one clip take from the command to its loop. Pressing record again only fixes the record
// end; the block steps that pass this end are what finish the take and set the loop.
TEST_F (SongRecording, AClipTakeEndsAtTheBarAfterRecordIsPressedAgainAndThenLoops)
{
    const ScopedOption<bool, bool> noPreRoll (GetOptions().pre_roll, false);
    const ScopedOption<bool, bool> quantize (GetOptions().quantize_on_record, true);
    // The grid must be wider than the block error: a note half a block off its beat is about 0.011
    // beats away and still snaps to that beat.
    const ScopedOption<double, double> grid (GetOptions().quantize_on_record_grid_size, 0.25);
    song->ShowClipView();
    auto* track = addTrack (TrackData::instrumentKind);
    track->SetInputFocus (true);   // the selected track hears the keyboard
    song->SetSelectedChild (song->IndexOfChildObject (track));
    // The record command names no track or slot, so the selected track and its selected slot
    // decide where the clip is made. Slot 0 is empty at this point.
    track->SetSelectedClipIndex (0, true);

    song->SetClipPlayPosition (1.0);
    song->RecordCommand (true);
    auto* clip = track->GetClipPattern (0);
    ASSERT_NE (clip, nullptr);
    ASSERT_DOUBLE_EQ (clip->GetStartBeat(), 4.0);

    // A note from clip clock 5 to 5.5 (each lands at its block's start, quantised to 0.25).
    double clock = 1.0;
    // The limit lies 187 blocks after beat 1, so rounding decides whether the clock stops there,
    // at about 4.989, or one block later, at about 5.011. Both snap to 5.0.
    clipBlocks (*track, clock, 5.0 - blockBeats / 2);
    song->SetClipPlayPosition (clock);
    block (*song, *track, { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90) });
    clock += blockBeats;
    // The first block start at or past 5.5 is 211 blocks after beat 1, at about 5.501, and the
    // note-off goes into that block.
    clipBlocks (*track, clock, 5.5);
    song->SetClipPlayPosition (clock);
    block (*song, *track, { juce::MidiMessage::noteOff (1, 64) });
    clock += blockBeats;
    // The clock has already moved on, so one block less is the start of the last block played. The
    // clip's end must lie past it.
    EXPECT_GT (clip->GetEndBeat(), clock - blockBeats) << "the open-ended clip grows with the take";

    // Record off at clock 6.1: the take ends on the next bar, 8, and is one bar long.
    clipBlocks (*track, clock, 6.1);
    // The last block played was at about 6.099, and the next multiple of four beats is 8. With the
    // start at 4 this gives a clip of 4 beats.
    song->RecordCommand (false);
    EXPECT_FALSE (song->IsClipRecording());
    EXPECT_TRUE (clip->HasRecordedLength());
    EXPECT_DOUBLE_EQ (clip->GetRecordEnd(), 8.0);
    EXPECT_FALSE (clip->IsOpenEndedRecording());
    EXPECT_TRUE (clip->IsRecording()) << "it records on until the record end";

    // Goes half a beat past the record end, so that the block step, not the command, has to finish
    // the take.
    clipBlocks (*track, clock, 8.5);
    EXPECT_FALSE (clip->IsRecording());
    EXPECT_EQ (track->GetRecordingClip(), nullptr);
    EXPECT_TRUE (clip->GetLoop());
    EXPECT_DOUBLE_EQ (clip->GetLoopStartBeat(), 0.0);
    EXPECT_DOUBLE_EQ (clip->GetLoopEndBeat(), 4.0);
    EXPECT_TRUE (clip->IsLaunched()) << "the recorded clip plays on";
    ASSERT_EQ (clip->GetNoteCountAtPitch (64), 1);
    EXPECT_NEAR (clip->GetNoteAtPitch (64, 0)->GetStart(), 1.0, 1e-9) << "clip clock 5 is content beat 1";
    // The release came at about 5.501, content beat 1.501, and the start may have been moved by up
    // to half a block. Two blocks, about 0.043 beats, cover both.
    EXPECT_NEAR (clip->GetNoteAtPitch (64, 0)->GetEnd(), 1.5, 2 * blockBeats);
    song->Stop();
}

// Sends the requests as properties of the clip, the way a cell does, and looks for the effect on
// the song and track. No block is run, so starts and ends are only scheduled and the clock is
// moved by hand.
TEST_F (SongRecording, TheClipCellsPlayAndRecordRequestsReachTheSong)
{
    const ScopedOption<bool, bool> noPreRoll (GetOptions().pre_roll, false);
    song->ShowClipView();
    auto* track = addTrack (TrackData::instrumentKind);
    auto* clip = track->AddClipPattern (1, 4.0, PatternData::midiPattern);
    song->SetSelectedChild (song->IndexOfChildObject (track));
    track->SetSelectedClipIndex (1, true);
    song->SetClipPlayPosition (5.0);

    // The launch waits for the next multiple of four beats: from clip clock 5 that is 8.
    clip->SetProperty (DF_PLAY, 1, ServerValue::FromBool (true));
    EXPECT_TRUE (song->IsPlaying());
    EXPECT_TRUE (clip->IsLaunched());
    EXPECT_TRUE (clip->IsStartQueued());
    EXPECT_DOUBLE_EQ (clip->GetStartBeat(), 8.0);
    // The same value sent again turns the clip off, so the property acts as a press of the button
    // and not as a state to set.
    clip->SetProperty (DF_PLAY, 1, ServerValue::FromBool (true));
    EXPECT_FALSE (clip->IsLaunched()) << "a clip waiting for its start stops at once";

    song->ToggleSelectedClip();
    EXPECT_TRUE (clip->IsLaunched());
    song->ToggleSelectedClip();
    EXPECT_FALSE (clip->IsLaunched());

    clip->SetProperty (DF_RECORD, 1, ServerValue::FromBool (true));
    EXPECT_TRUE (clip->IsRecording());
    EXPECT_EQ (track->GetRecordingClip(), clip);
    EXPECT_TRUE (song->IsClipRecording());
    EXPECT_FALSE (clip->IsOpenEndedRecording()) << "an existing clip keeps its length";
    song->SetClipPlayPosition (9.0);
    // A second record press at clock 9 sets the end at the next bar, 12. The take that was due to
    // start at 8 is thus 4 beats long, the clip's own length.
    clip->SetProperty (DF_RECORD, 1, ServerValue::FromBool (true));
    EXPECT_TRUE (clip->HasRecordedLength());
    EXPECT_DOUBLE_EQ (clip->GetRecordEnd(), 12.0);
    song->Stop();
}

// Both views write to the same automation set, but with different clocks for the points' x: the
// song's play position in the timeline, the clip clock in the clip view.
TEST_F (SongRecording, OtherControllersGoToTheOutputRacksAutomationInBothViews)
{
    auto* track = addTrack (TrackData::instrumentKind);
    track->SetArmRecord (true);
    const int index = song->IndexOfChildObject (track);
    song->SetSelectedChild (index);
    auto* set = track->GetOutputRack()->GetAutomationSet();
    const auto cc = [] (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); };

    // Timeline: at the play position; controller 7 on channel 2 is key 7 + 128.
    song->ShowTimelineView();
    song->SetPlayPosition (3.0);
    song->SetRecordingFlag (true);
    song->SetPlaying (true);
    // Four controllers arrive in one block and a single curve may come of them, the one for
    // controller 7.
    block (*song, *track, { cc (2, 7, 64), cc (1, 1, 100), cc (1, 11, 100), cc (1, 64, 127) });
    ASSERT_EQ (set->GetNumCurves(), 1) << "1, 11 and 64 are the pattern's own controllers";
    auto* curve = set->GetCurve (0);
    EXPECT_EQ (curve->GetTargetObject(), track);
    EXPECT_EQ (curve->GetTargetKind(), DT_TRACK);
    EXPECT_EQ (curve->GetFunction(), DF_MIDI_INPUT_MESSAGE);
    // The key is the number plus 128 for each channel above the first: channel 2, number 7 gives
    // 135, while channel 1, number 20 further down stays 20.
    EXPECT_EQ (curve->GetParameter(), 7 + 128);
    ASSERT_EQ (curve->GetNumRecordedPoints(), 1);
    EXPECT_DOUBLE_EQ (curve->GetRecordedPoint (0).x, 3.0);
    EXPECT_DOUBLE_EQ (curve->GetRecordedPoint (0).y, 64.0 / 127.0);

    // A track that may not record takes nothing.
    track->SetArmRecord (false);
    // The song goes on recording and the track stays selected; disarming it is the only change
    // that can keep the new value out.
    song->SetPlayPosition (5.0);
    block (*song, *track, { cc (2, 7, 10) });
    EXPECT_EQ (curve->GetNumRecordedPoints(), 1);
    song->Stop();

    // Clip view: at the clip clock, while the track records a clip.
    song->ShowClipView();
    track->SetInputFocus (true);
    track->AddClipPattern (0, 4.0, PatternData::midiPattern);
    song->SetClipPlayPosition (6.0);
    // The track is still disarmed from the step before, so it is the clip recording that lets the
    // next controller through.
    song->RecordClip (index, 0);
    song->SetClipPlayPosition (9.0);
    block (*song, *track, { cc (1, 20, 127) });
    ASSERT_EQ (set->GetNumCurves(), 2);
    auto* second = set->GetCurve (1);
    EXPECT_EQ (second->GetParameter(), 20);
    ASSERT_EQ (second->GetNumRecordedPoints(), 1);
    // The clip starts at 8, so a point in the clip's own beats would be at 1. The point keeps the
    // clip clock, 9.
    EXPECT_DOUBLE_EQ (second->GetRecordedPoint (0).x, 9.0);
    EXPECT_DOUBLE_EQ (second->GetRecordedPoint (0).y, 1.0);
    song->Stop();
}

// Plays two passes of a four-beat loop as the audio thread would. The wrap must close one take and
// open the next without a single allocation inside the block step.
TEST_F (SongRecording, ALoopPassStartsItsTakeInTheBlockStepWithoutAllocating)
{
    const ScopedOption<bool, bool> noPreRoll (GetOptions().pre_roll, false);
    song->ShowTimelineView();
    auto* track = addTrack (TrackData::instrumentKind);
    track->SetArmRecord (true);
    // With overdub off, the second pass becomes a separate pattern that replaces the first where
    // the two overlap.
    song->SetOverdub (false);
    song->SetLoop (true, 0.0, 4.0);
    // The list is brought up to date after the loop is set and before the first block step,
    // outside the counted part.
    track->UpdateJumpList();

    // The first take starts at beat 1, so the loop's wrap ends it, and the next pass is a take
    // of its own, begun in the block step from a pattern made on the message thread.
    song->SetPlayPosition (1.0);
    song->SetRecording (true);
    PatternData::Ptr first = track->GetRecordingPattern();
    ASSERT_NE (first, nullptr);

    double position = 1.0;
    int allocations = 0, counted = 0;
    // Ends after the wrap, just before a block that would cross beat 4 again, so one wrap is
    // played and a third take cannot begin. That makes 141 blocks before the wrap and 187 after
    // it.
    for (bool wrapped = false; ! (wrapped && position + blockBeats > 4.0);)
    {
        song->SetPlayPosition (position);
        {
            // The block thread's notifications take the real-time path, as the device's do.
            const ScopedAudioThreadMarker audioThread;
            // The counter covers the block step alone. Moving the position, giving particles back
            // and the test's own checks stay outside its scope.
            const ScopedAllocationCounter counter;
            track->ProcessBlock (song.get(), blockBeats);
            allocations += counter.GetTotal();
        }
        ++counted;
        track->GetOutputRack()->GetIOBox().ReleaseAllParticles();
        position += blockBeats;
        // Keeps the overshoot instead of restarting at 0: block 141 would start at 4.008, so the
        // second pass begins at 0.008.
        if (position >= 4.0)
        {
            position -= 4.0;
            wrapped = true;
        }
    }

    EXPECT_EQ (allocations, 0) << "over " << counted << " recording blocks with a wrap and a take's start";
    EXPECT_FALSE (first->IsRecording());
    EXPECT_DOUBLE_EQ (first->GetEndBeat(), 4.0) << "the first take ends at the loop end";
    EXPECT_GT (first->GetStartBeat(), 3.9) << "the new pass replaces the old one as it grows";
    auto* second = track->GetRecordingPattern();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first.get());
    EXPECT_NEAR (second->GetStartBeat(), 1.0 + 141 * blockBeats - 4.0, 1e-9) << "the block after the wrap";
    EXPECT_TRUE (second->IsRecordActive());
    EXPECT_GT (second->GetEndBeat(), 3.9);
    // The first take is cut down to its tail but stays on the track beside the second.
    EXPECT_EQ (track->GetCount(), 2);
    song->Stop();
}
