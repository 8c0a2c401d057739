// Recording into a pattern the way a track's block step does it: MIDI events at song beats,
// held notes extended block by block, audio blocks appended from particle chains.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioMemoryPlayer.h"
#include "engine/Particles.h"
#include "model/RackData.h"
#include "model/TrackData.h"
#include "tests/common/AllocationCounter.h"
#include "tests/model/ModelTestHelpers.h"

namespace
{
/** Quantise-on-record is on by default; each test says what it wants. */
struct QuantizeOnRecord
{
    // The old values are read in the initialisers, before the body overwrites them. Tests declare
    // this ahead of their rig, so the rig is destroyed while the settings still hold.
    explicit QuantizeOnRecord (bool on)
        : oldOn (GetOptions().quantize_on_record.load()), oldGrid (GetOptions().quantize_on_record_grid_size.load())
    {
        GetOptions().quantize_on_record = on;
        // The grid is set even when quantising is off, so results don't depend on whatever the
        // options held before. It is in beats: with 0.25, a start at 1.1 is 4.4 steps and snaps to
        // step 4, beat 1.0.
        GetOptions().quantize_on_record_grid_size = 0.25;
    }
    ~QuantizeOnRecord()
    {
        GetOptions().quantize_on_record = oldOn;
        GetOptions().quantize_on_record_grid_size = oldGrid;
    }
    bool oldOn;
    double oldGrid;
};

// A track, its output rack and one attached pattern of the given type. The pattern's tempo of 120
// must agree with the 120.0 written into the block length in Run.
struct RecordRig
{
    explicit RecordRig (int type)
    {
        rack = new RackData (type == PatternData::audioPattern ? RackData::audioRack : RackData::instrumentRack);
        track = new TrackData (type == PatternData::audioPattern ? 2 : (type == PatternData::drumPattern ? 97 : 1));
        track->SetOutputRack (rack.get());
        pattern = new PatternData (type);
        pattern->SetTempo (120.0);
        track->AddPattern (pattern.get());
    }

    ~RecordRig()
    {
        // Particles still waiting at the rack's input are handed back while the rack is alive; the
        // members are only released after this body.
        ReleaseParticle (rack->GetIOBox().TakeMidiInput (0));
        track->PrepareForDeletion();
    }

    /** A looping pattern from song beat 0 whose content loops at 4..8 from 4. */
    void LoopAt4To8()
    {
        pattern->SetViewportUpperBound (64.0);
        // The end lies far past the last beat that the tests using this run to (24), so the
        // pattern doesn't stop in the middle of a recording.
        pattern->SetEndBeat (100.0);
        pattern->SetLoop (true);
        pattern->SetLoopEnd (8.0);
        pattern->SetLoopStart (4.0);
    }

    /** Plays and extends held notes over song beats [from, to) in 512-sample blocks. */
    void Run (double from, double to)
    {
        const double blockBeats = 512 * 120.0 / (60.0 * GetEngineSampleRate());
        // Blocks are counted from the start beat and the last one may run past the end. At 44100
        // Hz a block is about 0.0232 beat, so 0 to 1 takes 44 blocks and reaches about 1.022; a
        // following call starting at 1.0 overlaps that slightly.
        for (double position = from; position < to; position += blockBeats)
        {
            pattern->ExtendHeldNotes (position);
            pattern->ProcessBlock (track.get(), position, blockBeats, 0.0);
            // These tests look at the recorded notes, not the played ones, so the output is
            // dropped after each block instead of piling up at the input.
            ReleaseParticle (rack->GetIOBox().TakeMidiInput (0));
        }
    }

    TrackData::Ptr track;
    RackData::Ptr rack;
    PatternData::Ptr pattern;
};

juce::MidiMessage On (int pitch) { return juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 90); }
juce::MidiMessage Off (int pitch) { return juce::MidiMessage::noteOff (1, pitch); }
} // namespace

TEST (PatternRecording, NotesRecordedIntoALoop)
{
    const QuantizeOnRecord quantize (false);
    RecordRig rig (PatternData::midiPattern);
    rig.LoopAt4To8();
    rig.pattern->SetRecording (true, 0.0);
    ASSERT_TRUE (rig.pattern->IsRecording());

    // Song beat x plays content 4 + (x mod 4).
    rig.Run (0.0, 1.0);
    rig.pattern->RecordMidiEvent (On (60), 1.0);      // content 5.0
    rig.Run (1.0, 1.5);
    rig.pattern->RecordMidiEvent (Off (60), 1.5);     // 5.5

    rig.Run (1.5, 3.8);
    // Pitch 62 starts 0.2 before the loop end and keeps its place; pitch 64 below starts only 0.05
    // before it and is moved to the loop start when it is finished.
    rig.pattern->RecordMidiEvent (On (62), 3.8);      // 7.8: more than 0.125 before the end
    rig.pattern->RecordMidiEvent (On (64), 3.95);     // 7.95: within 0.125 of the end
    rig.pattern->RecordMidiEvent (On (64), 3.97);     // the key is still down: ignored
    EXPECT_EQ (rig.pattern->GetNumHeldNotes(), 2);
    EXPECT_EQ (rig.pattern->GetNoteCountAtPitch (64), 0) << "held notes are not in the arrays yet";

    rig.Run (3.8, 4.2);
    // The releases arrive out of time order on purpose of nothing but pitch: each note takes its
    // length from the beat given with its own note-off.
    rig.pattern->RecordMidiEvent (Off (64), 4.2);     // released at 4.2, after the wrap
    rig.pattern->RecordMidiEvent (Off (62), 4.1);
    EXPECT_EQ (rig.pattern->GetNumHeldNotes(), 0);

    // The size is asserted first because the next line indexes the result.
    ASSERT_EQ (ModelTest::RowSpans (*rig.pattern->GetNotes(), 60).size(), 1u);
    const auto n60 = ModelTest::RowSpans (*rig.pattern->GetNotes(), 60)[0];
    EXPECT_NEAR (n60.first, 5.0, 1e-12);
    // A recorded note ends a millionth of a beat before its release.
    EXPECT_NEAR (n60.second, 5.5 - 0.000001, 1e-12);

    // Held across the seam from 7.95 to 8.2: a quarter beat, moved to the loop start.
    ASSERT_EQ (ModelTest::RowSpans (*rig.pattern->GetNotes(), 64).size(), 1u);
    const auto n64 = ModelTest::RowSpans (*rig.pattern->GetNotes(), 64)[0];
    EXPECT_NEAR (n64.first, 4.0, 1e-9);
    EXPECT_NEAR (n64.second - n64.first, 0.25 - 0.000001, 1e-9);
    EXPECT_EQ (rig.pattern->GetNoteAtPitch (64, 0)->GetVelocity(), 90);

    // Started earlier: it stays where it was played and lasts past the seam.
    ASSERT_EQ (ModelTest::RowSpans (*rig.pattern->GetNotes(), 62).size(), 1u);
    const auto n62 = ModelTest::RowSpans (*rig.pattern->GetNotes(), 62)[0];
    EXPECT_NEAR (n62.first, 7.8, 1e-9);
    // The end is not folded back into the loop: 3.8 to 4.1 is 0.3 beat, so 7.8 becomes 8.1
    // although the loop ends at 8.
    EXPECT_NEAR (n62.second, 8.1 - 0.000001, 1e-9);

    rig.pattern->SetRecording (false, 4.3);
    EXPECT_FALSE (rig.pattern->IsRecording());
}

// The time a key is held has no effect on a drum hit: pitch 36 is down for two beats and pitch 38
// for a hundredth, yet both get the same length.
TEST (PatternRecording, DrumHitsGetAQuarterBeatLessAMillionth)
{
    const QuantizeOnRecord quantize (false);
    RecordRig rig (PatternData::drumPattern);
    rig.pattern->SetRecording (true, 0.0);
    rig.Run (0.0, 1.0);
    rig.pattern->RecordMidiEvent (On (36), 1.0);
    rig.Run (1.0, 3.0);
    rig.pattern->RecordMidiEvent (Off (36), 3.0);
    rig.pattern->RecordMidiEvent (On (38), 3.0);
    rig.pattern->RecordMidiEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 0), 3.01); // velocity 0 releases

    for (const int pitch : { 36, 38 })
    {
        ASSERT_EQ (rig.pattern->GetNoteCountAtPitch (pitch), 1) << pitch;
        EXPECT_NEAR (rig.pattern->GetNoteAtPitch (pitch, 0)->GetLength(), 0.249999, 1e-12) << pitch;
    }
}

TEST (PatternRecording, QuantiseOnRecordSnapsTheStart)
{
    const QuantizeOnRecord quantize (true);
    RecordRig rig (PatternData::midiPattern);
    rig.pattern->SetRecording (true, 0.0);
    rig.pattern->RecordMidiEvent (On (60), 1.1);
    rig.Run (1.1, 1.6);
    rig.pattern->RecordMidiEvent (Off (60), 1.6);

    ASSERT_EQ (rig.pattern->GetNoteCountAtPitch (60), 1);
    const auto* note = rig.pattern->GetNoteAtPitch (60, 0);
    EXPECT_NEAR (note->GetStart(), 1.0, 1e-12);
    // Only the start snaps. The held time of 1.1 to 1.6 is kept, so the note ends near 1.5 and not
    // at the release beat.
    EXPECT_NEAR (note->GetLength(), 0.5 - 0.000001, 1e-9);
}

TEST (PatternRecording, OnlyWhileRecordingAndCancelledKeysLeaveNothing)
{
    const QuantizeOnRecord quantize (false);
    RecordRig rig (PatternData::midiPattern);
    rig.pattern->RecordMidiEvent (On (60), 1.0);
    EXPECT_EQ (rig.pattern->GetNumHeldNotes(), 0) << "not recording";

    rig.pattern->SetRecording (true, 0.0);
    rig.pattern->RecordMidiEvent (On (61), 1.0);
    // Cancelling discards the held note without storing it, unlike a note-off or leaving
    // recording.
    rig.pattern->CancelHeldNote (61);
    EXPECT_EQ (rig.pattern->GetNumHeldNotes(), 0);
    EXPECT_EQ (rig.pattern->GetNoteCountAtPitch (61), 0);

    // Leaving recording finishes what is still held at that beat.
    rig.pattern->RecordMidiEvent (On (62), 2.0);
    rig.Run (2.0, 2.5);
    // No note-off is sent for pitch 62; switching recording off at 2.5 supplies its end.
    rig.pattern->SetRecording (false, 2.5);
    ASSERT_EQ (rig.pattern->GetNoteCountAtPitch (62), 1);
    EXPECT_NEAR (rig.pattern->GetNoteAtPitch (62, 0)->GetEnd(), 2.5 - 0.000001, 1e-9);
    EXPECT_FALSE (rig.pattern->GetNoteAtPitch (62, 0)->IsSounding()) << "the flags are cleared";
}

TEST (PatternRecording, HeldNotesExtendWithoutAllocating)
{
    const QuantizeOnRecord quantize (false);
    RecordRig rig (PatternData::midiPattern);
    rig.LoopAt4To8();
    // A stored note inside the loop makes playback send events as well, so the count covers
    // playing and extending together.
    rig.pattern->AddNote (67, 4.5, 5.0);
    rig.pattern->SetRecording (true, 0.0);
    rig.pattern->RecordMidiEvent (On (60), 0.1);
    rig.pattern->RecordMidiEvent (On (64), 0.2);
    // Two turns of the four-beat loop run uncounted, so that first-time allocations are over
    // before the counter starts. Both keys stay down through the four turns counted after it.
    rig.Run (0.0, 8.0);

    ScopedAllocationCounter counter;
    rig.Run (8.0, 24.0);
    EXPECT_EQ (counter.GetTotal(), 0);
    EXPECT_EQ (rig.pattern->GetNumHeldNotes(), 2);
}

TEST (PatternRecording, AudioBlocksGoIntoAMemoryPlayerLessTheLatency)
{
    auto& options = GetOptions();
    const int oldLatency = options.audio_recording_latency_samples.load();
    options.audio_recording_latency_samples = 100;

    GetAudioParticlePool().Rebuild();
    {
        RecordRig rig (PatternData::audioPattern);
        rig.pattern->SetLoop (false);
        rig.pattern->SetRecording (true, 0.0);

        // This particle is acquired only to learn how many samples one can hold, which caps the
        // block size at 256 or less.
        auto* probe = AcquireAudioParticleWithSamples (nullptr, 0);
        ASSERT_NE (probe, nullptr);
        const int blockSize = juce::jmin (256, probe->GetNumSamples());
        ReleaseParticle (probe);
        const int blocks = 8;
        std::vector<float> left, right;
        for (int i = 0; i < blockSize * blocks; ++i)
        {
            // Each frame has its own value and the right channel is the negated left, so a shift
            // by one frame or a swap of channels would show up.
            left.push_back ((float) i / 10000.0f);
            right.push_back (-(float) i / 10000.0f);
        }

        int allocatingBlocks = 0;
        for (int b = 0; b < blocks; ++b)
        {
            auto* l = AcquireAudioParticleWithSamples (left.data() + b * blockSize, blockSize);
            auto* r = AcquireAudioParticleWithSamples (right.data() + b * blockSize, blockSize);
            ASSERT_NE (l, nullptr);
            ASSERT_NE (r, nullptr);
            {
                // The counter's scope holds the recording call alone, which keeps acquiring and
                // releasing the particles out of the count.
                ScopedAllocationCounter counter;
                rig.pattern->RecordAudio (l, r, blockSize, true);
                allocatingBlocks += b > 0 && counter.GetTotal() > 0 ? 1 : 0;
            }
            // The caller still owns both particles after recording and has to release them.
            ReleaseParticle (l);
            ReleaseParticle (r);
        }
        EXPECT_EQ (allocatingBlocks, 0) << "only the first block makes the players";

        auto* player = rig.pattern->GetAudioPlayer();
        ASSERT_NE (player, nullptr);
        EXPECT_EQ (player->GetKind(), BaseAudioPlayer::memoryPlayer);
        // The first 100 frames are dropped as latency: eight blocks of 256 give 2048 - 100 = 1948.
        EXPECT_EQ (player->GetRecordedFrames(), blockSize * blocks - 100);

        const auto recorded = player->GetSourceBuffer();
        ASSERT_NE (recorded, nullptr);
        // The bound keeps i + 100 inside the input. A step of 37 lands on varying offsets within
        // the blocks, so joins between blocks are not skipped systematically.
        for (int i = 0; i < blockSize * blocks - 100; i += 37)
        {
            EXPECT_EQ (recorded->getSample (0, i), left[(size_t) (i + 100)]) << i;
            EXPECT_EQ (recorded->getSample (1, i), right[(size_t) (i + 100)]) << i;
        }
    }
    // The latency goes back only after the rig's scope has closed, so the pattern records and is
    // destroyed under one setting.
    options.audio_recording_latency_samples = oldLatency;
}
