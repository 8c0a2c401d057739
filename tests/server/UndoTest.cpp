/*
 * Checks the undo history behind the server: which edits make a step, when edits merge into one,
 * and whether undo and redo bring back the same objects with their old values. The fixture builds
 * a song with two tracks and takes over the clock, so the 1500 ms merge window is stepped by hand.
 * Edits reach the history in two ways. CallServer runs a handler that takes the undo point and
 * makes the change, while tests that edit the model directly must call SetUndoPoint before they
 * touch anything, because the step keeps the state found at that moment.
 */
#include "instruments/DrumSampler.h"
#include "server/UndoHistory.h"
#include "tests/server/CaseRunner.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"

#include <cmath>

#include <gtest/gtest.h>

namespace
{
// Each test gets a new fixture, so history, clock value and handlers registered by one test do not
// reach the next. The tracks are addressed by position in the song: first is 0 and second is 1.
class Undo : public ::testing::Test
{
protected:
    Undo()
    {
        // The harness is a member and so already exists here; only what follows runs on the test
        // clock. The start value must equal the initial value of now, or the first Advance would
        // jump by the difference.
        UseTestClock (true);
        SetTestClockMs (10000);
        song = harness.AddSong ("Song");
        first = harness.AddTrack (song, "First");
        second = harness.AddTrack (song, "Second");
    }

    // Runs before the members are destroyed, so the harness shuts down on the real clock. Without
    // the reset the test clock would stay on for later tests in the same process.
    ~Undo() override { UseTestClock (false); }

    UndoHistory& History() const { return *harness.GetServer().GetUndoHistory(); }

    // Goes through the server, so the change also takes an undo point. SetMute on a track's rack
    // changes the same flag without one, which some tests use to alter state behind the history's
    // back.
    void Mute (int track, bool on) { CallServer (DT_TRACK, DF_MUTE, ServerValue::FromInt (track), ServerValue::FromBool (on)); }
    // The result tells whether a further undo is left after this one, not whether this one did
    // something: undoing the only step restores it and returns false. Check the model to see that
    // a step was undone.
    bool UndoOnce() { return CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true)).GetBool(); }
    bool RedoOnce() { return CallServer (DT_GLOBAL, DF_REDO, {}, ServerValue::FromBool (true)).GetBool(); }
    // Moves the clock forward only by what the test asks for. The addition is unsigned and wraps
    // at 2^32, which the merge window test relies on.
    void Advance (juce::uint32 ms) { now += ms; SetTestClockMs (now); }

    ServerHarness harness;
    SongData* song = nullptr;
    TrackData* first = nullptr;
    TrackData* second = nullptr;
    juce::uint32 now = 10000;
};

// These change a track's mute (its rack's flag) through the mixer-strip handler, a property
// with an undo point: they test how the kernel routes an undoable call into the history.
using UndoRouting = Undo;
}

// Eleven separate steps go into a history that keeps ten, so the oldest one must be dropped and
// can no longer be undone.
TEST_F (UndoRouting, TenStepsAreKept)
{
    // The gap of 1600 ms is longer than the merge window of 1500 ms; with a shorter one, changes
    // of the same mute would merge and the count of steps would be wrong.
    for (int i = 0; i < 11; ++i)
    {
        Advance (1600);
        Mute (0, i % 2 == 0); // true, false, true, ... ends true after eleven changes
    }
    ASSERT_TRUE (first->GetOutputRack()->GetMute());

    // After k undos, 11 - k changes remain, and an odd number of them leaves the track muted. For
    // k = 1 ten remain and the mute is off; for k = 10 only the first change remains and it is on.
    // UndoOnce turns false at k = 10, since that was the last kept step.
    for (int k = 1; k <= 10; ++k)
    {
        const bool canUndo = UndoOnce();
        EXPECT_EQ (canUndo, k < 10) << "undo " << k;
        EXPECT_EQ (first->GetOutputRack()->GetMute(), (11 - k) % 2 == 1) << "undo " << k << " went back one change";
    }

    EXPECT_FALSE (UndoOnce()) << "the eleventh undo does nothing";
    EXPECT_TRUE (first->GetOutputRack()->GetMute()) << "the first change fell out of the ring";
}

// Pins both edges of the window: 1499 ms merges and 1500 ms does not. The time counts from the
// action that opened the step, so a merged change does not extend it.
TEST_F (UndoRouting, ChangesOfOneTargetMergeWithinTheWindow)
{
    Mute (0, true);
    Advance (1499);
    Mute (0, false);
    // Only 1 ms after the previous change, but 1500 ms after the first. If merging restarted the
    // window, this change would merge too and the first undo below would return false.
    Advance (1);
    Mute (0, true); // 1500 ms after the first action: a new point
    EXPECT_TRUE (History().CanUndo());

    // The first undo takes back the third change and returns to off, the value set by the second.
    // The next one takes back the merged pair and returns to off, the value before the first, so
    // only the return values tell the two steps apart.
    EXPECT_TRUE (UndoOnce());
    EXPECT_FALSE (first->GetOutputRack()->GetMute());
    EXPECT_FALSE (UndoOnce()) << "the two merged changes are one step";
    EXPECT_FALSE (first->GetOutputRack()->GetMute());

    // The window is measured on a wrapping counter by the unsigned difference.
    CallServer (DT_GLOBAL, DF_CLEAR_UNDO_STACK);
    // 0xFFFFFC00 is 2^32 - 1024. Adding 1024 + 475 = 1499 wraps the counter to 475, and the
    // unsigned difference 475 - 0xFFFFFC00 is still 1499. A plain comparison of the two times
    // would see the clock run backwards.
    now = 0xFFFFFC00u; // 1024 ms before the wrap
    // Moves no time; it hands the newly assigned value of now to the test clock.
    Advance (0);
    Mute (1, true);
    Advance (1024 + 475);
    ASSERT_LT (now, 1000u);
    Mute (1, false);
    Advance (1);
    Mute (1, true);
    EXPECT_TRUE (UndoOnce());
    EXPECT_FALSE (UndoOnce()) << "1499 ms across the wrap merged, 1500 ms did not";
    EXPECT_FALSE (second->GetOutputRack()->GetMute());
}

// Takes pairs of undo points straight from the history, with no change of the model between them,
// so that only the merge rule decides the outcome.
TEST_F (UndoRouting, WhatAChangeMergesIntoDependsOnTheStepBeforeItAndTheWindow)
{
    // The history's merge rule: a change adds no step when the current step is a property step
    // of the same object and function, or a list snapshot that holds the object the change
    // addresses (the track list holds its song), and 1500 ms have not passed since that step.
    struct Point { int kind, function, index; };
    // An index of -1 stands for a call with no first argument, used here for the list snapshot and
    // the song's own properties; 0 and 1 name a track.
    const Point trackList { DT_TRACK, DF_UNDO, -1 }, songBpm { DT_SONG, DF_BPM, -1 }, songColour { DT_SONG, DF_COLOR, -1 },
                mute0 { DT_TRACK, DF_MUTE, 0 }, solo0 { DT_TRACK, DF_SOLO, 0 }, mute1 { DT_TRACK, DF_MUTE, 1 };
    // The point before is taken first, then the clock moves by gapMs and the point change is
    // taken. ownStep says whether the second one must become a new step.
    struct Row { const char* what; Point before, change; juce::uint32 gapMs; bool ownStep; };
    const Row rows[] = {
        { "song property just after a track-list snapshot of that song", trackList, songBpm, 100, false },
        { "song property 1500 ms after the snapshot", trackList, songBpm, 1500, true },
        { "track property just after a track-list snapshot (not the snapshot's object)", trackList, mute0, 100, true },
        { "the same property of the same track", mute0, mute0, 1499, false },
        { "the same property of the same track after the window", mute0, mute0, 1500, true },
        { "another property of the same track", mute0, solo0, 100, true },
        { "the same property of another track", mute0, mute1, 100, true },
        { "another property of the same song", songBpm, songColour, 100, true },
    };

    auto point = [this] (const Point& p)
    {
        const auto a1 = p.index < 0 ? ServerValue() : ServerValue::FromInt (p.index);
        History().SetUndoPoint (p.kind, p.function, a1, {});
    };

    for (const auto& row : rows)
    {
        // Each row starts with an empty history, so its first point cannot merge with the last
        // point of the row before.
        CallServer (DT_GLOBAL, DF_CLEAR_UNDO_STACK);
        Advance (5000);
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetSelectedChild (0);
        point (row.before);
        const auto* step = History().GetCurrent();
        ASSERT_NE (step, nullptr) << row.what;
        Advance (row.gapMs);
        point (row.change);
        // The current step is compared by address: a merge leaves the same action current, a new
        // step puts another one in its place. The clip from row one, with 100 ms between snapshot
        // and tempo, expects the same address.
        EXPECT_EQ (History().GetCurrent() != step, row.ownStep) << row.what;
    }
}

// A call for an unlisted property, or a snapshot of a list that does not exist, must leave the
// history as it was and announce nothing.
TEST_F (UndoRouting, OnlyTheListedPropertiesTakeAPoint)
{
    EXPECT_TRUE (UndoHistory::IsUndoableChange (DT_TRACK, DF_MUTE));
    EXPECT_TRUE (UndoHistory::IsUndoableChange (DT_CLIP_PATTERN, DF_FADE_OUT));
    EXPECT_TRUE (UndoHistory::IsUndoableChange (DT_CLIP_SCENE, DF_LOOP_COUNT));
    EXPECT_FALSE (UndoHistory::IsUndoableChange (DT_TRACK, DF_COLOR));
    // The list goes by the target of the call, not by the data that changes: muting through
    // DT_TRACK sets the rack's flag and is undoable, the same function on DT_RACK is not.
    EXPECT_FALSE (UndoHistory::IsUndoableChange (DT_RACK, DF_MUTE));

    History().SetUndoPoint (DT_TRACK, DF_COLOR, ServerValue::FromInt (0), {});
    EXPECT_FALSE (History().CanUndo());
    EXPECT_EQ (harness.TakeNotifications().size(), 0);

    // A missing list gives no action either, so it cannot evict a real step.
    Mute (0, true);
    // Drops the notifications of the mute. The current step is remembered afterwards, and the two
    // snapshots that follow must leave that very action current.
    harness.TakeNotifications();
    harness.RunOnMessageThread ([&] { CallServerDirect (DT_GLOBAL, DF_SHOW_SET_LIST); });
    const auto* before = History().GetCurrent();
    History().SetUndoPoint (DT_STREAM_PROCESSOR, DF_UNDO, {}, {}); // no signal chain selected
    History().SetUndoPoint (DT_PATTERN_AUTOMATION_CURVE, DF_UNDO, {}, {});
    EXPECT_EQ (History().GetCurrent(), before);
}

// The undo state is announced only when it changes, while the mute is announced on every change. A
// second announcement of either would make the joined text longer and fail the comparison.
TEST_F (UndoRouting, EachFlagChangeIsAnnouncedOnce)
{
    // Empties what the setup has announced, so that the first comparison sees only the mute.
    harness.TakeNotifications();
    Mute (0, true);
    // The handler announces the change once, with empty arguments.
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "),
               "DT_GLOBAL DF_UNDO - - - | DT_TRACK DF_MUTE - - -");

    // Longer than the window, though another track would give a step of its own anyway. The
    // history could already undo, so no DF_UNDO entry may come with this change.
    Advance (2000);
    Mute (1, true);
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "), "DT_TRACK DF_MUTE - - -")
        << "can-undo was already on";

    // Undo from inside the server: can-redo turns on (one announcement), can-undo stays on.
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        History().Undo();
    }
    // The order is reversed from the first mute: the restored property is announced first and the
    // new undo state after it. One of two steps is still left, so can-undo does not change.
    EXPECT_EQ (harness.TakeNotifications().joinIntoString (" | "),
               "DT_TRACK DF_MUTE - - - | DT_GLOBAL DF_UNDO - - -");
}

// Covers the position before the first step, where everything is undone but the redo path still
// exists. A new edit there must replace that path and not be added behind it.
TEST_F (UndoRouting, AnEditAfterUndoingEverythingStartsTheHistoryAgain)
{
    Mute (0, true);
    EXPECT_FALSE (UndoOnce());
    EXPECT_FALSE (first->GetOutputRack()->GetMute());

    Advance (2000);
    Mute (1, true);
    EXPECT_TRUE (History().CanUndo());
    EXPECT_FALSE (History().CanRedo()) << "the new point ends the redo path";

    EXPECT_FALSE (UndoOnce()) << "only the new edit can be undone";
    EXPECT_FALSE (second->GetOutputRack()->GetMute());
    // With nothing left to undo this call must be a no-op; both mutes stay off.
    EXPECT_FALSE (UndoOnce());
    EXPECT_FALSE (first->GetOutputRack()->GetMute()) << "the undone first edit is not re-applied";
    EXPECT_FALSE (second->GetOutputRack()->GetMute());
}

// A property step made on "the selected track" must remember which track that was. Replaying the
// call as it was made would write the old value to whatever is selected at the time of the undo.
TEST_F (UndoRouting, APropertyUndoFindsItsTargetAgainByUid)
{
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetSelectedChild (0);
    }
    CallServer (DT_TRACK, DF_MUTE, ServerValue::MakeEmptyText(), ServerValue::FromBool (true)); // the selected track
    ASSERT_TRUE (first->GetOutputRack()->GetMute());

    Advance (2000);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetSelectedChild (1);
        // Sets the flag directly, so no undo point is taken and the first track's mute stays the
        // current step. The value differs from the one to be restored, which makes a write to the
        // wrong track visible.
        second->GetOutputRack()->SetMute (true);
    }
    UndoOnce();
    EXPECT_FALSE (first->GetOutputRack()->GetMute()) << "the old value went back to its own track";
    EXPECT_TRUE (second->GetOutputRack()->GetMute()) << "not to the one selected now";
    // The undo also moves the selection back from track 1 to track 0, the track it restored.
    EXPECT_EQ (song->GetSelectedChildIndex(), 0);

    // When the target cannot be addressed again, nothing is restored anywhere.
    RedoOnce();
    ASSERT_TRUE (first->GetOutputRack()->GetMute());
    // Registering an empty handler takes away the lookup by uid for the rest of this test. The
    // undo then has no way to its target and must not fall back on the selection.
    harness.GetServer().RegisterHandler (DF_FIND_BY_UID, {});
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetSelectedChild (1);
        second->GetOutputRack()->SetMute (true);
    }
    UndoOnce();
    EXPECT_TRUE (first->GetOutputRack()->GetMute());
    EXPECT_TRUE (second->GetOutputRack()->GetMute()) << "the old value did not land on the selected track";
}

// Notes must come back as the same objects with their old values. Since the test edits note a in
// place, keeping the pointers alone would not be enough: the snapshot has to hold the values too.
TEST_F (Undo, NoteSnapshotPutsBackTheSameNotes)
{
    auto* pattern = harness.AddPattern (second, 0, 8);
    // These references keep both notes alive after ClearAllNotes, so the address comparisons below
    // stay meaningful.
    NoteData::Ptr a = new NoteData(), b = new NoteData();
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        a->SetEnd (1.0);
        a->SetSemitone (60);
        a->SetVelocity (100);
        // The end is set before the start, here and in the later move of a, so that a note never
        // starts after its own end in between.
        b->SetEnd (2.0);
        b->SetStart (1.0);
        b->SetSemitone (64);
        pattern->AddNoteObject (a.get());
        pattern->AddNoteObject (b.get());
        a->SetSelected (false);
        b->SetSelected (true);
        pattern->SetHighNote (90);
    }
    // -1 asks for the current pattern. The note snapshots below name no pattern, so this makes
    // sure that they will take this one.
    ASSERT_EQ (harness.GetServer().GetPattern (-1), pattern);

    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // Must come before the edits. The second point merges 100 ms later and must not replace
        // the state kept by the first.
        History().SetUndoPoint (DT_NOTE, DF_UNDO, {}, {});
        Advance (100);
        History().SetUndoPoint (DT_NOTE, DF_UNDO, {}, {}); // a further edit of the same pattern merges

        // Move a past its own old end, remove b, narrow the view.
        pattern->ClearAllNotes();
        a->SetEnd (4.0);
        a->SetStart (3.0);
        a->SetVelocity (20);
        pattern->AddNoteObject (a.get());
        pattern->SetHighNote (70);
    }

    EXPECT_FALSE (UndoOnce()) << "one step";
    ASSERT_EQ (pattern->GetNoteAtPitch (60, 0), a.get());
    ASSERT_EQ (pattern->GetNoteAtPitch (64, 0), b.get());
    EXPECT_DOUBLE_EQ (a->GetStart(), 0.0);
    EXPECT_DOUBLE_EQ (a->GetEnd(), 1.0);
    EXPECT_EQ (a->GetVelocity(), 100);
    EXPECT_FALSE (a->IsSelected());
    EXPECT_TRUE (b->IsSelected());
    EXPECT_EQ (pattern->GetHighNote(), 90);

    // Redo brings back the edited state, not just the missing note: a starts at 3.0 again, b is
    // gone and the high note is 70. The undo must therefore have kept that state before it
    // restored the old one.
    RedoOnce();
    EXPECT_EQ (pattern->GetNoteAtPitch (60, 0), a.get());
    EXPECT_EQ (pattern->GetNoteAtPitch (64, 0), nullptr);
    EXPECT_DOUBLE_EQ (a->GetStart(), 3.0);
    EXPECT_EQ (pattern->GetHighNote(), 70);
}

// The loop switch and the painted notes are 500 ms apart, inside the window, and still have to be
// two steps because they are of different kinds.
TEST_F (Undo, NotesPaintedJustAfterAPatternSettingAreAStepOfTheirOwn)
{
    // Only a note snapshot takes further note edits of its pattern: merged into the setting's
    // step, the painted notes could never be undone.
    auto* pattern = harness.AddPattern (second, 0, 8);
    ASSERT_EQ (harness.GetServer().GetPattern (-1), pattern);
    // Counts the pitches 60 and 62 that have at least one note, not the notes themselves, so a
    // roll of several notes at 62 still adds only 1. It takes the lock itself.
    auto noteCount = [&] {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        return (pattern->GetNoteAtPitch (60, 0) != nullptr ? 1 : 0) + (pattern->GetNoteAtPitch (62, 0) != nullptr ? 1 : 0);
    };

    CallServer (DT_PATTERN, DF_LOOP, {}, ServerValue::FromBool (true));
    ASSERT_TRUE (pattern->GetLoop());
    Advance (500);
    // This note opens a note step. The roll 100 ms later belongs to the same pattern and merges
    // into it, so a single undo has to remove both.
    CallServer (DT_NOTE, DF_ADD, ServerValue::FromInt (60), ServerValue::FromDouble (0.0), ServerValue::FromDouble (1.0));
    Advance (100);
    // A roll of pitch 62 over the loop that was just switched on.
    CallServer (DT_NOTE, DF_ADD_RANGE, ServerValue::FromInt (62), ServerValue::FromDouble (0.0), ServerValue::FromDouble (1.0));
    ASSERT_EQ (noteCount(), 2);

    EXPECT_TRUE (UndoOnce());
    EXPECT_EQ (noteCount(), 0) << "the painted note and the roll are one step, undone first";
    EXPECT_TRUE (pattern->GetLoop());
    EXPECT_FALSE (UndoOnce());
    EXPECT_FALSE (pattern->GetLoop());
}

// Covers a pattern that was removed and one that was moved in place: the first must return to its
// track, the second must get back its start beat, 8 and not 10.
TEST_F (Undo, TimelineSnapshotPutsBackTheSamePatterns)
{
    auto* p1 = harness.AddPattern (first, 0, 4);
    auto* p2 = harness.AddPattern (second, 8, 12);
    // Holds both patterns while they are out of their tracks, so that p1 still points to a live
    // object when it is compared after the undo.
    PatternData::Ptr keep1 = p1, keep2 = p2;

    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        History().SetUndoPoint (DT_PATTERN, DF_UNDO, {}, {});
        first->RemoveChild (0, false);
        p2->SetStartBeat (10);
        // Changes the view after the snapshot, so the undo also has to bring the timeline back
        // into sight for the restored patterns to be seen.
        song->ShowClipView();
    }

    UndoOnce();
    EXPECT_EQ (first->GetTimelinePattern (0), p1);
    EXPECT_EQ (second->GetTimelinePattern (0), p2);
    EXPECT_DOUBLE_EQ (p2->GetStartBeat(), 8.0);
    EXPECT_TRUE (song->IsTimelineViewShown());

    RedoOnce();
    EXPECT_EQ (first->GetCount(), 0);
    EXPECT_EQ (second->GetTimelinePattern (0), p2);
    EXPECT_DOUBLE_EQ (p2->GetStartBeat(), 10.0);
}

// Sends belong to the deleted track's rack and are cleared before the track is removed. Putting
// the track object back is therefore not enough; the snapshot must also refill its sends.
TEST_F (Undo, TrackListSnapshotKeepsTheSendsOfADeletedTrack)
{
    auto* sendTrack = harness.AddTrack (song, "Send");
    TrackData::Ptr deleted = first;
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        first->GetOutputRack()->SetSendAmountForTrack (sendTrack, 0.5);
        song->SetSelectedChild (0);

        History().SetUndoPoint (DT_TRACK, DF_UNDO, {}, {});
        Advance (100);
        // The track-list snapshot holds the song, so this point 100 ms later adds no step. Had it
        // added one, the undo below would return true and restore only the tempo.
        History().SetUndoPoint (DT_SONG, DF_BPM, {}, {}); // a song property change merges into the snapshot
        first->GetOutputRack()->ClearSends(); // the removal takes the sends with the track
        song->RemoveChild (0, false);
    }
    ASSERT_EQ (song->GetCount(), 3) << "the master track stays";

    EXPECT_FALSE (UndoOnce()) << "the property change merged into the snapshot";
    // First, Second, Send and the master track make four; the deleted track must be back at index
    // 0, ahead of the other two.
    ASSERT_EQ (song->GetCount(), 4);
    EXPECT_EQ (song->GetTrack (0), deleted.get());
    EXPECT_EQ (song->GetTrack (1), second);
    EXPECT_EQ (song->GetTrack (2), sendTrack);
    EXPECT_EQ (song->GetSelectedChildIndex(), 0);
    ASSERT_EQ (deleted->GetOutputRack()->GetSendCount(), 1);
    EXPECT_EQ (deleted->GetOutputRack()->GetSendTrack (0), sendTrack);
    EXPECT_DOUBLE_EQ (deleted->GetOutputRack()->GetSendAmount (0), 0.5);
}

// Undo and redo must not stamp a step with the current time. The step is made at 10000 + 2000 =
// 12000, and after the undo and redo at 17000 it must still say 12000.
TEST_F (Undo, AnInverseKeepsTheCreationTimeOfItsAction)
{
    Mute (0, true);
    Advance (2000);
    Mute (1, true);
    const auto created = History().GetCurrent()->GetCreatedMs();
    EXPECT_EQ (created, now);

    Advance (5000);
    UndoOnce();
    RedoOnce();
    ASSERT_NE (History().GetCurrent(), nullptr);
    EXPECT_EQ (History().GetCurrent()->GetCreatedMs(), created);
    EXPECT_TRUE (second->GetOutputRack()->GetMute());
}

// Goes through the remaining kinds of list snapshot on one song: take the point, damage the list,
// undo, then compare objects and selection. The lock is held for the whole test, and each part
// moves the clock 2000 ms so that its point cannot fall into the window of the one before.
TEST_F (Undo, ListSnapshotsOfChainsClipsDrumKitsAndAutomation)
{
    auto& server = harness.GetServer();
    const ServerLock::ScopedLockType sl (server.GetServerLock());

    // A chain with two slots; the undo hides the plug-in editor before it restores.
    song->GetRackBank()->SetSelectedChild (1);
    SignalChainData::Ptr chain = new SignalChainData();
    second->GetOutputRack()->AppendChild (chain.get());
    StreamProcessorData::Ptr effect = new StreamProcessorData (3), instrument = new StreamProcessorData (4);
    chain->AddProcessor (effect.get(), -1);
    chain->AddProcessor (instrument.get(), -1); // the instrument goes before the effect
    // The snapshot names no chain and takes the current one, so the selection in the rack bank
    // must lead to this chain.
    ASSERT_EQ (server.GetSignalChain (-1), chain.get());

    History().SetUndoPoint (DT_STREAM_PROCESSOR, DF_UNDO, {}, {});
    // Slot 0 is the instrument, although it was added second. Removing it lets the test see that
    // the undo restores both the order and the chain's knowledge of its instrument.
    chain->RemoveProcessor (0);
    EXPECT_FALSE (chain->HasInstrument());
    song->SetShowPluginEditor (true, DT_STREAM_PROCESSOR);
    // Call it only while this thread holds the lock: it releases the lock to collect the
    // notifications and takes it again before it returns.
    auto notifications = [this, &server] {
        // The views hear on the message thread, which waits for the lock.
        const juce::GenericScopedUnlock<ServerLock> unlocked (server.GetServerLock());
        return harness.TakeNotifications();
    };
    // Drops everything announced so far, so that the hide message found below must come from the
    // undo.
    notifications();
    UndoOnce();
    EXPECT_FALSE (song->GetShowPluginEditor()) << "the restore closes the plug-in editor first";
    EXPECT_TRUE (notifications().contains ("DT_GLOBAL DF_HIDE_PLUGIN_EDITOR - - -"));
    ASSERT_EQ (chain->GetCount(), 2);
    EXPECT_EQ (chain->GetProcessor (0), instrument.get());
    EXPECT_EQ (chain->GetProcessor (1), effect.get());
    EXPECT_EQ (chain->GetInstrument(), instrument.get()) << "the layout comes back with the slots";

    // The clip grid: a clip on a track that is gone by the time of the undo is skipped.
    Advance (2000);
    ClipPatternData::Ptr kept = new ClipPatternData(), orphan = new ClipPatternData();
    first->SetClipPattern (2, kept.get(), true);
    // This clip is in the snapshot, but its track leaves the song before the undo. The restore has
    // to pass over it and still bring back the clip on the first track and the scene.
    second->SetClipPattern (0, orphan.get(), false);
    ClipSceneData::Ptr scene = new ClipSceneData();
    song->GetClipSceneList()->AddScene (scene.get(), -1);
    History().SetUndoPoint (DT_CLIP_SCENE, DF_UNDO, {}, {});
    first->ClearClips();
    song->GetClipSceneList()->ClearChildren();
    song->RemoveChild (1, false); // the second track goes
    UndoOnce();
    EXPECT_EQ (first->GetClipPattern (2), kept.get());
    EXPECT_EQ (first->GetSelectedClipIndex(), 2);
    EXPECT_EQ (song->GetClipSceneList()->GetScene (song->GetClipSceneList()->GetCount() - 1), scene.get()) << "after the song's own scenes";
    EXPECT_TRUE (song->IsClipViewShown());

    // A drum kit's sounds and the selected sound.
    Advance (2000);
    song->SetSelectedChild (0);
    SignalChainData::Ptr drumChain = new SignalChainData();
    first->GetOutputRack()->AppendChild (drumChain.get());
    song->GetRackBank()->SetSelectedChild (0);
    StreamProcessorData::Ptr drumSlot = new StreamProcessorData (4);
    drumChain->AddProcessor (drumSlot.get(), -1);
    drumSlot->CreateDrumSampler();
    auto* sampler = drumSlot->GetDrumSampler();
    // The sampler pointer is used in the lines that follow, so the test has to stop here when it
    // is null.
    ASSERT_NE (sampler, nullptr);
    auto kick = sampler->AddSound(), snare = sampler->AddSound();
    sampler->SetSelectedSoundIndex (0);
    ASSERT_EQ (server.GetCurrentDrumSampler(), sampler);
    History().SetUndoPoint (DT_DRUM_SOUND, DF_UNDO, {}, {});
    // Only the sounds go; the sampler object stays. The undo must fill it with the same sounds in
    // the same order and select sound 0 again.
    sampler->RemoveAllSounds();
    UndoOnce();
    ASSERT_EQ (sampler->GetNumSounds(), 2);
    EXPECT_EQ (sampler->GetSound (1), snare);
    EXPECT_EQ (sampler->GetSelectedSoundIndex(), 0);

    // Rack automation: the points of the selected curve, then the curves of the set.
    Advance (2000);
    auto* automation = first->GetOutputRack()->GetAutomationSet();
    AutomationCurveData::Ptr curve = new AutomationCurveData();
    automation->AddCurve (curve.get());
    AutomationPointData::Ptr p0 = new AutomationPointData (DT_RACK_AUTOMATION_POINT), p1 = new AutomationPointData (DT_RACK_AUTOMATION_POINT);
    p0->SetValue (0.25);
    p1->SetPosition (4.0);
    curve->AppendChild (p0.get());
    curve->AppendChild (p1.get());
    History().SetUndoPoint (DT_RACK_AUTOMATION_POINT, DF_UNDO, {}, {});
    // The point is changed in place and stays in the curve, so the snapshot must have kept the
    // value 0.25 itself and not only the reference to p0.
    p0->SetValue (0.9);
    curve->RemoveChild (1, false);
    UndoOnce();
    ASSERT_EQ (curve->GetCount(), 2);
    EXPECT_EQ (curve->GetPoint (1), p1.get());
    EXPECT_DOUBLE_EQ (p0->GetValue(), 0.25);
    EXPECT_EQ (curve->GetSelectedChildIndex(), 1);

    Advance (2000);
    // One level up from the previous part: this snapshot holds the set's curves, so emptying the
    // set must be undone with the same curve object.
    History().SetUndoPoint (DT_RACK_AUTOMATION_CURVE, DF_UNDO, {}, {});
    automation->ClearChildren();
    UndoOnce();
    EXPECT_EQ (automation->GetCurve (0), curve.get());
    EXPECT_EQ (curve->GetDataType(), automation->GetCurveKind()) << "put back through the set's own insertion";
}

// Loading a kit replaces the sounds inside the sampler. Undo and redo must swap the sound objects
// back in, samples included, and leave the sampler itself in place.
TEST_F (Undo, ADrumKitChangeIsUndoneOnTheSameSamplerWithTheSameSounds)
{
    // Two kits of real samples; the second replaces the first in the song's drum sampler.
    TempFolder files;
    const auto hit = files / "hit.wav";
    WriteAudioFile (hit, MakeBuffer (1, 4000, [] (int, int i) { return 0.5f * std::sin (0.05f * (float) i); }), 44100.0);
    // Writes a kit file whose pads share one sample and are named after the kit, such as "First 0"
    // and "First 1". The names and pad counts, 2 and 3, tell the kits apart.
    auto kit = [&] (const juce::String& name, int pads)
    {
        juce::String text = "<drumkit name=\"" + name + "\" version=\"1\">";
        for (int i = 0; i < pads; ++i)
            text << "<sound name=\"" << name << " " << i << "\" gain=\"0.5\"><sample filename=\"" << hit.getFullPathName() << "\"/></sound>";
        const auto f = files / (name + ".drumkit");
        f.replaceWithText (text + "</drumkit>");
        return f.getFullPathName();
    };
    const auto firstKit = kit ("First", 2), secondKit = kit ("Second", 3);

    SignalChainData::Ptr drumChain = new SignalChainData (SignalChainData::instrumentChain);
    first->GetOutputRack()->AppendChild (drumChain.get());
    song->GetRackBank()->SetSelectedChild (0);
    StreamProcessorData::Ptr drumSlot = new StreamProcessorData (4);
    drumChain->AddProcessor (drumSlot.get(), -1);
    drumSlot->CreateDrumSampler();
    auto* sampler = harness.GetServer().GetCurrentDrumSampler();
    ASSERT_NE (sampler, nullptr) << "the built-in drum sampler in the generator slot";
    ASSERT_TRUE (sampler->LoadKitFile (firstKit));
    sampler->SetSelectedSoundIndex (1);
    // Owning references keep the replaced sounds alive. Otherwise a newly loaded sound could get
    // the address of a freed one and pass the comparison by chance.
    const std::vector<DrumSound::Ptr> before { sampler->GetSound (0), sampler->GetSound (1) };

    History().SetUndoPoint (DT_DRUM_KIT, DF_UNDO, {}, {});
    ASSERT_TRUE (sampler->LoadKitFile (secondKit));
    ASSERT_EQ (sampler->GetNumSounds(), 3);
    const std::vector<DrumSound::Ptr> after { sampler->GetSound (0), sampler->GetSound (1), sampler->GetSound (2) };

    // An ASSERT in here leaves only the lambda, so after a failure the test goes on with the lines
    // behind the call.
    auto expectKit = [&] (const std::vector<DrumSound::Ptr>& pads, const char* what)
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (harness.GetServer().GetCurrentDrumSampler(), sampler) << "the same sampler object";
        ASSERT_EQ (sampler->GetNumSounds(), (int) pads.size());
        for (int i = 0; i < (int) pads.size(); ++i)
        {
            EXPECT_EQ (sampler->GetSound (i), pads[(size_t) i]) << "the very same sound " << i;
            // A pad's note follows from its position: baseNote for pad 0, baseNote + 2 for the
            // third pad of the second kit.
            EXPECT_EQ (sampler->GetSoundNote (i), DrumSampler::baseNote + i);
            EXPECT_EQ (pads[(size_t) i]->GetSampleFilePath(), hit.getFullPathName());
            ASSERT_NE (pads[(size_t) i]->GetFirstSample(), nullptr);
            EXPECT_TRUE (pads[(size_t) i]->GetFirstSample()->IsFull()) << "with its sample";
        }
    };

    UndoOnce();
    expectKit (before, "undone");
    // Pad 1 was selected when the point was taken, so the undo must restore the selection along
    // with the sounds.
    EXPECT_EQ (sampler->GetSelectedSoundIndex(), 1);
    EXPECT_EQ (sampler->GetSoundName (0), "First 0");

    RedoOnce();
    expectKit (after, "redone");
    EXPECT_EQ (sampler->GetSoundName (2), "Second 2");
}
