// Takes the song starts from the clip grid's tap buttons, and takes that the undo snapshots'
// clearing of the timeline and the clip grid ends, through the real server's undo.

#include "server/DataTypes.h"
#include "server/UndoHistory.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

// Starts, lengthens and ends recordings through SongData and checks what the song, track and clip
// report about them. The first three tests call TapRecordLength and RecordClip directly on a song
// of their own, with a ServerHarness alive to collect notifications. The fixture tests put the
// song into the harness, set an undo point, start a recording after it and send DF_UNDO through
// CallServer, so the recording has to end as a consequence of the restore. They start the
// recording under the server lock and release that lock before the undo.
TEST (SongClipTakes, ATapOnAnEmptySlotMakesTheClipOfTheTrackAndTapsItsTake)
{
    struct Case { int kind; int clipType; };
    for (auto c : { Case { 1, PatternData::midiPattern }, Case { 3, PatternData::audioPattern },
                    Case { 2, PatternData::drumPattern } })
    {
        ServerHarness harness;
        SongData::Ptr song (new SongData());
        auto* track = song->AddNewTrack (c.kind, {});
        // TapRecordLength is given no track, so the test first makes sure that index -1 resolves
        // to the track just added.
        ASSERT_EQ (song->GetTrack (-1), track);
        track->SetSelectedClipIndex (3, false);
        // Drops what the setup sent, so the notifications checked below come from the tap.
        harness.TakeNotifications();

        song->TapRecordLength (4);
        auto* clip = track->GetClipPattern (3);
        ASSERT_NE (clip, nullptr) << c.kind;
        EXPECT_EQ (clip->GetPatternType(), c.clipType) << c.kind;
        EXPECT_TRUE (clip->IsRecording()) << c.kind;
        EXPECT_EQ (track->GetRecordingClip(), clip) << c.kind;
        EXPECT_TRUE (song->IsClipRecording()) << c.kind;
        EXPECT_EQ (clip->GetTapRecordLength(), 4) << c.kind;
        EXPECT_DOUBLE_EQ (clip->GetEndBeat() - clip->GetStartBeat(), 4.0) << c.kind;
        EXPECT_DOUBLE_EQ (clip->GetLoopEndBeat(), 4.0) << c.kind;
        const auto sent = harness.TakeNotifications();
        EXPECT_TRUE (sent.contains ("DT_PATTERN DF_ADD - - -")) << c.kind;
        EXPECT_TRUE (sent.contains ("DT_SONG DF_TAP_BEAT_RECORD int:4 - -")) << c.kind;

        // A measure tap lengthens the same take.
        song->TapRecordLength (song->GetTimeSignatureNumerator());
        EXPECT_EQ (track->GetClipPattern (3), clip) << c.kind;
        // The first tap gave 4 beats and the time signature's numerator adds 4 more, so taps add
        // up instead of replacing each other.
        EXPECT_EQ (clip->GetTapRecordLength(), 8) << c.kind;
        EXPECT_EQ (track->CountClipPatterns(), 1) << c.kind;
    }
}

TEST (SongClipTakes, ATapMakesNoClipWhereNoneMayGo)
{
    ServerHarness harness;
    SongData::Ptr song (new SongData());
    auto* keys = song->AddNewTrack (1, {});
    auto* send = song->AddNewTrack (4, {});
    auto* master = song->GetTrack (song->GetCount() - 1);

    struct Case { TrackData* track; int slot; const char* what; };
    for (auto c : { Case { keys, -1, "no selected slot" }, Case { send, 0, "a send track" },
                    Case { master, 0, "the master track" } })
    {
        // Track and slot are both selected for each case, as a tap works on the selection. Slot -1
        // leaves the MIDI track without a target.
        song->SetSelectedChild (song->IndexOfChild (c.track));
        c.track->SetSelectedClipIndex (c.slot, false);
        song->TapRecordLength (4);
        EXPECT_EQ (c.track->CountClipPatterns(), 0) << c.what;
        EXPECT_FALSE (song->IsClipRecording()) << c.what;
    }
}

TEST (SongClipTakes, ANewTakeTapsFromNothing)
{
    ServerHarness harness;
    SongData::Ptr song (new SongData());
    auto* track = song->AddNewTrack (1, {});
    track->SetSelectedClipIndex (0, false);
    song->TapRecordLength (4);
    auto* clip = track->GetClipPattern (0);
    ASSERT_NE (clip, nullptr);
    // Ends the first take: the clip loses its recording flag but stays in slot 0 with its notes
    // and length to be recorded into again.
    track->SetRecordingClip (nullptr);
    ASSERT_FALSE (clip->IsRecording());

    // Recording into the clip again prepares it: the taps of the first take are gone.
    song->RecordClip (0, 0);
    ASSERT_TRUE (clip->IsRecording());
    EXPECT_EQ (clip->GetTapRecordLength(), 0);
    song->TapRecordLength (2);
    // Had the first take's 4 beats survived, this would be 6.
    EXPECT_EQ (clip->GetTapRecordLength(), 2);
}

namespace
{
class UndoWhileRecording : public ::testing::Test
{
protected:
    UndoWhileRecording()
    {
        song = harness.AddSong ("Song");
        track = harness.AddTrack (song, "Keys");
    }

    UndoHistory& History() const { return *harness.GetServer().GetUndoHistory(); }
    bool UndoOnce() { return CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true)).GetBool(); }

    ServerHarness harness;
    SongData* song = nullptr;
    TrackData* track = nullptr;
};
} // namespace

TEST_F (UndoWhileRecording, TheTimelineSnapshotEndsTheTakeItClears)
{
    auto* kept = harness.AddPattern (track, 8.0, 12.0);
    // A counted pointer, since the undo removes the take from the track and the checks still read
    // it afterwards.
    PatternData::Ptr take;
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // The snapshot precedes the recording, so it holds the kept pattern but not the take.
        History().SetUndoPoint (DT_PATTERN, DF_UNDO, {}, {});
        song->SetSelectedChild (0);
        song->SetRecording (true);
        take = track->GetRecordingPattern();
    }
    ASSERT_NE (take, nullptr) << "the selected track records a take at beat 0";
    ASSERT_TRUE (take->IsRecording());

    UndoOnce();
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    EXPECT_EQ (track->GetRecordingPattern(), nullptr);
    EXPECT_FALSE (take->IsRecording()) << "the take ended with the snapshot's clearing";
    ASSERT_EQ (track->GetCount(), 1);
    // Compares addresses: the undo puts the same pattern object back, not a copy.
    EXPECT_EQ (track->GetTimelinePattern (0), kept);
    EXPECT_TRUE (song->IsRecording()) << "the song itself records on";
}

TEST_F (UndoWhileRecording, TheClipGridSnapshotEndsTheRecordingClipItClears)
{
    ClipPatternData* clip = nullptr;
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->ShowClipView();
        History().SetUndoPoint (DT_CLIP_SCENE, DF_UNDO, {}, {});
        song->RecordClip (0, 1);
        clip = track->GetClipPattern (1);
    }
    ASSERT_NE (clip, nullptr);
    // Keeps the clip alive once the undo has taken it out of the grid, so its recording flag can
    // still be read.
    ClipPatternData::Ptr keep = clip;
    ASSERT_EQ (track->GetRecordingClip(), clip);
    // Discards the notifications of the recording's start, so the DF_RECORD found at the end
    // belongs to the undo.
    harness.TakeNotifications();

    UndoOnce();
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        EXPECT_EQ (track->GetRecordingClip(), nullptr);
        EXPECT_FALSE (clip->IsRecording());
        EXPECT_EQ (track->GetClipPattern (1), nullptr) << "the clip came after the snapshot";
        EXPECT_EQ (track->GetClipSlotCount(), 64);
    }
    EXPECT_TRUE (harness.TakeNotifications().contains ("DT_CLIP_PATTERN DF_RECORD - - -"));
}
