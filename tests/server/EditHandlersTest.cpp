// The editing handler rows that need a model set up by hand: slots, loop play starts, note
// selections, racks and curve points, through the real server.

#include "instruments/DrumSampler.h"
#include "instruments/DrumSound.h"
#include "model/AutomationCurveData.h"
#include "model/AutomationSetData.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"
#include "tests/server/BadArgumentSweep.h"

#include <gtest/gtest.h>

namespace
{
const auto yes = ServerValue::FromBool (true);
const auto no = ServerValue::FromBool (false);
// The kind of a value counts as well as its number: track, slot and point indexes go out as ints
// through integer, beats and amounts as doubles through real.
ServerValue real (double x) { return ServerValue::FromDouble (x); }
ServerValue integer (int x) { return ServerValue::FromInt (x); }

// The base for the tests below: a real server holding one song, one track and one 16-beat pattern.
// A test puts the model in shape under the lock, sends a command with CallServer outside it, then
// checks the answer, the notifications and the model.
class EditHandlers : public ::testing::Test
{
protected:
    EditHandlers()
    {
        song = harness.AddSong ("Song");
        track = harness.AddTrack (song, "Keys");
        pattern = harness.AddPattern (track, 0.0, 16.0);
        // With child 0 selected in both the song and the track, a call that passes an empty value
        // instead of an index has an object to act on.
        locked ([this] {
            song->SetSelectedChild (0);
            track->SetSelectedChild (0);
        });
        // Setup raises notifications too. They are dropped so that a test sees only what its own
        // calls cause.
        harness.TakeNotifications();
    }

    // Runs f with the server lock held and releases it on return. An ASSERT inside f leaves only
    // f, not the test, so checks after the block still run.
    void locked (const std::function<void()>& f)
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        f();
    }

    /** The track's patterns as "start-end" in list order. */
    juce::String spans()
    {
        juce::StringArray out;
        locked ([&] {
            for (int i = 0; i < track->GetCount(); ++i)
                if (auto* p = track->GetTimelinePattern (i))
                    out.add (juce::String (p->GetStartBeat()) + "-" + juce::String (p->GetEndBeat()));
        });
        return out.joinIntoString (" ");
    }

    ServerHarness harness;
    // These three point into the harness's set and own nothing, so they are good only while the
    // objects stay in it.
    SongData* song = nullptr;
    TrackData* track = nullptr;
    PatternData* pattern = nullptr;
};
} // namespace

TEST_F (EditHandlers, OffOnASlotBypassesItWhileItsOwnPropertyKeepsTheAutomationSense)
{
    // The test keeps its own reference, so the slot can be read through this pointer to the end
    // whatever the chain does with it.
    StreamProcessorData::Ptr slot = new StreamProcessorData (3);
    locked ([&] {
        auto* chain = new SignalChainData (1);
        track->GetOutputRack()->AddSignalChain (chain, -1);
        track->GetOutputRack()->SetSelectedChild (0);
        chain->AddProcessor (slot.get(), -1);
    });
    harness.TakeNotifications();
    // The calls below name the slot by index 0. If that index found another slot or none, their
    // answers would say nothing about this one.
    ASSERT_EQ (harness.GetServer().GetStreamProcessor (0), slot.get());

    // The command takes the plain sense, active or not, and stores the opposite: false turns the
    // bypass on. What the views hear is DF_BYPASS, not the DF_ACTIVE that was sent.
    EXPECT_EQ (FormatValue (CallServer (DT_STREAM_PROCESSOR, DF_ACTIVE, integer (0), no)), "bool:false");
    EXPECT_TRUE (slot->GetBypass());
    EXPECT_TRUE (harness.TakeNotifications().contains ("DT_STREAM_PROCESSOR DF_BYPASS - - -"));
    EXPECT_EQ (FormatValue (CallServer (DT_STREAM_PROCESSOR, DF_ACTIVE, integer (0), yes)), "bool:true");
    EXPECT_FALSE (slot->GetBypass());

    // Automation and live controls set the slot's own DF_ACTIVE property: true bypasses there.
    locked ([&] { slot->SetProperty (DF_ACTIVE, -1, yes); });
    EXPECT_TRUE (slot->GetBypass());
    // Without a second argument the call only reads. The property was set to true, which bypasses,
    // so the command answers false.
    EXPECT_EQ (FormatValue (CallServer (DT_STREAM_PROCESSOR, DF_ACTIVE, integer (0))), "bool:false");
}

TEST_F (EditHandlers, ALassoOverAFrozenTrackLeavesItsPatternsUnselected)
{
    // Added after the fixture's track, so it is row 1 for the lasso and the playing track is row
    // 0.
    auto* frozen = harness.AddTrack (song, "Frozen");
    auto* held = harness.AddPattern (frozen, 4.0, 8.0);
    locked ([&] { frozen->Freeze (juce::File(), false); });
    ASSERT_TRUE (frozen->IsFrozen());

    // The lasso spans beats 2 to 12 over rows 0 and 1. Both patterns, 0 to 16 and 4 to 8, reach
    // into it, so only the freeze can account for the different outcome.
    CallServer (DT_SONG, DF_LASSO_START, real (2.0), integer (0));
    CallServer (DT_SONG, DF_LASSO_END, real (12.0), integer (1), yes);
    locked ([&] {
        EXPECT_TRUE (pattern->IsSelected()) << "the playing track's pattern";
        EXPECT_FALSE (held->IsSelected()) << "the frozen track's pattern";
    });
}

TEST_F (EditHandlers, ALoopedPatternSplitsIntoOnePatternPerPassFromItsPlayStart)
{
    struct Case { double playStart; const char* expected; };
    // The loop is 4 beats long. From play start 0 the 16 beats make four whole passes. From 1 the
    // first pass has only 3 beats left, giving 0-3, then come 3-7, 7-11 and 11-15, and the last
    // beat remains as 15-16.
    for (const auto c : { Case { 0.0, "0-4 4-8 8-12 12-16" }, Case { 1.0, "0-3 3-7 7-11 11-15 15-16" } })
    {
        locked ([&] {
            // The fixture's pattern leaves the track here, so pattern must not be used in the rest
            // of this test. The same call clears the pieces of the first case before the second.
            track->ChildListData::ClearChildren();
            PatternData::Ptr looped = new PatternData (PatternData::midiPattern);
            looped->SetEndBeat (16.0);
            looped->SetLoop (true);
            looped->SetLoopStart (0.0);
            looped->SetLoopEnd (4.0);
            looped->SetLoopPlayStart (c.playStart);
            // The split call names no pattern, so it works on the selected ones.
            looped->SetSelected (true);
            track->AppendChild (looped.get());
        });
        CallServer (DT_PATTERN, DF_SPLIT, {}, yes);
        EXPECT_EQ (spans(), c.expected) << "play start " << c.playStart;
        locked ([&] {
            for (int i = 0; i < track->GetCount(); ++i)
                EXPECT_TRUE (track->GetTimelinePattern (i)->IsSelected());
        });
    }
}

TEST_F (EditHandlers, GlueJoinsTheSelectedNotesOfARowAcrossAnUnselectedOne)
{
    locked ([&] {
        pattern->AddNote (60, 1.0, 1.5);
        pattern->AddNote (60, 2.0, 2.5);
        pattern->AddNote (60, 3.0, 3.5);
        pattern->AddNote (60, 5.0, 5.5);
        pattern->SelectAllNotes();
        // Index 1 is the note at beat 2.0. Dropping it from the selection leaves a hole between
        // the selected notes at 1.0, 3.0 and 5.0.
        pattern->SelectNote (60, 1, false);
    });
    CallServer (DT_NOTE, DF_GLUE, {}, yes);
    EXPECT_TRUE (harness.TakeNotifications().contains ("DT_NOTE DF_GLUE - - -"));
    locked ([&] {
        // The count is asserted because the two reads below need a note at index 0. The glued note
        // runs from the start of the first selected note to the end of the last, 1.0 to 5.5.
        ASSERT_EQ (pattern->GetNoteCountAtPitch (60), 1) << "the unselected note between is gone";
        EXPECT_EQ (pattern->GetNoteAtPitch (60, 0)->GetStart(), 1.0);
        EXPECT_EQ (pattern->GetNoteAtPitch (60, 0)->GetEnd(), 5.5);
    });
}

TEST_F (EditHandlers, ANoteSplitsAtABeatInsideIt)
{
    locked ([&] {
        pattern->AddNote (62, 1.0, 3.0);
        pattern->SelectAllNotes();
    });
    // With -1 for both indexes the server looks up the selected note. Were there none, the first
    // split below would leave the count at 1 for the wrong reason.
    ASSERT_NE (harness.GetServer().GetNote (-1, -1), nullptr);
    // The note covers 1.0 to 3.0, so 4.0 lies past its end and there is nothing to cut.
    CallServer (DT_NOTE, DF_SPLIT, {}, real (4.0));
    locked ([&] { EXPECT_EQ (pattern->GetNoteCountAtPitch (62), 1) << "outside the note"; });
    CallServer (DT_NOTE, DF_SPLIT, {}, real (2.0));
    // A split is announced as an added note: the old one is shortened to 1.0-2.0 and the part from
    // 2.0 on is new. Only the new part is checked to be unselected.
    EXPECT_TRUE (harness.TakeNotifications().contains ("DT_NOTE DF_ADD - - -"));
    locked ([&] {
        ASSERT_EQ (pattern->GetNoteCountAtPitch (62), 2);
        EXPECT_EQ (pattern->GetNoteAtPitch (62, 0)->GetEnd(), 2.0);
        EXPECT_EQ (pattern->GetNoteAtPitch (62, 1)->GetStart(), 2.0);
        EXPECT_FALSE (pattern->GetNoteAtPitch (62, 1)->IsSelected());
    });
}

TEST_F (EditHandlers, TheCloneOfTheLastTrackLandsLastAndPlaysThroughTheSourceRack)
{
    auto* last = harness.AddTrack (song, "Lead");
    int index = -1;
    // The index is looked up, not assumed, because the clone is expected at the place right after
    // it.
    locked ([&] { index = song->IndexOfChildObject (last); });
    CallServer (DT_TRACK, DF_CLONE, integer (index));
    locked ([&] {
        auto* clone = song->GetTrack (index + 1);
        ASSERT_NE (clone, nullptr);
        EXPECT_EQ (clone->GetName(), "Lead");
        EXPECT_TRUE (clone->IsNameSetByUser());
        // The pointers are compared: both tracks play through one rack object, so a change to that
        // rack is heard on both.
        EXPECT_EQ (clone->GetOutputRack(), last->GetOutputRack());
        EXPECT_EQ (clone->GetCount(), 0) << "no patterns";
        EXPECT_TRUE (song->GetTrack (index + 2) == nullptr || song->GetTrack (index + 2)->IsMasterTrack()) << "before the master only";
    });
}

TEST_F (EditHandlers, ALineReplacesThePointsStrictlyBetweenItsEnds)
{
    AutomationCurveData* curve = nullptr;
    locked ([&] {
        curve = pattern->GetAutomationSet()->AddCurve (new AutomationCurveData (DT_PATTERN_AUTOMATION_CURVE));
        // The curve drives the post gain of the track's own rack.
        curve->SetTarget (track->GetOutputRack(), DT_RACK, DF_POST_GAIN, -1);
        for (double beat : { 2.0, 3.0, 5.0, 6.0 })
            curve->AddPoint (beat, 0.5, false, true);
        // The line commands name no curve, so this one is made the selected one; the assertion
        // below checks that -1 finds it.
        pattern->GetAutomationSet()->SetSelectedChild (0);
    });
    ASSERT_EQ (harness.GetServer().GetPatternAutomationCurve (-1), curve);
    // Reads through the curve pointer taken at the start, so the check after the undo also relies
    // on the undo putting the points back into this same curve object.
    const auto positions = [&] {
        juce::StringArray out;
        locked ([&] {
            for (int i = 0; i < curve->GetNumPoints(); ++i)
                out.add (juce::String (curve->GetPoint (i)->GetPosition()));
        });
        return out.joinIntoString (" ");
    };

    // The index picks the point at beat 2.0, and the answer is the beat where the line starts.
    EXPECT_EQ (FormatValue (CallServer (DT_PATTERN_AUTOMATION_POINT, DF_LINE_START, integer (0))), "real:2.00000");
    EXPECT_EQ (positions(), "2 3 5 6") << "starting at a point adds none";
    CallServer (DT_PATTERN_AUTOMATION_POINT, DF_LINE_DRAG, real (6.0), real (0.25));
    CallServer (DT_PATTERN_AUTOMATION_POINT, DF_LINE_END, real (6.0), real (0.25));
    // The points at 3 and 5 lie between the ends and go. The old point at 6 lies on the end, not
    // inside, so it stays next to the one the line adds there.
    EXPECT_EQ (positions(), "2 6 6");
    // One undo takes back the whole gesture, start, drag and end together.
    CallServer (DT_GLOBAL, DF_UNDO, {}, yes);
    EXPECT_EQ (positions(), "2 3 5 6");
}

TEST_F (EditHandlers, UndoOfARemovedSectionGivesBackTheSamePatterns)
{
    // A second pattern after the removed section, to show that later material moves up.
    PatternData* later = harness.AddPattern (track, 16.0, 20.0);
    const auto before = spans();
    // Removing beats 6 to 8 cuts the first pattern in two: 0-6 stays and 8-16 moves back by 2 to
    // 6-14. The later pattern moves from 16-20 to 14-18.
    CallServer (DT_SONG, DF_REMOVE_SECTION, real (6.0), real (8.0));
    EXPECT_EQ (spans(), "0-6 6-14 14-18");
    CallServer (DT_GLOBAL, DF_UNDO, {}, yes);
    EXPECT_EQ (spans(), before);
    locked ([&] {
        // Equal spans could also come from copies. Comparing pointers shows that the undo brings
        // back the objects themselves, so pointers held elsewhere still fit.
        EXPECT_EQ (track->GetTimelinePattern (0), pattern);
        EXPECT_EQ (track->GetTimelinePattern (1), later);
    });
    CallServer (DT_GLOBAL, DF_REDO, {}, yes);
    EXPECT_EQ (spans(), "0-6 6-14 14-18");
}

TEST_F (EditHandlers, TheRegionOfADrumSoundIsItsSelectedSampleRange)
{
    EXPECT_TRUE (CallServer (DT_DRUM_SOUND, DF_START_REGION, {}, real (0.25)).IsEmpty()) << "no drum sampler";
    StreamProcessorData::Ptr instrument = new StreamProcessorData (4);
    locked ([&] {
        auto* chain = new SignalChainData (1);
        track->GetOutputRack()->AddSignalChain (chain, -1);
        track->GetOutputRack()->SetSelectedChild (0);
        chain->AddProcessor (instrument.get(), -1);
        instrument->CreateDrumSampler();
    });
    auto* sampler = harness.GetServer().GetCurrentDrumSampler();
    ASSERT_NE (sampler, nullptr);
    auto sound = sampler->AddSound();
    sampler->SetSelectedSoundIndex (0);
    harness.TakeNotifications();
    const auto start = CallServer (DT_DRUM_SOUND, DF_START_REGION, {}, real (0.25));
    // The answer is checked against the position the sound now holds, not against the 0.25 that
    // was sent.
    EXPECT_EQ (start.GetDouble(), sound->GetStartPosition());
    EXPECT_TRUE (harness.TakeNotifications().contains ("DT_DRUM_SOUND DF_END_REGION - - -")) << "the start notifies the end";
    CallServer (DT_DRUM_SOUND, DF_END_REGION, {}, real (0.75));
    EXPECT_EQ (FormatValue (CallServer (DT_DRUM_SOUND, DF_END_REGION)), FormatValue (real (sound->GetEndPosition())));
    // A NaN is no usable position: the start stays where it was and the call answers that value.
    EXPECT_EQ (FormatValue (CallServer (DT_DRUM_SOUND, DF_START_REGION, {}, real (std::nan ("")))), FormatValue (start));
}

namespace
{
// The viewport, region, lasso, line, grid, quantize, arrangement and track-setting ids. The two
// zooms to the content and the clone take no amount, and an index that is no int names the
// selected object, so they act.
const std::initializer_list<int> kEditFunctions = {
    DF_VIEWPORT_START, DF_VIEWPORT_END, DF_VIEWPORT_LOWER_BOUND, DF_VIEWPORT_UPPER_BOUND, DF_VIEWPORT_MOVE,
    DF_VIEWPORT_ZOOM, DF_VIEWPORT_FIT, DF_START_REGION, DF_END_REGION, DF_MOVE_REGION, DF_MOVE_REGION_LEFT,
    DF_REGION_SIZE, DF_LASSO_START, DF_LASSO_DRAG, DF_LASSO_END, DF_LINE_START, DF_LINE_DRAG, DF_LINE_END,
    DF_GRID_SIZE, DF_USE_TRIPLETS, DF_ADAPTIVE_GRID, DF_SNAP_TO_GRID, DF_QUANTIZE, DF_QUANTIZE_STRENGTH,
    DF_QUANTIZE_ON_RECORD, DF_SWING_ACTIVE, DF_EDIT_LIVE_CONTROLS, DF_ACTIVE, DF_LAUNCH_BEAT, DF_INSERT_SECTION,
    DF_REMOVE_SECTION, DF_SPLIT, DF_GLUE, DF_COMMIT_CHANGE, DF_ARM_RECORD, DF_MONITOR, DF_INPUT_CHANNEL,
    DF_OUTPUT_CHANNEL, DF_FORCE_MONO, DF_FREEZE, DF_UNFREEZE, DF_TYPE, DF_INTERNAL_PLUGIN_TYPE,
};
} // namespace

TEST_F (EditHandlers, BadObjectsAndAmountsOnEveryTargetLeaveTheSetUnchanged)
{
    // Gives the sweep a note as well, so that an unwanted glue, split or quantize would have
    // something to change.
    locked ([&] { pattern->AddNote (60, 1.0, 2.0); });
    SweepBadArguments (harness, kEditFunctions);
}

// The same sweep with no song added, so the handlers run with no song, track or pattern of the
// test's to find.
TEST (EditHandlersWithoutASong, BadObjectsAndAmountsOnEveryTargetLeaveTheSetUnchanged)
{
    ServerHarness harness;
    SweepBadArguments (harness, kEditFunctions);
}
