/*
 * Drives the server's object calls (remove, move, cut, paste, duplicate, find) on a small song and
 * checks that the model stays consistent and that undo and redo restore the same objects. The
 * fixture builds the song and selects a path down to a drum sampler; the tests then send calls
 * that name an object by type and index, so the selection decides which parent is meant. Results
 * are read straight from the model, partly under the server lock, and are compared by object
 * address as well as by content. The clock is a test clock that moves only when a test moves it,
 * and it is switched back when the fixture goes.
 */
#include "instruments/DrumSampler.h"
#include "model/CopyBuffer.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/SetManager.h"
#include "model/SignalChainData.h"
#include "model/StreamProcessorData.h"
#include "server/ServerNames.h"
#include "server/UndoHistory.h"
#include "tests/server/CaseRunner.h"
#include "tests/server/ModelInvariants.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
/** A song of two tracks on the test clock; the first track's rack has a chain whose
    instrument is a drum sampler of five pads, and the first track's pattern has one note on
    each pad's row, the pad's index apart in start. */
class ObjectRemoval : public ::testing::Test
{
protected:
    // Builds the model in two stages: the harness helpers add song, tracks and pattern first, then
    // the rest is put together directly on the model objects under the server lock, which is held
    // to the end of the constructor.
    ObjectRemoval()
    {
        UseTestClock (true);
        // Must equal the initial value of `now`, since Advance() counts on from that member: the
        // first Advance() sets 12000.
        SetTestClockMs (10000);
        song = harness.AddSong ("Song");
        drums = harness.AddTrack (song, "Drums");
        keys = harness.AddTrack (song, "Keys");
        pattern = harness.AddPattern (drums, 0, 8);

        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // These selections form the path that the calls rely on: song to drums track, track to its
        // pattern, and below rack to chain. A call such as DF_REMOVE on DT_STREAM_PROCESSOR passes
        // just a slot index, and the chain it acts on comes from here.
        song->SetSelectedChild (0);
        drums->SetSelectedChild (0);
        chain = new SignalChainData();
        drums->GetOutputRack()->AppendChild (chain.get());
        drums->GetOutputRack()->SetSelectedChild (0);
        effect = new StreamProcessorData (3);
        // The index -1 leaves the place to the chain. The effect goes in before the instrument,
        // yet the instrument ends up at index 0, as
        // SlotRemovalKeepsTheInstrumentIndexAndUndoGivesTheSameSlotsBack asserts before it adds
        // anything.
        chain->AddProcessor (effect.get(), -1);
        slot = new StreamProcessorData (4);
        chain->AddProcessor (slot.get(), -1);
        slot->CreateDrumSampler();
        sampler = slot->GetDrumSampler();
        for (int i = 0; i < 5; ++i)
            sampler->AddSound();
        // The start equals the pad's index, so a note tells which pad it belongs to: pad 3 has one
        // note from 3 to 3.5. A note that lands on a wrong row therefore shows up as a wrong start
        // in NotesByPad().
        for (int i = 0; i < 5; ++i)
            pattern->AddNote (sampler->GetSoundNote (i), i, i + 0.5);
    }

    // The destructor body runs before the members are destroyed, so the harness is torn down with
    // the test clock already off.
    ~ObjectRemoval() override { UseTestClock (false); }

    // Puts 2000 ms between two calls. Without it, calls in a row carry the same test time, which
    // matters where a test wants them to be separate steps for undo.
    void Advance() { now += 2000; SetTestClockMs (now); }

    /** The keys track's rack from outside: the drums track plays into it too, a curve of the
        first rack and a live control aim at it. */
    void AimAtKeysRack()
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        auto* rack = keys->GetOutputRack();
        // The drums track leaves its own rack for this one. Its former rack stays in the bank at
        // index 0, so the curve added to it below outlives the removal of the keys rack and can be
        // checked afterwards.
        drums->SetOutputRack (rack);
        AutomationCurveData::Ptr curve = new AutomationCurveData();
        curve->SetTarget (rack, DT_RACK, DF_POST_GAIN, -1);
        song->GetRackBank()->GetRack (0)->GetAutomationSet()->AddCurve (curve.get());
        LiveControlData::Ptr control = new LiveControlData();
        song->GetLiveControlList()->AddControl (control.get());
        control->SetTargetX (rack, DT_RACK, DF_POST_GAIN, -1);
    }

    /** Each pad's note starts, by pad object: a pad keeps its notes when these stay. */
    std::map<const DrumSound*, std::vector<double>> NotesByPad() const
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        std::map<const DrumSound*, std::vector<double>> byPad;
        for (int i = 0; i < sampler->GetNumSounds(); ++i)
        {
            const int row = sampler->GetSoundNote (i);
            // The lookup creates the entry even when the row holds no note, so a pad that lost its
            // notes appears with an empty list and the comparison fails instead of passing over
            // it.
            auto& starts = byPad[sampler->GetSound (i).get()];
            for (int n = 0; n < pattern->GetNoteCountAtPitch (row); ++n)
                starts.push_back (pattern->GetNoteAtPitch (row, n)->GetStart());
        }
        return byPad;
    }

    // Counts over all 128 rows, not just those of the pads. NotesByPad() can't see a note stranded
    // on a row without a pad; this count does.
    int NoteCount() const
    {
        int count = 0;
        for (int row = 0; row < 128; ++row)
            count += pattern->GetNoteCountAtPitch (row);
        return count;
    }

    // Declared first, so it is built before the other members and destroyed after them: the
    // counted pointers below let go of their objects while the harness still exists.
    ServerHarness harness;
    SongData* song = nullptr;
    TrackData* drums = nullptr;
    TrackData* keys = nullptr;
    PatternData* pattern = nullptr;
    // Counted pointers, unlike the raw ones above: they keep chain and slots alive after a call
    // has taken them out of the model, so a test can still compare addresses after an undo.
    SignalChainData::Ptr chain;
    StreamProcessorData::Ptr effect, slot;
    DrumSampler* sampler = nullptr;
    juce::uint32 now = 10000;
};
} // namespace

TEST_F (ObjectRemoval, MovingADrumSoundRotatesTheRowsSoEveryPadKeepsItsNotes)
{
    // The drum sound calls carry a pad index and no sampler, so the fixture's sampler has to be
    // the server's current one for the rest of the test to mean anything.
    ASSERT_EQ (harness.GetServer().GetCurrentDrumSampler(), sampler);
    const auto before = NotesByPad();
    const auto moved = sampler->GetSound (1);

    harness.TakeNotifications();
    // Moving pad 1 to index 3 turns the order 0 1 2 3 4 into 0 2 3 1 4. The note starting at 1
    // must go to the row of index 3, and those starting at 2 and 3 each move to the row one index
    // lower. A plain swap of two rows would give pads 2 and 3 the wrong notes.
    EXPECT_EQ (FormatValue (CallServer (DT_DRUM_SOUND, DF_LIST_INDEX, ServerValue::FromInt (1), ServerValue::FromInt (3))), "int:3");
    EXPECT_EQ (sampler->GetSound (3), moved);
    EXPECT_EQ (NotesByPad(), before) << "rotated, not swapped: the pads between keep theirs too";
    EXPECT_TRUE (harness.TakeNotifications().contains ("DT_DRUM_SOUND DF_REMOVE - - -"));

    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (sampler->GetSound (1), moved) << "the undo puts the pad back";
    EXPECT_EQ (NotesByPad(), before);

    // A pad that is not there moves nothing, neither the rows.
    Advance();
    // With five pads the valid indices are 0 to 4, so 9 lies past the end and -1 before the start.
    CallServer (DT_DRUM_SOUND, DF_LIST_INDEX, ServerValue::FromInt (9), ServerValue::FromInt (0));
    CallServer (DT_DRUM_SOUND, DF_LIST_INDEX, ServerValue::FromInt (-1), ServerValue::FromInt (0));
    EXPECT_EQ (sampler->GetSound (1), moved);
    EXPECT_EQ (NotesByPad(), before);
    EXPECT_EQ (NoteCount(), 5);
}

TEST_F (ObjectRemoval, RemovingADrumSoundTakesItsRowAndLeavesTheOtherPadsTheirs)
{
    const auto before = NotesByPad();
    // Holding the pad keeps its address from being reused while it is out of the sampler, so
    // finding the same address after the undo proves that it is the same object.
    const auto removed = sampler->GetSound (2);

    EXPECT_EQ (FormatValue (CallServer (DT_DRUM_SOUND, DF_REMOVE, ServerValue::FromInt (2))), "int:3")
        << "the selected pad (the last) stays below the new count";
    EXPECT_EQ (sampler->GetNumSounds(), 4);
    EXPECT_EQ (NoteCount(), 4);
    const auto after = NotesByPad();
    // Looks only at the pads that are left, which is enough because the pad count was checked
    // above. A pad unknown to `before` would make at() throw and so fail the test.
    for (auto& [pad, starts] : after)
        EXPECT_EQ (starts, before.at (pad));

    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (sampler->GetSound (2), removed);
    EXPECT_EQ (NotesByPad(), before);
    // The redo is compared with the state after the first removal, so it has to shift the rows of
    // the later pads again and not just drop the pad.
    CallServer (DT_GLOBAL, DF_REDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (NotesByPad(), after);

    // Missing pads: the rows stay.
    CallServer (DT_DRUM_SOUND, DF_REMOVE, ServerValue::FromInt (9));
    CallServer (DT_DRUM_SOUND, DF_REMOVE, ServerValue::FromString ("x"));
    EXPECT_EQ (NoteCount(), 4);
    EXPECT_EQ (NotesByPad(), after);
}

TEST_F (ObjectRemoval, SlotRemovalKeepsTheInstrumentIndexAndUndoGivesTheSameSlotsBack)
{
    ASSERT_EQ (chain->GetInstrumentIndex(), 0);
    StreamProcessorData::Ptr midi = new StreamProcessorData (2);
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // The new slot goes in front of the instrument although the index is again -1. The order
        // is now midi, instrument, effect, with the instrument at index 1.
        chain->AddProcessor (midi.get(), -1);
    }
    ASSERT_EQ (chain->GetInstrumentIndex(), 1);

    CallServer (DT_STREAM_PROCESSOR, DF_REMOVE, ServerValue::FromInt (0));
    EXPECT_EQ (chain->GetInstrumentIndex(), 0) << "the slot before the instrument lowers its index";
    EXPECT_TRUE (chain->HasInstrument());
    EXPECT_EQ (chain->GetInstrument(), slot.get());

    Advance();
    // After the first removal the instrument has moved down to index 0, so the same call now hits
    // the instrument itself.
    CallServer (DT_STREAM_PROCESSOR, DF_REMOVE, ServerValue::FromInt (0));
    EXPECT_FALSE (chain->HasInstrument()) << "removing the instrument clears has-instrument";

    // Two undos for two removals: the first puts the instrument back, the second the slot before
    // it, which raises the instrument index from 0 to 1 again.
    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    ASSERT_EQ (chain->GetCount(), 3);
    EXPECT_EQ (chain->GetProcessor (0), midi.get()) << "the very same slots";
    EXPECT_EQ (chain->GetInstrument(), slot.get());
    EXPECT_EQ (chain->GetInstrumentIndex(), 1);
}

TEST_F (ObjectRemoval, RemovalBroadcastReachesViewsWhileSuspendedExceptForChains)
{
    auto& server = harness.GetServer();
    auto& view = harness.GetView();
    int songsWhenHeard = -1;
    harness.RunOnMessageThread ([&]
    {
        view.onUpdate = [&] (const ServerNotification& n)
        {
            // Keeps the song count from the first matching notification only; the value -1 means
            // that none has been heard yet.
            if (n.target == DT_STREAM_PROCESSOR && n.function == DF_REMOVE && songsWhenHeard < 0)
                songsWhenHeard = harness.GetSet().GetCount();
        };
    });
    harness.TakeNotifications();

    // Returns what the view hears during the suspension alone. The first Take() drops older
    // entries, and the second comes before notifications are resumed, so anything delivered on
    // resuming is not counted. The whole sequence runs as one piece on the message thread.
    auto removeSuspended = [&] (int target, const ServerValue& a1)
    {
        juce::StringArray heard;
        harness.RunOnMessageThread ([&]
        {
            view.Take();
            server.SetNotificationsSuspended (true);
            CallServer (target, DF_REMOVE, a1);
            heard = view.Take();
            server.SetNotificationsSuspended (false);
        });
        return heard.joinIntoString (" | ");
    };

    // A slot reaches the views with the call's own target; a chain stays silent while
    // suspended.
    EXPECT_EQ (removeSuspended (DT_STREAM_PROCESSOR, ServerValue::FromInt (0)), "DT_STREAM_PROCESSOR DF_REMOVE - - -");
    EXPECT_EQ (removeSuspended (DT_SIGNAL_CHAIN, ServerValue::FromInt (0)), "");
    EXPECT_EQ (drums->GetOutputRack()->GetCount(), 0);

    // A rack, and a song while it is still listed.
    EXPECT_EQ (removeSuspended (DT_RACK, ServerValue::FromInt (1)), "DT_STREAM_PROCESSOR DF_REMOVE - - -");
    EXPECT_EQ (keys->GetOutputRack(), nullptr);
    // The slot and rack removals above have already set the value, so it is reset to let the
    // callback record the song removal.
    songsWhenHeard = -1;
    EXPECT_EQ (removeSuspended (DT_SONG, {}), "DT_STREAM_PROCESSOR DF_REMOVE - - -");
    EXPECT_EQ (songsWhenHeard, 1) << "the views hear of the song before it leaves the set";
    EXPECT_EQ (harness.GetSet().GetCount(), 0);
    // The callback refers to a local of this test, while the harness belongs to the fixture and
    // outlives the test body. It has to be cleared before the local goes out of scope.
    harness.RunOnMessageThread ([&] { view.onUpdate = nullptr; });
}

TEST_F (ObjectRemoval, ARackRemovedFromOutsideLeavesNothingAimingAtIt)
{
    auto& server = harness.GetServer();
    auto* rack = keys->GetOutputRack();
    // Keeps the rack alive once the bank has dropped it, so that the pointer comparisons after
    // undo and redo stay valid.
    RackData::Ptr kept (rack);
    AimAtKeysRack();
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        // Here the buffer is given the rack itself as one more holder that the removal has to
        // clear; in the cut test below the buffer must keep its contents.
        server.GetSetManager().GetCopyBuffer().CopyRack (rack, DT_RACK);
    }
    const int bankIndex = song->GetRackBank()->IndexOfChildObject (rack);
    ASSERT_GE (bankIndex, 0);

    CallServer (DT_RACK, DF_REMOVE, ServerValue::FromInt (bankIndex));
    EXPECT_LT (song->GetRackBank()->IndexOfChildObject (rack), 0);
    EXPECT_EQ (drums->GetOutputRack(), nullptr);
    EXPECT_EQ (keys->GetOutputRack(), nullptr);
    // The two kinds of aim end differently: the curve disappears from its set as a whole, while
    // the live control stays in its list with an empty target. The undo has to bring back the
    // curve and refill the control.
    EXPECT_EQ (song->GetRackBank()->GetRack (0)->GetAutomationSet()->GetNumCurves(), 0);
    EXPECT_EQ (song->GetLiveControlList()->GetControl (0)->GetTargetX(), nullptr);
    EXPECT_EQ (server.GetSetManager().GetCopyBuffer().GetType(), 0) << "the copy buffer held the rack";
    EXPECT_TRUE (song->GetRackBank()->GetMasterRack() == song->GetRackBank()->GetRack (song->GetRackBank()->GetCount() - 1));

    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (song->GetRackBank()->IndexOfChildObject (rack), bankIndex) << "back in the bank at its place";
    EXPECT_EQ (drums->GetOutputRack(), rack);
    EXPECT_EQ (keys->GetOutputRack(), rack);
    ASSERT_EQ (song->GetRackBank()->GetRack (0)->GetAutomationSet()->GetNumCurves(), 1);
    EXPECT_EQ (song->GetRackBank()->GetRack (0)->GetAutomationSet()->GetCurve (0)->GetTargetObject(), rack);
    EXPECT_EQ (song->GetLiveControlList()->GetControl (0)->GetTargetX(), rack);

    CallServer (DT_GLOBAL, DF_REDO, {}, ServerValue::FromBool (true));
    EXPECT_LT (song->GetRackBank()->IndexOfChildObject (rack), 0);
    EXPECT_EQ (keys->GetOutputRack(), nullptr);
}

TEST_F (ObjectRemoval, ARackCutFromOutsideLeavesNothingAimingAtItAndPastesAsNewRacks)
{
    auto& server = harness.GetServer();
    auto* bank = song->GetRackBank();
    auto* rack = keys->GetOutputRack();
    RackData::Ptr kept (rack);
    AimAtKeysRack();
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        song->SetSelectedChild (0); // the cut names the rack; the selection is elsewhere
        bank->SetSelectedChild (0);
    }
    const int bankIndex = bank->IndexOfChildObject (rack);
    // The cut is given this index explicitly while rack 0 is selected, so a handler that went by
    // the selection would cut the wrong rack and fail the checks below.
    ASSERT_EQ (bankIndex, 1);

    CallServer (DT_RACK, DF_CUT, ServerValue::FromInt (bankIndex));
    EXPECT_LT (bank->IndexOfChildObject (rack), 0);
    EXPECT_EQ (drums->GetOutputRack(), nullptr);
    EXPECT_EQ (keys->GetOutputRack(), nullptr);
    EXPECT_EQ (bank->GetRack (0)->GetAutomationSet()->GetNumCurves(), 0);
    EXPECT_EQ (song->GetLiveControlList()->GetControl (0)->GetTargetX(), nullptr);
    auto& buffer = server.GetSetManager().GetCopyBuffer();
    ASSERT_EQ (buffer.GetType(), DT_RACK) << "the removal must not empty the buffer the cut just filled";
    EXPECT_NE (buffer.GetFirstObject (DT_RACK), rack) << "the buffer holds a copy";

    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (bank->IndexOfChildObject (rack), bankIndex) << "the same rack, back at its place";
    EXPECT_EQ (drums->GetOutputRack(), rack);
    EXPECT_EQ (keys->GetOutputRack(), rack);
    ASSERT_EQ (bank->GetRack (0)->GetAutomationSet()->GetNumCurves(), 1);
    EXPECT_EQ (bank->GetRack (0)->GetAutomationSet()->GetCurve (0)->GetTargetObject(), rack);
    EXPECT_EQ (song->GetLiveControlList()->GetControl (0)->GetTargetX(), rack);
    CallServer (DT_GLOBAL, DF_REDO, {}, ServerValue::FromBool (true));
    EXPECT_LT (bank->IndexOfChildObject (rack), 0);

    // Two pastes of the one copy: two racks of their own, the master rack last.
    const int before = bank->GetCount();
    CallServer (DT_RACK, DF_PASTE);
    CallServer (DT_RACK, DF_PASTE);
    ASSERT_EQ (bank->GetCount(), before + 2);
    // The pasted racks go in before the master rack, so the first takes the master's old index.
    // With a count of 2 before, the copies are at 1 and 2 and the master moves to 3.
    auto* first = bank->GetRack (before - 1);
    auto* second = bank->GetRack (before);
    EXPECT_NE (first, second);
    EXPECT_NE (first, rack);
    EXPECT_TRUE (bank->GetRack (bank->GetCount() - 1)->IsMasterRack());
    EXPECT_EQ (first->GetName(), rack->GetName());
    {
        const ServerLock::ScopedLockType sl (server.GetServerLock());
        // Renaming one copy shows whether the two pastes share an object or its data: the other
        // must still carry the name of the cut rack.
        first->SetName ("Changed", true);
    }
    EXPECT_EQ (second->GetName(), rack->GetName()) << "independent copies";
    const ServerLock::ScopedLockType sl (server.GetServerLock());
    EXPECT_TRUE (BrokenInvariants (*song, &harness.GetSet()).isEmpty()) << BrokenInvariants (*song, &harness.GetSet()).joinIntoString ("; ");
}

TEST_F (ObjectRemoval, ASongSavedAfterARackCutReloadsAsTheModelInMemory)
{
    auto* rack = keys->GetOutputRack();
    AimAtKeysRack();
    const int bankIndex = song->GetRackBank()->IndexOfChildObject (rack);
    CallServer (DT_RACK, DF_CUT, ServerValue::FromInt (bankIndex));
    ASSERT_LT (song->GetRackBank()->IndexOfChildObject (rack), 0);

    // Written and read back, nothing names the cut rack: the tracks play into nothing and the
    // curve and the link that aimed at it are gone or empty, as in memory.
    const auto folder = harness.GetLibrary().getChildFile ("Cut");
    ASSERT_TRUE (folder.createDirectory());
    CallServer (DT_SONG, DF_SAVE, {}, ServerValue::FromString (folder.getChildFile ("Cut Rack").getFullPathName()));
    // The save may still be running as a job when the call returns; the file is read only after
    // the jobs are done.
    harness.WaitForJobs();
    // The load derives each timeline's selected pattern again; that selection is left out.
    const auto describe = [&]
    {
        auto xml = juce::parseXML (harness.DescribeSet());
        // Walks root, set, song and track, and strips the attribute from the track elements only.
        // Other differences between the saved and the loaded model still show in the text.
        for (auto* set : xml->getChildIterator())
            for (auto* savedSong : set->getChildIterator())
                for (auto* track : savedSong->getChildWithTagNameIterator ("track"))
                    track->removeAttribute ("selected_child");
        return xml->toString();
    };
    const auto expected = describe(); // the save names the song after its file
    const auto file = folder.getChildFile ("Cut Rack").getChildFile ("Cut Rack.song");
    ASSERT_TRUE (file.existsAsFile());
    // Searches the raw text for the rack's uid, which finds a leftover reference in whatever
    // element or attribute it might be.
    EXPECT_FALSE (file.loadFileAsString().contains (rack->GetUid().toString())) << "a dangling reference to the cut rack";

    // Keeps the old song alive during the load. If it were freed, the loaded song could get the
    // same address and the check that they differ would mean nothing.
    const SongData::Ptr old (song);
    ASSERT_TRUE (CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (file.getFullPathName())).GetBool());
    // Loading goes on after DF_LOAD has returned, so completion is polled, with the jobs drained
    // before each question.
    ASSERT_TRUE (WaitUntil ([&] { harness.WaitForJobs(); return CallServer (DT_SONG, DF_LOAD_COMPLETE).GetBool(); }, 20000));
    auto* loaded = harness.GetServer().GetSong (-1);
    ASSERT_NE (loaded, old.get());
    // The text covers the whole set, so equality also shows that the loaded song took the old
    // one's place and was not added beside it.
    EXPECT_EQ (describe(), expected);
    const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
    EXPECT_TRUE (BrokenInvariants (*loaded, &harness.GetSet()).isEmpty()) << BrokenInvariants (*loaded, &harness.GetSet()).joinIntoString ("; ");
}

TEST_F (ObjectRemoval, DuplicatingADrumSoundCopiesItsRowAndLeavesTheOtherPadsTheirs)
{
    const auto before = NotesByPad();
    const auto source = sampler->GetSound (1);

    CallServer (DT_DRUM_SOUND, DF_DUPLICATE, ServerValue::FromInt (1));
    ASSERT_EQ (sampler->GetNumSounds(), 6);
    EXPECT_EQ (sampler->GetSound (1), source);
    auto after = NotesByPad();
    // The copy goes in right after its source, at index 2, and the former pads 2 to 4 move up one,
    // rows included. Both source and copy then have one note starting at 1.
    const auto* copy = sampler->GetSound (2).get();
    EXPECT_EQ (after.at (copy), before.at (source.get())) << "the copy has the source pad's notes";
    after.erase (copy);
    EXPECT_EQ (after, before) << "every other pad keeps its notes";

    // Missing pads duplicate nothing, neither a row.
    Advance();
    for (auto bad : { ServerValue::FromInt (9), ServerValue::FromInt (-1), ServerValue::FromString ("x"), ServerValue() })
        CallServer (DT_DRUM_SOUND, DF_DUPLICATE, bad);
    EXPECT_EQ (sampler->GetNumSounds(), 6);
    EXPECT_EQ (NoteCount(), 6);

    // A single undo takes back the duplication itself, so the refused calls before it must not
    // have left undo steps of their own.
    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    EXPECT_EQ (sampler->GetNumSounds(), 5);
    EXPECT_EQ (NotesByPad(), before);
}

TEST_F (ObjectRemoval, FindingByUidComparesTheTextAndKeepsTheSelectionOnAMiss)
{
    auto& set = harness.GetSet();
    const auto uid = pattern->GetUidString();
    // Near misses of a real uid: text that differs in case or is one character longer must not
    // match, so the comparison has to be exact and not by a parsed value.
    for (auto text : { juce::String ("0"), uid.toUpperCase(), uid + "0", juce::String() })
    {
        const auto found = CallServer (DT_SONG, DF_FIND_BY_UID, ServerValue::FromString (text), ServerValue::FromBool (true));
        EXPECT_EQ (found.GetServerObject(), nullptr) << text;
        EXPECT_EQ (set.GetSelectedChildIndex(), 0) << "the selection stays";
    }
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        // Selects the other track first. Otherwise track 0 would already be selected and the check
        // after the find could not tell whether the find selected anything.
        song->SetSelectedChild (1);
    }
    // The search is not limited to the target type: asked on DT_TRACK it returns a pattern, and
    // below on DT_GLOBAL a song.
    const auto found = CallServer (DT_TRACK, DF_FIND_BY_UID, ServerValue::FromString (uid), ServerValue::FromBool (true));
    EXPECT_EQ (found.GetServerObject(), pattern);
    EXPECT_EQ (song->GetSelectedChildIndex(), 0) << "the path to the pattern is selected";
    EXPECT_TRUE (pattern->IsSelected());
    EXPECT_EQ (CallServer (DT_GLOBAL, DF_FIND_BY_UID, ServerValue::FromString (song->GetUidString())).GetServerObject(), song);
    EXPECT_EQ (FormatValue (CallServer (DT_PATTERN, DF_FIND_INDEX_BY_UID, ServerValue::FromString (uid))), "int:0");
}


TEST_F (ObjectRemoval, BadArgumentsToEveryFunctionKeepTheModelSound)
{
    const int functions[] = { DF_REMOVE, DF_REMOVE_RANGE, DF_ADD_RANGE, DF_SELECT, DF_IS_SELECTED, DF_SELECT_ALL, DF_DESELECT_ALL,
                              DF_ANY_CHILDREN_SELECTED, DF_SELECTED_PATTERNS_ON_SAME_TRACK, DF_FIND_BY_UID, DF_FIND_INDEX_BY_UID,
                              DF_FIND_INDEX_BY_NAME, DF_FIND_INDEX_BY_XY, DF_LIST_INDEX, DF_PROPERTIES, DF_COPY, DF_CUT,
                              DF_PASTE, DF_CLEAR_CLIPBOARD, DF_CAN_PASTE, DF_CAN_EDIT, DF_DUPLICATE, DF_DRAGGING_COPY,
                              DF_DRAGGING_CUT, DF_DRAGGING_PASTE, DF_DRAGGING_CLEAR_CLIPBOARD };
    // Values that slip through careless checks: the largest 32-bit int overflows when one is
    // added, NaN makes ordinary range comparisons false, and an infinity has no int value to
    // convert to. The last string is 33 hex digits in mixed case.
    const ServerValue bad[] = { ServerValue::FromInt (1000), ServerValue::FromInt (2147483647), ServerValue::FromInt (-1),
                                ServerValue::FromInt (128), ServerValue::FromDouble (std::nan ("")),
                                ServerValue::FromDouble (HUGE_VAL), ServerValue::FromDouble (-HUGE_VAL),
                                ServerValue::FromString ("x"), ServerValue::FromString ("0123456789ABCDEF0123456789abcdef0") };

    // The sweep is cumulative: the model is not rebuilt between pairs, so later functions run on
    // what earlier ones left behind. Since tracks are removed on the way, only the song and the
    // set are used from here on, not the fixture's other pointers.
    for (int function : functions)
        for (int target = 1; target <= 97; ++target)
        {
            // The song and the set would take everything else with them; a song paste adds songs.
            if ((function == DF_REMOVE || function == DF_CUT) && (target == DT_SONG || target == DT_SET))
                continue;
            // The check below demands exactly one song in the set, which a pasted song would break
            // without anything being wrong.
            if (function == DF_PASTE && target == DT_SONG)
                continue;
            for (auto& value : bad)
            {
                CallServer (target, function, value);
                // A valid first index with a bad second argument gets past a check of the first
                // one. It is also a real request: with DF_REMOVE it takes object 0 out.
                CallServer (target, function, ServerValue::FromInt (0), value);
                CallServer (target, function, value, value, value);
            }
            // Taken after the calls of one pair and released before the next, so the check sees a
            // settled model. The assertion ends the test at the first pair that breaks it and
            // names function and target.
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            ASSERT_EQ (harness.GetSet().GetCount(), 1);
            const auto broken = BrokenInvariants (*song, &harness.GetSet());
            ASSERT_TRUE (broken.isEmpty()) << GetDataFunctionName (function) << " " << GetDataTypeName (target) << ": "
                                           << broken.joinIntoString ("; ");
        }
    // Pastes can insert from jobs after their call has returned, so the model is checked once more
    // when the last of them is done.
    harness.WaitForJobs();
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        const auto broken = BrokenInvariants (*song, &harness.GetSet());
        EXPECT_TRUE (broken.isEmpty()) << "after the paste jobs: " << broken.joinIntoString ("; ");
    }
    EXPECT_EQ (song->GetCount(), 1) << "the sweep reached the handlers: (DF_REMOVE, int:0) took the tracks but the master";
    harness.TakeNotifications();
}

TEST_F (ObjectRemoval, EmptyingTheDrumKitCanBeUndone)
{
    // Holds the pads themselves, so that after the undo the sampler can be shown to contain the
    // same objects in the same order, not rebuilt equals.
    std::vector<DrumSound::Ptr> pads;
    for (int i = 0; i < sampler->GetNumSounds(); ++i)
        pads.push_back (sampler->GetSound (i));
    const auto before = NotesByPad();

    CallServer (DT_DRUM_SAMPLER, DF_REMOVE_ALL);
    EXPECT_EQ (sampler->GetNumSounds(), 0);
    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    // Must stop the test on a mismatch, because the loop below reads the sampler by the old
    // indices.
    ASSERT_EQ (sampler->GetNumSounds(), (int) pads.size());
    for (int i = 0; i < (int) pads.size(); ++i)
        EXPECT_EQ (sampler->GetSound (i), pads[(size_t) i]) << "the very same pad " << i;
    // The rows are checked only after the undo: whatever the emptying does to the notes, each pad
    // must have its own back, such as the start 3 for pad 3.
    EXPECT_EQ (NotesByPad(), before);
}
