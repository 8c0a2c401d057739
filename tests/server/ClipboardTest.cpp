/*
 * Drives copy, cut, paste, undo and library calls through CallServer and checks what they leave in
 * the model, the copy buffer, the undo history and the notifications. Many of these calls carry a
 * type, a function and at most an index or two, so the tests first set the selection that the
 * server falls back on, holding the server lock while they do. Pastes that finish in the song's
 * jobs are followed by WaitForJobs before the model is read. The test clock is moved on by seconds
 * between edits that should stay apart in the undo history. All tests share a fixture with one
 * song, one track and an empty selected chain.
 */
#include "app/OptionsData.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneListData.h"
#include "model/CopyBuffer.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/PatternData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "plugins/PluginInfo.h"
#include "plugins/SoundData.h"
#include "plugins/SoundGroupData.h"
#include "plugins/SoundManager.h"
#include "server/UndoHistory.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"
#include "tests/server/CaseRunner.h"
#include "tests/server/MixdownSupport.h"
#include "tests/server/ModelInvariants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace
{
/** A song of one track whose rack has a chain; the test clock drives the undo history. */
class Clipboard : public ::testing::Test
{
protected:
    // The larger grid leaves room for controls pasted 30 steps away, and the clock starts at 10000
    // so that the tests can step it forward from there. Track 0 and chain 0 end up selected, which
    // is what calls without a chain or track argument act on.
    Clipboard()
    {
        LiveControlData::SetGridSize (100, 100);
        UseTestClock (true);
        SetTestClockMs (10000);
        song = harness.AddSong ("Song");
        keys = harness.AddTrack (song, "Keys");
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetSelectedChild (0);
        chain = new SignalChainData();
        keys->GetOutputRack()->AppendChild (chain.get());
        keys->GetOutputRack()->SetSelectedChild (0);
    }

    // A destructor's body runs before the members go, so the clock and grid are put back while the
    // harness still exists. Both are shared by the whole process, and a later test would otherwise
    // inherit them.
    ~Clipboard() override
    {
        UseTestClock (false);
        LiveControlData::SetGridSize (gridColumns, gridRows);
    }

    // Member initialisers run before the constructor's body, so these hold the sizes from before
    // it sets 100 by 100. Assigning them after that call would make the destructor restore the
    // wrong grid.
    const int gridColumns = LiveControlData::GetGridWidth(), gridRows = LiveControlData::GetGridHeight();

    // Adds a control at the given cell. The selection is set after the control has joined the
    // list, so the flag passed in has the last word. The raw pointer returned relies on the list's
    // reference once the local one is gone.
    LiveControlData* AddControl (int x, int y, bool selected)
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        LiveControlData::Ptr control = new LiveControlData();
        control->SetGridPosition (x, y);
        song->GetLiveControlList()->AddControl (control.get());
        control->SetSelected (selected);
        return control.get();
    }

    // Appends a slot of the given kind without creating a plug-in in it. Slots therefore take
    // indices 0, 1, 2 in the order of the calls, and the tests count on that.
    StreamProcessorData* AddSlot (int kind)
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        StreamProcessorData::Ptr slot = new StreamProcessorData (kind);
        chain->AddProcessor (slot.get(), -1);
        return slot.get();
    }

    // Members are destroyed in reverse order, so the reference in chain is dropped before the
    // harness is torn down. The song and track pointers are plain and own nothing.
    ServerHarness harness;
    SongData* song = nullptr;
    TrackData* keys = nullptr;
    SignalChainData::Ptr chain;
};
} // namespace

// The pasted controls must keep their distances to one another whether the paste shifts them or is
// given a cell, and they must take over the selection, so that a second paste or a cut acts on
// them and not on their sources.
TEST_F (Clipboard, PastedLiveControlsKeepTheirLayoutThirtyStepsOnOrAtTheGivenCell)
{
    auto* controls = song->GetLiveControlList();
    AddControl (4, 2, true);
    AddControl (20, 20, false);
    AddControl (6, 3, true);
    // Selecting the third control must not have cleared the first: the copy below depends on two
    // being selected at once, with an unselected one between them.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (controls->GetControl (i)->IsSelected(), i != 1) << i;

    CallServer (DT_LIVE_CONTROL, DF_COPY);
    ASSERT_EQ (harness.GetServer().GetSetManager().GetCopyBuffer().GetNumObjects(), 2) << "the selected ones, in list order";

    CallServer (DT_LIVE_CONTROL, DF_PASTE);
    ASSERT_EQ (controls->GetCount(), 5);
    // Without arguments both coordinates move by 30: (4, 2) goes to (34, 32) and (6, 3) to (36,
    // 33), still two columns and one row apart.
    EXPECT_EQ (controls->GetControl (3)->GetX(), 34);
    EXPECT_EQ (controls->GetControl (3)->GetY(), 32);
    EXPECT_EQ (controls->GetControl (4)->GetX(), 36);
    EXPECT_EQ (controls->GetControl (4)->GetY(), 33);
    EXPECT_EQ (controls->GetSelectedChildIndex(), 3) << "the first pasted control";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (controls->GetControl (i)->IsSelected(), i >= 3) << i;

    // At a cell: the layout's top left goes there.
    CallServer (DT_LIVE_CONTROL, DF_PASTE, ServerValue::FromInt (0), ServerValue::FromInt (10));
    ASSERT_EQ (controls->GetCount(), 7);
    // The smallest column and row of the copied pair, 4 and 2, land on 0 and 10. The second
    // control follows at 6 - 4 + 0 = 2 and 3 - 2 + 10 = 11.
    EXPECT_EQ (controls->GetControl (5)->GetX(), 0);
    EXPECT_EQ (controls->GetControl (5)->GetY(), 10);
    EXPECT_EQ (controls->GetControl (6)->GetX(), 2);
    EXPECT_EQ (controls->GetControl (6)->GetY(), 11);

    // A cut without a1 takes the selected controls out as it copies them.
    CallServer (DT_LIVE_CONTROL, DF_CUT);
    // Seven controls become five, so no more than two were selected by then: the second paste had
    // replaced the selection left by the first.
    EXPECT_EQ (controls->GetCount(), 5);
    EXPECT_EQ (harness.GetServer().GetSetManager().GetCopyBuffer().GetNumObjects(), 2);
    // A cut of control a1 takes that one, selected or not.
    auto* unselected = controls->GetControl (1);
    ASSERT_FALSE (unselected->IsSelected());
    // The extra reference keeps the control alive after the list lets go of it, so the lookup by
    // pointer below is given a live object.
    LiveControlData::Ptr keep (unselected);
    CallServer (DT_LIVE_CONTROL, DF_CUT, ServerValue::FromInt (1));
    EXPECT_EQ (controls->IndexOfChildObject (unselected), -1);
    EXPECT_EQ (controls->GetCount(), 4);
}

// The instrument divides the chain. A MIDI slot (kind 2) fits before it, an audio slot (kind 3)
// after it, and an instrument (kind 4) only at the index the present one holds.
TEST_F (Clipboard, ASlotPastesOnlyWhereItsKindFitsTheChain)
{
    auto* midi = AddSlot (2);
    auto* instrument = AddSlot (4);
    auto* audio = AddSlot (3);
    // The rows below are worked out for the instrument at index 1, with MIDI at 0 and audio at 2.
    ASSERT_EQ (chain->GetInstrumentIndex(), 1);

    struct Row { StreamProcessorData* copied; int index; const char* answer; };
    // A refusal comes back as an empty value, which prints as a dash, and not as false. Index -1
    // leaves the place open and is accepted here for MIDI and audio. MIDI at 1 is refused because
    // the instrument holds that index.
    const Row rows[] = {
        { midi, 0, "bool:true" }, { midi, 1, "-" }, { midi, 2, "-" }, { midi, -1, "bool:true" },
        { instrument, 1, "bool:true" }, { instrument, 0, "-" }, { instrument, 2, "-" },
        { audio, 2, "bool:true" }, { audio, 1, "-" }, { audio, 0, "-" }, { audio, -1, "bool:true" },
    };
    for (const auto& row : rows)
    {
        // The copy is made anew for each row, because the answer depends on the kind of slot in
        // the buffer.
        CallServer (DT_STREAM_PROCESSOR, DF_COPY, ServerValue::FromInt (chain->IndexOfChildObject (row.copied)));
        // The first argument, 9, lies past the three slots and so names no existing one. The
        // second is the position being asked about.
        EXPECT_EQ (FormatValue (CallServer (DT_STREAM_PROCESSOR, DF_CAN_PASTE, ServerValue::FromInt (9), ServerValue::FromInt (row.index))),
                   row.answer)
            << "kind " << row.copied->GetProcessorType() << " at " << row.index;
    }
    // Onto an existing slot nothing pastes.
    EXPECT_EQ (FormatValue (CallServer (DT_STREAM_PROCESSOR, DF_CAN_PASTE, ServerValue::FromInt (0), ServerValue::FromInt (-1))), "-");

    // A paste adds: an index that names a slot does not replace it.
    CallServer (DT_STREAM_PROCESSOR, DF_COPY, ServerValue::FromInt (2));
    CallServer (DT_STREAM_PROCESSOR, DF_PASTE, ServerValue::FromInt (0));
    // The paste named slot 0, which holds the MIDI slot, yet the audio copy is added at the end as
    // index 3 and the first three pointers stay as they were.
    ASSERT_EQ (chain->GetCount(), 4);
    EXPECT_EQ (chain->GetProcessor (0), midi);
    EXPECT_EQ (chain->GetProcessor (1), instrument);
    EXPECT_EQ (chain->GetProcessor (2), audio);
    EXPECT_EQ (chain->GetProcessor (3)->GetProcessorType(), 3);
    EXPECT_NE (chain->GetProcessor (3), audio) << "a copy of its own";
}

// A drag is two calls, a cut and a drop, and another edit can come between them. If the drop
// simply joined the cut's undo point, one undo would also disturb the mute made in between.
TEST_F (Clipboard, ADropAfterAnotherEditTakesAnUndoPointOfItsOwn)
{
    auto* pattern = harness.AddPattern (keys, 0, 4);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        keys->SelectPattern (0, true);
    }
    auto* history = harness.GetServer().GetUndoHistory();
    ASSERT_NE (history, nullptr);
    // With just the track index the mute call reads the state. The call further down passes a
    // second value, which sets it.
    const auto Muted = [] { return FormatValue (CallServer (DT_TRACK, DF_MUTE, ServerValue::FromInt (0))); };

    CallServer (DT_PATTERN, DF_DRAGGING_CUT);
    // Undo points are compared by address: a different current point after a call means that the
    // call opened a new one.
    auto* cut = history->GetCurrent();
    ASSERT_NE (cut, nullptr);
    EXPECT_EQ (keys->IndexOfChildObject (pattern), -1);

    // Another undoable edit between the cut and the drop: the drop's own point keeps that edit.
    SetTestClockMs (20000);
    CallServer (DT_TRACK, DF_MUTE, ServerValue::FromInt (0), ServerValue::FromBool (true));
    ASSERT_EQ (Muted(), "bool:true");
    auto* mute = history->GetCurrent();
    ASSERT_NE (mute, cut);
    SetTestClockMs (30000);
    // The first argument is the beat of the drop, so the pattern that began at 0 has to start at
    // 4.0 afterwards.
    CallServer (DT_PATTERN, DF_DRAGGING_PASTE, ServerValue::FromDouble (4.0), ServerValue::FromInt (0));
    harness.WaitForJobs();
    EXPECT_NE (history->GetCurrent(), mute) << "the drop took a point of its own";
    ASSERT_EQ (keys->GetCount(), 1);
    EXPECT_DOUBLE_EQ (keys->GetTimelinePattern (0)->GetStartBeat(), 4.0);

    // One undo step has to lead back to the state after the cut and the mute: no pattern on the
    // track, and the track still muted.
    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (keys->GetCount(), 0) << "the drop undone, the mute kept";
    EXPECT_EQ (Muted(), "bool:true");
}

// One clip goes through cut, paste, drag and scene operations in turn, each stage building on the
// slots the previous one filled. The model's invariants are checked along the way, since a clip
// must stay consistent with both its track and the scene list.
TEST_F (Clipboard, ClipsAndScenesAreCutCopiedAndPastedWhereAsked)
{
    auto* bass = harness.AddTrack (song, "Bass");
    ClipPatternData* clip = nullptr;
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // Scene indices up to 2 are used below. A song with fewer than three scenes gets three
        // more, so one that starts with a single scene ends with four.
        if (song->GetClipSceneList()->GetCount() < 3)
            for (auto name : { "A", "B", "C" })
                song->InsertClipSlot (name, -1);
        clip = keys->AddClipPattern (0, 4.0, PatternData::midiPattern);
        clip->AddNote (60, 0.0, 1.0);
        song->ShowClipView();
        song->SetSelectedChild (0);
        // The cut and the drag name no clip, so they act on the one selected here.
        keys->SetSelectedClipIndex (0, true);
    }
    auto& buffer = harness.GetServer().GetSetManager().GetCopyBuffer();
    // Lists the broken invariants as one text. An empty text means that all held, and a failed
    // check prints those that did not.
    const auto sound = [&]
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        return BrokenInvariants (*song, &harness.GetSet()).joinIntoString ("; ");
    };

    // The cut copies the clip before its slot is emptied, so the buffer holds it.
    CallServer (DT_CLIP_PATTERN, DF_CUT);
    EXPECT_EQ (keys->GetClipPattern (0), nullptr);
    ASSERT_EQ (buffer.GetType(), DT_CLIP_PATTERN);
    ASSERT_NE (buffer.GetClipPattern(), nullptr);
    // The single note at pitch 60 marks the clip, so finding it again shows that the contents were
    // carried over and not just an empty clip.
    EXPECT_EQ (buffer.GetClipPattern()->GetNoteCountAtPitch (60), 1);
    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    ASSERT_NE (keys->GetClipPattern (0), nullptr) << "undo gives the clip back";
    EXPECT_EQ (sound(), "");

    // Pasted into another track's scene: a copy of its own there.
    SetTestClockMs (20000);
    // The arguments are the track and the scene: track 1 is Bass, and scene 2 is its third slot.
    CallServer (DT_CLIP_PATTERN, DF_PASTE, ServerValue::FromInt (1), ServerValue::FromInt (2));
    harness.WaitForJobs();
    ASSERT_NE (bass->GetClipPattern (2), nullptr);
    EXPECT_NE (bass->GetClipPattern (2), keys->GetClipPattern (0));
    EXPECT_EQ (bass->GetClipPattern (2)->GetNoteCountAtPitch (60), 1);
    EXPECT_EQ (sound(), "");

    // A dragged clip stays where it is until the drop places the copy.
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->SetSelectedChild (0);
        keys->SetSelectedClipIndex (0, true);
    }
    CallServer (DT_CLIP_PATTERN, DF_DRAGGING_CUT);
    EXPECT_NE (keys->GetClipPattern (0), nullptr);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // The drop below gets no arguments either, so moving the selection to scene 1 is what
        // picks its target.
        keys->SetSelectedClipIndex (1, false);
    }
    SetTestClockMs (30000);
    CallServer (DT_CLIP_PATTERN, DF_DRAGGING_PASTE);
    harness.WaitForJobs();
    EXPECT_NE (keys->GetClipPattern (1), nullptr) << "dropped into the selected scene";
    EXPECT_EQ (sound(), "");

    // A scene duplicated in place, and a copied scene pasted at the end, each with its clips.
    const int scenes = song->GetClipSceneList()->GetCount();
    SetTestClockMs (40000);
    CallServer (DT_CLIP_SCENE, DF_DUPLICATE, ServerValue::FromInt (0));
    ASSERT_EQ (song->GetClipSceneList()->GetCount(), scenes + 1);
    EXPECT_NE (keys->GetClipPattern (1), nullptr);
    EXPECT_EQ (sound(), "");
    // The scene count has to be back at its old value here, or the index used in the next call
    // would name a real scene.
    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (song->GetClipSceneList()->GetCount(), scenes);
    CallServer (DT_CLIP_SCENE, DF_DUPLICATE, ServerValue::FromInt (scenes));
    EXPECT_EQ (song->GetClipSceneList()->GetCount(), scenes) << "a scene that is not there";

    CallServer (DT_CLIP_SCENE, DF_COPY, ServerValue::FromInt (0));
    ASSERT_EQ (buffer.GetType(), DT_CLIP_SCENE);
    SetTestClockMs (50000);
    CallServer (DT_CLIP_SCENE, DF_PASTE, ServerValue::FromInt (scenes));
    harness.WaitForJobs();
    ASSERT_EQ (song->GetClipSceneList()->GetCount(), scenes + 1);
    EXPECT_NE (keys->GetClipPattern (scenes), nullptr);
    // The two slots must hold different clips: sharing one would let an edit in the pasted scene
    // change the source.
    EXPECT_NE (keys->GetClipPattern (scenes), keys->GetClipPattern (0));
    EXPECT_EQ (sound(), "");
}

// Categories are copied by index and not by selection, and the buffer remembers their kind, so an
// instrument category cannot be pasted into the effect list.
TEST_F (Clipboard, ALibraryCategoryIsCopiedPastedAndCut)
{
    auto* library = harness.GetServer().GetSoundManager();
    ASSERT_NE (library, nullptr);
    const int type = DT_INSTRUMENT_PLUGIN_CATEGORY;
    library->AddNewGroup (type, -1, "Mine");
    const int count = library->GetCategoryCount (type);
    // New groups are appended, so the last index is the one just added. The name check below
    // confirms it before anything is copied.
    const int mine = count - 1;
    ASSERT_EQ (library->GetGroupName (type, mine), "Mine");

    // Without a1 nothing is copied; with it the category is.
    CallServer (type, DF_COPY);
    EXPECT_EQ (FormatValue (CallServer (type, DF_CAN_PASTE)), "bool:false");
    CallServer (type, DF_COPY, ServerValue::FromInt (mine));
    EXPECT_EQ (FormatValue (CallServer (type, DF_CAN_PASTE)), "bool:true");
    EXPECT_EQ (FormatValue (CallServer (DT_AUDIO_EFFECT_PLUGIN_CATEGORY, DF_CAN_PASTE)), "bool:false") << "another kind's list";

    CallServer (type, DF_PASTE);
    // The copy is appended, so it sits at the old count. Its name starts with the source's but has
    // to differ from it.
    ASSERT_EQ (library->GetCategoryCount (type), count + 1);
    EXPECT_NE (library->GetGroupName (type, count), "Mine") << "a name of its own";
    EXPECT_TRUE (library->GetGroupName (type, count).startsWith ("Mine"));

    CallServer (type, DF_CUT, ServerValue::FromInt (count));
    EXPECT_EQ (library->GetCategoryCount (type), count);
    // Neither an index far past the end nor a text names a category, so both cuts leave the count
    // alone.
    CallServer (type, DF_CUT, ServerValue::FromInt (1000));
    CallServer (type, DF_CUT, ServerValue::FromString ("x"));
    EXPECT_EQ (library->GetCategoryCount (type), count);
}

// Undo and redo of a song must bring back the same objects and not equal ones, together with which
// song was current, its live controls and its ability to run jobs.
TEST_F (Clipboard, ACutSongComesBackWithUndoCurrentAndWithItsLiveControls)
{
    auto* control = AddControl (4, 2, true);
    auto& set = harness.GetSet();
    // A second passes between any two song switches, so the guard against quick ones lets them by.
    harness.RunOnMessageThread ([&set]
    {
        set.SetClock ([]
        {
            // Each reading adds another 1000 to the real time, so readings at 50 and 51 ms give
            // 1050 and 2051. The counter is static because the lambda captures nothing and the set
            // may call it after this block, and atomic so that readings from several threads do
            // not lose a step.
            static std::atomic<std::int64_t> ticks { 0 };
            const auto real = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch());
            return real.count() + (ticks += 1000);
        });
    });
    const auto Undo = [] { CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true)); };
    const auto Redo = [] { CallServer (DT_GLOBAL, DF_REDO, {}, ServerValue::FromBool (true)); };

    // A pasted song becomes current (past the guard against quick song switches); undo takes
    // it out and the first song is current again.
    SetTestClockMs (15000);
    CallServer (DT_SONG, DF_COPY, ServerValue::FromInt (0));
    CallServer (DT_SONG, DF_PASTE);
    ASSERT_EQ (set.GetCount(), 2);
    // Index -1 gives the current song. Holding a reference keeps the pasted song alive while undo
    // has it out of the set, so the comparison after the redo is with the same object.
    SongData::Ptr pasted (set.GetSong (-1));
    ASSERT_NE (pasted.get(), song);
    EXPECT_EQ (pasted->GetLiveControlList()->GetCount(), 1) << "the copy has the song's live controls";
    Undo();
    ASSERT_EQ (set.GetCount(), 1);
    EXPECT_EQ (set.GetSong (-1), song);
    Redo();
    ASSERT_EQ (set.GetCount(), 2);
    EXPECT_EQ (set.GetSong (-1), pasted.get()) << "redo gives back the very pasted song";
    EXPECT_EQ (pasted->GetLiveControlList()->GetCount(), 1);

    // The cut of the first song: its live controls go with the removal and come back with it.
    SetTestClockMs (20000);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // The redo left the pasted song current. The first one is made current again so that the
        // undo of its cut has that state to restore.
        set.SetCurrentSong (song);
    }
    ASSERT_EQ (set.GetSong (-1), song);
    CallServer (DT_SONG, DF_CUT, ServerValue::FromInt (0));
    ASSERT_EQ (set.IndexOfChildObject (song), -1);
    // The song is read through a plain pointer although the set has dropped it, so this relies on
    // the undo step keeping it alive.
    EXPECT_EQ (song->GetLiveControlList()->GetCount(), 0);
    Undo();
    ASSERT_EQ (set.IndexOfChildObject (song), 0) << "back in its place";
    EXPECT_EQ (set.GetSong (-1), song) << "and current, as it was";
    ASSERT_EQ (song->GetLiveControlList()->GetCount(), 1);
    // The same control object has to return, with its selection intact. A rebuilt copy would leave
    // other references to the control pointing at the old one.
    EXPECT_EQ (song->GetLiveControlList()->GetControl (0), control);
    EXPECT_TRUE (control->IsSelected());
    Redo();
    EXPECT_EQ (set.IndexOfChildObject (song), -1);
    // The set must not be left empty by the redo, as the check below reads song 0.
    ASSERT_EQ (set.GetCount(), 1);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        EXPECT_TRUE (BrokenInvariants (*set.GetSong (0), &set).isEmpty()) << BrokenInvariants (*set.GetSong (0), &set).joinIntoString ("; ");
    }

    // The removal stopped the song's jobs; back in the set it takes them again.
    Undo();
    ASSERT_EQ (set.GetSong (-1), song);
    // Taken after the undo, so the paste has to add exactly one track. It is counted once the jobs
    // have run, and a song whose jobs stayed stopped would keep the old number.
    const int tracks = song->GetCount();
    CallServer (DT_TRACK, DF_COPY, ServerValue::FromInt (0));
    CallServer (DT_TRACK, DF_PASTE);
    harness.WaitForJobs();
    EXPECT_EQ (song->GetCount(), tracks + 1) << "a track pasted into the song that came back";
}

// Three things outside the chain refer to it or its slot: another chain that plays into it, an
// automation curve and a live control. The cut has to clear them all, undo has to restore them to
// the same objects, and redo has to clear them again.
TEST_F (Clipboard, ACutChainComesBackWithUndoWithTheCurvesAndLinksAimedAtItsSlots)
{
    auto* rack = keys->GetOutputRack();
    auto* slot = AddSlot (3);
    SignalChainData::Ptr second;
    AutomationCurveData::Ptr curve;
    LiveControlData* control = AddControl (0, 0, false);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        second = new SignalChainData (1); // a chain that may play into another
        rack->AddSignalChain (second.get(), -1);
        second->SetTargetChain (chain.get(), rack);
        curve = new AutomationCurveData();
        curve->SetTarget (slot, DT_STREAM_PROCESSOR, DF_POST_GAIN, -1);
        rack->GetAutomationSet()->AddCurve (curve.get());
        control->SetTargetX (slot, DT_STREAM_PROCESSOR, DF_POST_GAIN, -1);
        // The other chain is selected so that the cut below shows its index argument winning over
        // the selection.
        rack->SetSelectedChild (rack->IndexOfChildObject (second.get()));
    }
    ASSERT_EQ (second->GetTargetChain(), chain.get());
    const int at = rack->IndexOfChildObject (chain.get());
    const int count = rack->GetCount();
    // A description of the whole set catches differences that the single checks after the undo
    // would miss.
    const auto before = harness.DescribeSet();

    // Cut by index while another chain is selected: the named one goes, with what aims at it.
    CallServer (DT_SIGNAL_CHAIN, DF_CUT, ServerValue::FromInt (at));
    ASSERT_EQ (rack->IndexOfChildObject (chain.get()), -1);
    EXPECT_EQ (second->GetTargetChain(), nullptr);
    EXPECT_EQ (rack->GetAutomationSet()->GetNumCurves(), 0);
    EXPECT_EQ (control->GetTargetX(), nullptr);

    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (rack->IndexOfChildObject (chain.get()), at) << "the same chain, in its place";
    EXPECT_EQ (rack->GetCount(), count);
    // The slot went out inside its chain and has to come back as the same object, since the curve
    // and the control point at it directly.
    EXPECT_EQ (chain->GetProcessor (0), slot);
    EXPECT_EQ (second->GetTargetChain(), chain.get());
    ASSERT_EQ (rack->GetAutomationSet()->GetNumCurves(), 1);
    EXPECT_EQ (rack->GetAutomationSet()->GetCurve (0), curve.get());
    EXPECT_EQ (curve->GetTargetObject(), slot);
    EXPECT_EQ (control->GetTargetX(), slot);
    EXPECT_EQ (harness.DescribeSet(), before);

    CallServer (DT_GLOBAL, DF_REDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (rack->IndexOfChildObject (chain.get()), -1);
    EXPECT_EQ (control->GetTargetX(), nullptr);

    // The cut copy pastes as a chain of its own, which undo takes out again.
    SetTestClockMs (20000);
    const auto afterCut = harness.DescribeSet();
    CallServer (DT_SIGNAL_CHAIN, DF_PASTE);
    // The cut left count - 1 chains, so one paste brings the number back to count. The lookup
    // after it shows that the new chain is not the old one returning.
    ASSERT_EQ (rack->GetCount(), count);
    EXPECT_EQ (rack->IndexOfChildObject (chain.get()), -1);
    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (rack->GetCount(), count - 1);
    EXPECT_EQ (harness.DescribeSet(), afterCut);
}

// Covers the calls that select and remove in the library's lists, and which of them notify the
// views. Several notify even when nothing was removed, so the notices are checked as exact texts.
TEST_F (Clipboard, TheLibrarysListsAreSelectedAndRemovedFromThroughTheServer)
{
    auto* library = harness.GetServer().GetSoundManager();
    ASSERT_NE (library, nullptr);
    const int type = DT_INSTRUMENT_PLUGIN_CATEGORY;
    library->AddNewGroup (type, -1, "Mine");
    library->AddNewGroup (type, -1, "Yours");
    // With both groups appended, Mine is at count - 2 and Yours at count - 1. The indices below
    // depend on that order.
    const int count = library->GetCategoryCount (type);
    // The library's rebuild after a selection tells the views on its own, from its thread, at
    // whatever point of the test it ends: its notice is left out.
    const auto notified = [&] {
        auto lines = harness.TakeNotifications();
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].contains ("DF_BUILD_SEARCH_QUERY"))
                lines.remove (i);
        return lines.joinIntoString ("; ");
    };
    // Drops whatever the setup has notified, so that the first check starts from nothing.
    notified();

    // A category of the current kind is selected; only a false a2 tells the views.
    const auto selected = CallServer (type, DF_SELECT, ServerValue::FromInt (count - 1));
    EXPECT_EQ (FormatValue (selected), "int:" + juce::String (library->GetSelectedCategoryGroup()));
    EXPECT_FALSE (notified().contains ("DF_SELECT"));
    CallServer (type, DF_SELECT, ServerValue::FromInt (count - 1), ServerValue::FromBool (false));
    EXPECT_TRUE (notified().contains ("DT_INSTRUMENT_PLUGIN_CATEGORY DF_SELECT - - -"));

    // Removal by index only: no index, one out of range and a text remove nothing but still tell.
    for (const auto& a1 : { ServerValue(), ServerValue::FromInt (count), ServerValue::FromInt (1000), ServerValue::FromString ("Mine") })
    {
        CallServer (type, DF_REMOVE, a1);
        EXPECT_EQ (library->GetCategoryCount (type), count) << FormatValue (a1);
        EXPECT_EQ (notified(), "DT_INSTRUMENT_PLUGIN_CATEGORY DF_REMOVE - - -") << FormatValue (a1);
    }
    CallServer (type, DF_REMOVE, ServerValue::FromInt (count - 2));
    ASSERT_EQ (library->GetCategoryCount (type), count - 1);
    // With Mine gone, Yours moves down from count - 1 to count - 2.
    EXPECT_EQ (library->GetGroupName (type, count - 2), "Yours") << "the one named went";
    notified();

    // An item without an index deletes nothing; a quarantine index past the list selects nothing.
    CallServer (DT_INSTRUMENT_PLUGIN, DF_REMOVE);
    EXPECT_EQ (notified(), "DT_INSTRUMENT_PLUGIN DF_REMOVE - - -");
    const auto quarantined = library->GetQuarantinedSelection();
    CallServer (DT_QUARANTINED_PLUGIN, DF_SELECT, ServerValue::FromInt (library->GetQuarantinedCount() + 3));
    EXPECT_EQ (library->GetQuarantinedSelection(), quarantined);

    // A scan folder leaves the options' slot it held and the library's list; the others stay.
    auto& folders = GetOptions().vst_scan_directories;
    // The options are shared beyond this test, so their entries are saved here and written back at
    // the end.
    juce::StringArray before;
    for (int i = 0; i < folders.Size(); ++i)
        before.add (folders.Get (i));
    ASSERT_GE (folders.Size(), 2);
    const auto gone = harness.GetLibrary().getChildFile ("Plug-ins A").getFullPathName();
    const auto kept = harness.GetLibrary().getChildFile ("Plug-ins B").getFullPathName();
    folders.Set (0, gone);
    folders.Set (1, kept);
    // The folder is named by its full path and not by an index, and that path has to match the
    // stored text.
    CallServer (DT_VST_DIRECTORY, DF_REMOVE, ServerValue::FromString (gone));
    // The slot is emptied and not closed up: the second folder stays at index 1.
    EXPECT_EQ (folders.Get (0), "");
    EXPECT_EQ (folders.Get (1), kept);
    EXPECT_FALSE (library->GetVstScanDirectories().contains (gone));
    EXPECT_TRUE (library->GetVstScanDirectories().contains (kept));
    EXPECT_EQ (notified(), "") << "no notification for a scan folder";
    for (int i = 0; i < folders.Size(); ++i)
        folders.Set (i, before[i]);
    library->SetVstScanDirectories (before);
}

// An entry made by hand stands in the library with no plug-in file behind it. It is described,
// added to a category, taken out and set aside. Indices refer to the results last built, so the
// list is built again whenever the shown category changes.
TEST_F (Clipboard, APlugInJoinsAndLeavesACategoryAndIsSetAsideThroughTheServer)
{
    auto* library = harness.GetServer().GetSoundManager();
    ASSERT_NE (library, nullptr);
    PluginInfo synth;
    synth.name = "Fake Synth";
    synth.format = PluginInfo::formatVst;
    synth.filename = synth.full_filename = "/plugins/Fake Synth.so";
    synth.description.name = synth.name;
    synth.description.isInstrument = true;
    synth.description.numOutputChannels = 2;
    library->AddPluginInfo (synth);
    const int type = DT_INSTRUMENT_PLUGIN_CATEGORY;
    library->AddNewGroup (type, -1, "Mine");
    const int mine = library->GetCategoryCount (type) - 1;
    // A selection rebuilds the results on the library's thread, which tells the views itself
    // when it ends: the test waits for it and leaves its notice out.
    const auto settled = [&] {
        // Waits at most 500 times 10 ms, five seconds, for the library's thread. Taking the
        // notices before it ends would let a late one turn up in the next check.
        for (int i = 0; i < 500 && library->isThreadRunning(); ++i)
            juce::Thread::sleep (10);
        auto lines = harness.TakeNotifications();
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].contains ("DF_BUILD_SEARCH_QUERY"))
                lines.remove (i);
        return lines;
    };
    // Rebuilds the list, shows group 0 and returns the entry's index in those results, or -1 if it
    // is not there. The search goes 64 past the group's count and checks every entry for null, so
    // an index without a sound is passed over.
    const auto soundInAll = [&] {
        library->BuildSoundList (DT_INSTRUMENT_PLUGIN, type, {}, 0, true);
        library->SelectGroup (0);
        settled();
        for (int i = 0; i < library->GetGroupSoundCount (type, 0) + 64; ++i)
            if (auto* sound = library->GetSound (i); sound != nullptr && sound->GetName() == synth.name)
                return i;
        return -1;
    };
    const int index = soundInAll();
    ASSERT_GE (index, 0) << "the plug-in is listed under All";

    // Its description is kept in its description file, where the next start reads it.
    EXPECT_EQ (FormatValue (CallServer (DT_INSTRUMENT_PLUGIN, DF_DESCRIPTION, ServerValue::FromInt (index), ServerValue::FromString ("Warm pads"))),
               "str:Warm pads");
    // Comparing the whole list shows that the change sent one notice and no other.
    EXPECT_EQ (settled(), juce::StringArray ("DT_INSTRUMENT_PLUGIN DF_DESCRIPTION - - -"));
    const auto descriptionFile = harness.GetLibrary().getChildFile ("Plugin Descriptions").getChildFile ("Fake Synth.plugin");
    ASSERT_TRUE (descriptionFile.existsAsFile());
    EXPECT_TRUE (descriptionFile.loadFileAsString().contains ("Warm pads"));

    // A category index of 0 adds nothing; the named category gets the sound, once.
    CallServer (type, DF_ADD_TO_LIST, ServerValue::FromInt (0), ServerValue::FromInt (index));
    CallServer (type, DF_ADD_TO_LIST, ServerValue::FromInt (mine), ServerValue::FromInt (index));
    CallServer (type, DF_ADD_TO_LIST, ServerValue::FromInt (mine), ServerValue::FromInt (index));
    EXPECT_EQ (library->GetGroupSoundCount (type, mine), 1);
    EXPECT_EQ (library->GetSoundName (type, mine, 0), synth.name);
    EXPECT_TRUE (settled().isEmpty()) << "an addition tells nobody";

    // Taken out of the category shown: the genre list and a missing index do nothing.
    library->BuildSoundList (DT_INSTRUMENT_PLUGIN, type, {}, 0, true);
    // Removal counts within the category on show, so Mine has to be selected first. Its single
    // sound then has index 0.
    ASSERT_TRUE (library->SelectGroup (mine));
    settled();
    CallServer (DT_GENRE_SOUND_CATEGORY, DF_REMOVE_FROM_LIST, ServerValue::FromInt (0));
    CallServer (type, DF_REMOVE_FROM_LIST);
    EXPECT_EQ (library->GetGroupSoundCount (type, mine), 1);
    EXPECT_TRUE (settled().isEmpty());
    CallServer (type, DF_REMOVE_FROM_LIST, ServerValue::FromInt (0));
    EXPECT_EQ (library->GetGroupSoundCount (type, mine), 0);
    EXPECT_EQ (settled(), juce::StringArray ("DT_INSTRUMENT_PLUGIN_CATEGORY DF_REMOVE_FROM_LIST - - -"));

    // Set aside: only with an index, and then the views hear of it.
    const int quarantined = library->GetQuarantinedCount();
    // The results still show Mine, which is empty by now, so the earlier index no longer applies
    // and the sound has to be looked up again.
    const int again = soundInAll();
    ASSERT_GE (again, 0);
    CallServer (DT_INSTRUMENT_PLUGIN, DF_QUARANTINE);
    EXPECT_EQ (library->GetQuarantinedCount(), quarantined);
    EXPECT_TRUE (settled().isEmpty());
    CallServer (DT_INSTRUMENT_PLUGIN, DF_QUARANTINE, ServerValue::FromInt (again));
    // The set-aside list is rebuilt before it is counted. The new entry is at the end, at the
    // index equal to the old count.
    library->BuildQuarantinedList();
    EXPECT_EQ (library->GetQuarantinedCount(), quarantined + 1);
    EXPECT_EQ (library->GetQuarantinedName (quarantined), synth.name);
    EXPECT_EQ (settled(), juce::StringArray ("DT_INSTRUMENT_PLUGIN DF_QUARANTINE - - -"));

    // The set-aside list answers its names and renames nothing.
    const auto quarantinedName = [&] { return FormatValue (CallServer (DT_QUARANTINED_PLUGIN, DF_NAME, ServerValue::FromInt (quarantined))); };
    EXPECT_EQ (quarantinedName(), "str:" + synth.name);
    CallServer (DT_QUARANTINED_PLUGIN, DF_NAME, ServerValue::FromInt (quarantined), ServerValue::FromString ("Other"));
    // Rebuilding before the name is read again shows that the rename was not stored anywhere the
    // list is built from.
    library->BuildQuarantinedList();
    EXPECT_EQ (quarantinedName(), "str:" + synth.name);
    EXPECT_EQ (FormatValue (CallServer (DT_QUARANTINED_PLUGIN, DF_NAME, ServerValue::FromInt (quarantined + 1))), "-");
    EXPECT_TRUE (settled().isEmpty());

    // The scan folders read by index; past the list an empty text, without an index nothing.
    const juce::StringArray folders { "/plugins/a", "/plugins/b" };
    const auto before = library->GetVstScanDirectories();
    library->SetVstScanDirectories (folders);
    EXPECT_EQ (FormatValue (CallServer (DT_VST_DIRECTORY, DF_PROPERTIES, ServerValue::FromInt (1))), "str:/plugins/b");
    // With two folders, index 2 is the first past the end. It answers an empty text, while a call
    // without an index answers no value at all.
    EXPECT_EQ (FormatValue (CallServer (DT_VST_DIRECTORY, DF_PROPERTIES, ServerValue::FromInt (2))), "str:");
    EXPECT_EQ (FormatValue (CallServer (DT_VST_DIRECTORY, DF_PROPERTIES)), "-");
    library->SetVstScanDirectories (before);
}

// A pattern and its copy must not drive one player while both are in use. After a cut the source
// is out of the track, so the copy can take over the player that already exists.
TEST_F (Clipboard, ACutAudioPatternsCopySharesItsPlayerWhileACopyHasOneOfItsOwn)
{
    const auto file = harness.GetLibrary().getChildFile ("Loops").getChildFile ("sine.wav");
    MixdownTest::SineFile (file);
    PatternData::Ptr pattern;
    TrackData* audio = nullptr;
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        audio = song->AddNewTrack (3, {});
        pattern = new PatternData (audio->GetPatternKind());
        ASSERT_TRUE (pattern->AttachAudioFile (file.getFullPathName(), 120.0, false, true, 120.0, 1.0, true, {}));
        audio->AddPattern (pattern.get());
        // The copy and cut below pass no index and act on the selected pattern.
        audio->SelectPattern (audio->IndexOfChildObject (pattern.get()), true);
    }
    // The player is not ready as soon as the file is attached, and without this wait the pointer
    // read next could still be null.
    MixdownTest::Rig::WaitForPlayer (*pattern);
    auto* player = pattern->GetAudioPlayer();
    ASSERT_NE (player, nullptr);
    auto& buffer = harness.GetServer().GetSetManager().GetCopyBuffer();

    // A copy leaves the source in place: the copied pattern plays from a player of its own.
    CallServer (DT_PATTERN, DF_COPY);
    ASSERT_NE (buffer.GetPattern (0), nullptr);
    EXPECT_NE (buffer.GetPattern (0)->GetAudioPlayer(), nullptr);
    EXPECT_NE (buffer.GetPattern (0)->GetAudioPlayer(), player);

    // A cut takes the source away: the copy carries on with the source's own player.
    CallServer (DT_PATTERN, DF_CUT);
    ASSERT_LT (audio->IndexOfChildObject (pattern.get()), 0);
    ASSERT_NE (buffer.GetPattern (0), nullptr);
    // The second copy has replaced the first in the buffer, so the player now matches the source's
    // where it differed before.
    EXPECT_EQ (buffer.GetPattern (0)->GetAudioPlayer(), player);
    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_GE (audio->IndexOfChildObject (pattern.get()), 0) << "undo gives the pattern back";
    // Undo must not build a new player: the pattern returns with the one it had, although the
    // buffer's copy refers to it as well.
    EXPECT_EQ (pattern->GetAudioPlayer(), player);
}

// A rack file is put in the library, found in the results and removed by index. It has to leave
// its folder and turn up in the trash with the record needed to restore it.
TEST_F (Clipboard, ARemovedLibraryItemGoesToTheTrashNotForGood)
{
    const auto xdg = harness.GetLibrary().getParentDirectory().getChildFile ("xdg");
    // The desktop trash is looked for under this variable, so pointing it at a folder beside the
    // test library keeps the user's own trash out of it. The old value must stay replaced until
    // the last check.
    ScopedEnvironment trash { "XDG_DATA_HOME", xdg.getFullPathName() };
    const auto item = harness.GetLibrary().getChildFile ("Racks").getChildFile ("Later.rack");
    ASSERT_TRUE (item.getParentDirectory().createDirectory());
    ASSERT_TRUE (item.replaceWithText ("<rack/>"));
    auto* library = harness.GetServer().GetSoundManager();
    // The file was written behind the library's back, so the library is loaded again before the
    // list is built.
    library->Load();
    library->BuildSoundList (DT_SONG, 62, {}, 3, true);
    int index = -1;
    if (auto* group = library->GetResultsGroup (0))
        for (int i = 0; i < group->GetCount(); ++i)
            if (group->GetSound (i) != nullptr && group->GetSound (i)->GetName() == "Later")
                index = i;
    ASSERT_GE (index, 0);

    // The type says instrument plug-in, but the index counts in the results on show, so the rack
    // found above is what gets removed.
    CallServer (DT_INSTRUMENT_PLUGIN, DF_REMOVE, ServerValue::FromInt (index));
    EXPECT_FALSE (item.existsAsFile());
    EXPECT_TRUE (xdg.getChildFile ("Trash/files/Later.rack").existsAsFile()) << "in the trash, to be put back";
    // The trash keeps the file itself under files and a record of where it came from under info.
    // Without that record a file manager could not put it back.
    EXPECT_TRUE (xdg.getChildFile ("Trash/info/Later.rack.trashinfo").existsAsFile());
}
