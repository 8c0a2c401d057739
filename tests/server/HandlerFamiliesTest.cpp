// The transpose, velocity, live-control, usage and panic handlers, and the loop and marker rows
// that need a model set up by hand, through the real server: results, model state and the
// notifications the views receive.

#include "app/NumericHelpers.h"
#include "model/ClipSceneData.h"
#include "model/ControllerMap.h"
#include "model/LiveControlData.h"
#include "model/LiveControlListData.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SemitoneArray.h"
#include "model/SetManager.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerLock.h"
#include "server/ServerNames.h"
#include "server/UndoHistory.h"
#include "server/ControlInputManager.h"
#include "plugins/SoundManager.h"
#include "tests/common/ServerHarness.h"
#include "tests/server/BadArgumentSweep.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

namespace
{
// Server calls take a target type, a function id and up to two arguments. In these tests a1 mostly
// carries an object index and a2 the new value or switch; {} passes an empty value.
const auto yes = ServerValue::FromBool (true);
const auto no = ServerValue::FromBool (false);
// The type of a number matters to the handlers, so the tests name it at each call: DF_VELOCITY
// with real (1.0) stores 127, while integer (1) just reads the velocity.
ServerValue real (double x) { return ServerValue::FromDouble (x); }
ServerValue integer (int x) { return ServerValue::FromInt (x); }

// GoogleTest builds a new fixture for each test, so model changes and undo points do not carry
// over. The song starts with one track holding one pattern over beats 0 to 8, which is why index 0
// addresses them in the calls below.
class HandlerFamilies : public ::testing::Test
{
protected:
    HandlerFamilies()
    {
        song = harness.AddSong ("Song");
        track = harness.AddTrack (song, "Bass");
        pattern = harness.AddPattern (track, 0.0, 8.0);
    }

    // Selects every note of the pattern, not just the new one, so after two calls both notes are
    // selected and a transpose applies to both. The returned raw pointer does not keep the note
    // alive; it is good for as long as the pattern holds the note.
    NoteData* AddSelectedNote (int pitch, double start)
    {
        auto note = pattern->AddNote (pitch, start, start + 1.0);
        pattern->SelectAllNotes();
        return note.get();
    }

    // The order of calls gives the index used in a1: the first control is 0, the next 1. An
    // unselected control can still be addressed by that index, and it serves to show which calls
    // reach the selection and which the addressed control.
    LiveControlData* AddControl (bool selected)
    {
        auto* control = new LiveControlData();
        song->GetLiveControlList()->AddControl (control);
        control->SetSelected (selected);
        return control;
    }

    // Taking the notifications also empties the queue. A call whose result is dropped therefore
    // discards what the setup caused, so that the next comparison sees just the calls made after
    // it. An empty queue gives an empty string.
    juce::String Notifications() { return harness.TakeNotifications().joinIntoString (" | "); }

    ServerHarness harness;
    SongData* song = nullptr;
    TrackData* track = nullptr;
    PatternData* pattern = nullptr;
};
} // namespace

// An octave step is all or nothing over the selected notes. From 20 and 60, one step down gives 8
// and 48; the next would take 8 to -4, so 48 stays as well, although 36 would be a valid pitch.
TEST_F (HandlerFamilies, OctaveStepsOnNotesTakeOneNoteUndoPointAndMoveNoneOutOfRange)
{
    // Lists the pitches from the lowest row up, whatever the notes' start times. A row is written
    // once per note in it, so two notes on one pitch would show twice.
    auto pitches = [this] {
        juce::String out;
        for (int row = 0; row < SemitoneArray::numRows; ++row)
            for (int i = 0; i < pattern->GetNotes()->GetRowCount (row); ++i)
                out << row << " ";
        return out.trim();
    };
    AddSelectedNote (20, 0.0);
    AddSelectedNote (60, 1.0);
    auto* history = harness.GetServer().GetUndoHistory();
    // Starts from an empty history, so that CanUndo tells about the transposes alone.
    history->Clear();

    EXPECT_TRUE (CallServer (DT_NOTE, DF_TRANSPOSE_OCTAVE_DOWN, {}, no).IsEmpty());
    EXPECT_EQ (pitches(), "20 60") << "the inline ids act only for a true a2";
    EXPECT_FALSE (history->CanUndo());
    Notifications();
    EXPECT_TRUE (CallServer (DT_NOTE, DF_TRANSPOSE_OCTAVE_DOWN, {}, yes).IsEmpty());
    EXPECT_EQ (pitches(), "8 48");
    EXPECT_EQ (Notifications(), "DT_GLOBAL DF_UNDO - - - | DT_NOTE DF_TRANSPOSE - - -") << "the undo point, then the change";
    CallServer (DT_NOTE, DF_TRANSPOSE_OCTAVE_DOWN, {}, yes);
    EXPECT_EQ (pitches(), "8 48") << "one note would leave 0..127: none moves";

    // One undo must lead from 8 48 straight back to the start. A separate point for the refused
    // second step would make this undo stop at 8 48.
    CallServer (DT_GLOBAL, DF_UNDO, {}, yes);
    EXPECT_EQ (pitches(), "20 60");
    EXPECT_FALSE (history->CanUndo()) << "the steps took one (DT_NOTE, DF_UNDO) point";

    // The transposes act on selected notes, so the selection is made again here and does not
    // depend on surviving the undo.
    pattern->SelectAllNotes();
    CallServer (DT_PATTERN, DF_TRANSPOSE_OCTAVE_UP, integer (0), yes);
    EXPECT_EQ (pitches(), "32 72");
    // An int 1 works as a true a2 here: 32 and 72 each go down one semitone.
    CallServer (DT_PATTERN, DF_TRANSPOSE_SEMITONE_DOWN, integer (0), integer (1));
    EXPECT_EQ (pitches(), "31 71");
    // 3e9 does not fit an int, and the smallest int has no positive counterpart, so the two calls
    // try both the conversion of the amount and the arithmetic on it, once through the pattern and
    // once through the note target.
    CallServer (DT_PATTERN, DF_TRANSPOSE_RELATIVE, integer (0), real (3e9));
    CallServer (DT_NOTE, DF_TRANSPOSE_RELATIVE, {}, integer (std::numeric_limits<int>::min()));
    EXPECT_EQ (pitches(), "31 71") << "amounts far out move nothing and overflow nothing";
}

// Unlike the note steps, these transposes are stored settings, and the call answers with the
// stored value.
TEST_F (HandlerFamilies, TransposesOfStoredSettingsAndTheirBadAmounts)
{
    struct Row
    {
        int target, function;
        ServerValue a1, a2;
        // The expected answer as FormatValue writes it, with the type in front, so an answer of
        // the right number but the wrong type fails too.
        const char* result;
    };
    // The order of the rows matters, because they share one set. The first stores 5 on the track,
    // and the next three must still answer 5: 3e9, the largest int (5 more would overflow) and NaN
    // change nothing. The text "7" is not read as a number and leaves 0. A bad index depends on
    // the target: track 7 gives "-", while rack 99 answers with the new value.
    const Row rows[] = {
        { DT_TRACK, DF_TRANSPOSE, integer (0), integer (5), "int:5" },
        { DT_TRACK, DF_TRANSPOSE_RELATIVE, integer (0), real (3e9), "int:5" },
        { DT_TRACK, DF_TRANSPOSE_RELATIVE, integer (0), integer (std::numeric_limits<int>::max()), "int:5" },
        { DT_TRACK, DF_TRANSPOSE, integer (0), real (std::numeric_limits<double>::quiet_NaN()), "int:5" },
        { DT_TRACK, DF_TRANSPOSE, integer (0), ServerValue::FromString ("7"), "int:0" },
        { DT_TRACK, DF_TRANSPOSE_RELATIVE, integer (7), integer (1), "-" },
        { DT_RACK, DF_TRANSPOSE, integer (99), integer (4), "int:4" },
        { DT_SIGNAL_CHAIN, DF_TRANSPOSE, integer (3), integer (1), "-" },
        { DT_PATTERN, DF_TRANSPOSE, integer (0), integer (4), "-" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (FormatValue (CallServer (row.target, row.function, row.a1, row.a2)), row.result)
            << GetDataFunctionName (row.function) << " " << FormatValue (row.a2);
}

// Here a step too far stops at the limit, where a note transpose would refuse to move: 60 + 5
// gives 65, but 60 + 1000000 gives 127 and 0 - 1 stays 0.
TEST_F (HandlerFamilies, ALiveControlsMidiByteStaysInRange)
{
    auto* control = AddControl (true);
    for (const auto& [start, step, expected] : { std::tuple { 0, -1, 0 }, std::tuple { 127, 1, 127 }, std::tuple { 60, 5, 65 },
                                                  std::tuple { 60, 1000000, 127 } })
    {
        // Writing the start value directly makes each round independent of the one before.
        // Whatever this causes is then discarded, so the text checked below comes from the call
        // alone.
        control->SetMidiByteOne (start);
        Notifications();
        EXPECT_EQ (CallServer (DT_LIVE_CONTROL, DF_TRANSPOSE_RELATIVE, integer (0), integer (step)).GetInt(), expected);
        const auto said = Notifications();
        // All three notifications are expected even when the byte does not change, as in the 0 and
        // 127 rounds. The name itself is left open; the check on the end of the text ties the last
        // notification to this control by its uid.
        EXPECT_TRUE (said.startsWith ("DT_LIVE_CONTROL DF_TRANSPOSE - - - | DT_LIVE_CONTROL DF_MIDI_BYTE_ONE - - - | DT_LIVE_CONTROL DF_NAME str:"))
            << said;
        EXPECT_TRUE (said.endsWith (control->GetUidString())) << said;
    }
    // The last round left the byte at 127, so one semitone down gives 126.
    CallServer (DT_LIVE_CONTROL, DF_TRANSPOSE_SEMITONE_DOWN, integer (0), yes);
    EXPECT_EQ (control->GetMidiByteOne(), 126);
}

// A velocity is a fraction of 127 at the server and a whole step in the note. Setting 0.5 means
// 63.5, which is stored as 64, and the answer is the stored step, 64 / 127, not the 0.5 that was
// sent.
TEST_F (HandlerFamilies, VelocitiesCrossAsFractionsAndAreStoredAsSteps)
{
    auto* note = AddSelectedNote (60, 0.0);
    auto* other = AddSelectedNote (64, 2.0);
    other->SetVelocity (100);
    // The answers below are checked against this note, so it has to be the current one while two
    // notes exist.
    pattern->GetNotes()->SetCurrentNote (note, true);

    EXPECT_DOUBLE_EQ (CallServer (DT_NOTE, DF_VELOCITY, integer (0), real (0.5)).GetDouble(), 64 / 127.0);
    EXPECT_EQ (note->GetVelocity(), 64);
    EXPECT_DOUBLE_EQ (CallServer (DT_NOTE, DF_VELOCITY, {}, real (1.0)).GetDouble(), 1.0);
    EXPECT_EQ (note->GetVelocity(), 127);

    // Read after the two writes instead of expecting the 100 set above, since this test does not
    // say what they do to the second note.
    const int kept = other->GetVelocity();
    // Bad amounts are ignored, not clamped: clamping -1e12 would bring the velocity down to 0, yet
    // it has to stay at 127.
    for (const double bad : { 1e12, -1e12, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        EXPECT_DOUBLE_EQ (CallServer (DT_NOTE, DF_VELOCITY, integer (0), real (bad)).GetDouble(), 1.0) << bad;
        CallServer (DT_NOTE, DF_VELOCITY_RELATIVE, integer (0), real (bad));
        EXPECT_EQ (note->GetVelocity(), 127) << bad;
        EXPECT_EQ (other->GetVelocity(), kept) << bad;
    }
    // Half the range is 63.5 steps and counts as 64 here too, so 127 drops to 63. The relative
    // call answers empty, unlike the absolute one, so the result is read from the note.
    EXPECT_TRUE (CallServer (DT_NOTE, DF_VELOCITY_RELATIVE, integer (0), real (-0.5)).IsEmpty());
    EXPECT_EQ (note->GetVelocity(), 127 - 64);
    EXPECT_DOUBLE_EQ (CallServer (DT_NOTE, DF_VELOCITY, {}, integer (1)).GetDouble(), 63 / 127.0) << "an int only reads";
}

// A range call changes every selected control, while a1 picks the one whose value is answered. A
// value call changes the control that a1 addresses, selected or not, which is why c can be used
// for it.
TEST_F (HandlerFamilies, RangesChangeEverySelectedControlAndValuesClampUnlessCrossfading)
{
    auto* a = AddControl (true);
    auto* b = AddControl (true);
    auto* c = AddControl (false);
    a->SetLowRangeX (0.4f);
    b->SetLowRangeX (0.2f);
    Notifications();

    // The requested high of 0.1 lies below both lows, so each control's high stops at its own low:
    // 0.4 for a, which is also the answer, and 0.2 for b. The unselected c keeps 1.0.
    EXPECT_FLOAT_EQ (CallServer (DT_LIVE_CONTROL, DF_RANGE_HIGH_X, integer (0), real (0.1)).GetDouble(), 0.4f);
    EXPECT_FLOAT_EQ (b->GetHighRangeX(), 0.2f) << "high = low on every selected control";
    EXPECT_FLOAT_EQ (c->GetHighRangeX(), 1.0f);
    EXPECT_EQ (harness.TakeNotifications().size(), 2) << "one notification per selected control";

    // Index 1 addresses b, yet a takes the new high as well because it is selected.
    CallServer (DT_LIVE_CONTROL, DF_RANGE_LOW_Y, integer (1), real (0.25));
    CallServer (DT_LIVE_CONTROL, DF_RANGE_HIGH_Y, integer (1), real (0.75));
    EXPECT_FLOAT_EQ (b->GetLowRangeY(), 0.25f);
    EXPECT_FLOAT_EQ (a->GetHighRangeY(), 0.75f);
    EXPECT_FLOAT_EQ (c->GetHighRangeY(), 1.0f);

    // X reaches its target: the track's post gain, as a fader position.
    c->SetTargetX (track, DT_TRACK, DF_POST_GAIN, -1);
    // 3.0 is clamped to 1.0 before it reaches the target, so the track's gain is that of fader
    // position 1.0.
    EXPECT_FLOAT_EQ (CallServer (DT_LIVE_CONTROL, DF_VALUE_X, integer (2), real (3.0)).GetDouble(), 1.0f);
    EXPECT_DOUBLE_EQ (track->GetOutputRack()->GetGain(), PositionToGain (1.0, 0.8, -50.0));
    // After the change to a crossfade control, 3.0 on X is kept as sent, while -1.0 on Y still
    // ends at 0.
    c->SetControlType (LiveControlData::crossfadeControl);
    EXPECT_FLOAT_EQ (CallServer (DT_LIVE_CONTROL, DF_VALUE_X, integer (2), real (3.0)).GetDouble(), 3.0f);
    EXPECT_FLOAT_EQ (CallServer (DT_LIVE_CONTROL, DF_VALUE_Y, integer (2), real (-1.0)).GetDouble(), 0.0f);
    EXPECT_FLOAT_EQ (CallServer (DT_LIVE_CONTROL, DF_VALUE_X, integer (2), real (1e300)).GetDouble(), 3.0f)
        << "beyond a float: only reads";
    // The three controls have indexes 0 to 2, so 3 names none and the answer is empty.
    EXPECT_TRUE (CallServer (DT_LIVE_CONTROL, DF_VALUE_X, integer (3), real (0.5)).IsEmpty());

    // With both axes linked, the test can tell which one is cleared: a2 of 1 means Y, and X must
    // keep its target. The single notification at the end also shows that the refused axis 2
    // announced nothing.
    c->SetTargetY (track, DT_TRACK, DF_POST_GAIN, -1);
    Notifications();
    CallServer (DT_LIVE_CONTROL, DF_UNLEARN_LIVE_CONTROL_LINK, integer (2), integer (2));
    EXPECT_EQ (c->GetTargetY(), track) << "axis 2 does nothing";
    CallServer (DT_LIVE_CONTROL, DF_UNLEARN_LIVE_CONTROL_LINK, integer (2), integer (1));
    EXPECT_EQ (c->GetTargetY(), nullptr);
    EXPECT_EQ (c->GetTargetX(), track);
    EXPECT_EQ (Notifications(), "DT_GLOBAL DF_LEARN - - -");
}

TEST_F (HandlerFamilies, LearnUiFalseClearsBothFlagsOfTheSongsControllerMap)
{
    auto& map = song->GetControllerMap();
    // Sets both flags first, as the checks for false would otherwise hold without the call doing
    // anything.
    map.StartLearn (DT_TRACK, DF_MUTE, -1, false);
    map.EnterLearnUiMode();
    ASSERT_TRUE (map.IsLearning() && map.IsLearnUiMode());
    EXPECT_FALSE (CallServer (DT_CONTROLLER_ACTION, DF_LEARN_UI, {}, no).GetBool());
    EXPECT_FALSE (map.IsLearning());
    EXPECT_FALSE (map.IsLearnUiMode());
    EXPECT_FALSE (CallServer (DT_CONTROLLER_ACTION, DF_LEARN_HARDWARE, {}, {}).GetBool());
    EXPECT_TRUE (CallServer (DT_TRACK, DF_LEARN_UI, {}, yes).IsEmpty()) << "no other target learns";
    EXPECT_FALSE (map.IsLearnUiMode());
}

// The notifications are compared with an empty text without being discarded first, so building the
// fixture must leave none pending either. The indexes cover negative, zero, positive, beyond an
// int and no value at all.
TEST_F (HandlerFamilies, APluginParameterOutsideTheProcessorsListAnswersEmptyAndEchoesNothing)
{
    // No processor is selected in the new rack: every index answers empty.
    for (const auto& a1 : { integer (-2), integer (0), integer (3), real (3e9), ServerValue() })
        EXPECT_TRUE (CallServer (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, a1, real (0.5)).IsEmpty());
    EXPECT_EQ (Notifications(), "");
}

TEST_F (HandlerFamilies, UsageCountsPanicSwitchesAndEditorToggles)
{
    auto* second = harness.AddTrack (song, "Keys");
    song->SetSelectedChild (0);
    auto* rack = track->GetOutputRack();
    // Both tracks now play into one rack, which is what the reference count of 2 stands for.
    second->SetOutputRack (rack);
    // Selects the shared rack, because the signal chain call with index 42 further down is
    // expected to answer for the selected rack.
    song->GetRackBank()->SetSelectedChild (song->GetRackBank()->IndexOfChildObject (rack));
    const int rackIndex = song->GetRackBank()->IndexOfChildObject (rack);
    EXPECT_EQ (CallServer (DT_RACK, DF_PLUGIN_REF_COUNT, integer (rackIndex)).GetInt(), 2);

    // Kept as a baseline: the count while the copy buffer refers to the rack must equal the count
    // before.
    const int used = CallServer (DT_RACK, DF_IS_USED, integer (rackIndex)).GetInt();
    auto& buffer = harness.GetServer().GetSetManager().GetCopyBuffer();
    TrackData::Ptr copy = new TrackData();
    copy->SetOutputRack (rack);
    buffer.Clear();
    buffer.SetType (DT_TRACK);
    buffer.Add (copy.get(), true);
    // Drops the test's own hold on the copied track, so that just the buffer's hold is left while
    // the count is taken.
    copy = nullptr;
    EXPECT_EQ (CallServer (DT_RACK, DF_IS_USED, integer (rackIndex)).GetInt(), used) << "the copy buffer's holds do not count";
    buffer.Clear();
    EXPECT_EQ (CallServer (DT_SIGNAL_CHAIN, DF_IS_USED, integer (42)).GetInt(), used) << "the selected rack";
    EXPECT_FALSE (CallServer (DT_DRUM_SAMPLER, DF_IS_USED, integer (0)).GetBool());
    EXPECT_TRUE (CallServer (DT_RACK, DF_IS_USED, integer (3000)).IsEmpty());

    // The false call has to come first, since the count is compared with zero and the true call
    // adds blocks.
    CallServer (DT_GLOBAL, DF_PANIC, {}, no);
    EXPECT_EQ (harness.GetMidiBackend().GetTimedBlocks().size(), 0u) << "a false a2 does nothing";
    CallServer (DT_GLOBAL, DF_PANIC, {}, yes);
    EXPECT_EQ (harness.GetMidiBackend().GetTimedBlocks().size(), 2064u) << "the output's all-notes-off";

    Notifications();
    EXPECT_TRUE (CallServer (DT_TRACK, DF_FORCE_RIGHT_CLICK, {}, yes).GetBool());
    EXPECT_TRUE (CallServer (DT_GLOBAL, DF_LIVE_MODE, {}, integer (1)).GetBool());
    EXPECT_EQ (Notifications(), "DT_GLOBAL DF_FORCE_RIGHT_CLICK bool:true - - | DT_GLOBAL DF_LIVE_MODE int:1 - -")
        << "on the global target whatever the call's, with the caller's value";

    struct Toggle
    {
        int target, function;
        // Each row names the getter of the flag that its call should set, so one loop can check
        // five separate flags of the pattern.
        bool (PatternData::*get)() const noexcept;
    };
    const Toggle toggles[] = {
        { DT_PATTERN_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, &PatternData::GetShowCurveEditor },
        { DT_DRUM_SOUND_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, &PatternData::GetShowDrumSoundCurveEditor },
        { DT_PATTERN, DF_SHOW_NOTE_VELOCITY_EDITOR, &PatternData::GetShowNoteVelocityEditor },
        { DT_PATTERN, DF_SHOW_NOTE_PAN_EDITOR, &PatternData::GetShowNotePanEditor },
        { DT_PATTERN, DF_SHOW_BEAT_DETECT_EDITOR, &PatternData::GetShowBeatDetectEditor },
    };
    for (const auto& t : toggles)
    {
        SCOPED_TRACE (GetDataFunctionName (t.function));
        const auto result = CallServer (t.target, t.function, integer (0), integer (1));
        EXPECT_TRUE (result.GetBool());
        EXPECT_TRUE ((pattern->*t.get)());
        // The notification carries bool:true although the caller sent int 1, in contrast to the
        // live mode call above, which passes on int:1.
        EXPECT_EQ (Notifications(), GetDataTypeName (t.target) + " " + GetDataFunctionName (t.function) + " bool:true - -");
        EXPECT_TRUE (CallServer (t.target, t.function, integer (0), ServerValue::FromString ("0")).GetBool()) << "a text only reads";
    }
    // This flag belongs to the song, not to the pattern, so the call needs no index and the check
    // reads the song.
    EXPECT_TRUE (CallServer (DT_RACK_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, {}, yes).GetBool());
    EXPECT_TRUE (song->GetShowRackCurveEditor());

    // A full rescan lists every plug-in file of the scan folders.
    auto* sounds = harness.GetServer().GetSoundManager();
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    // A text file with a plug-in's file name is enough, as the test compares the paths found and
    // does not need the plug-in to load.
    ASSERT_TRUE (folder.getFile().getChildFile ("Synth.so").replaceWithText ("not a real plug-in"));
    sounds->SetVstScanDirectories ({ folder.getFile().getFullPathName() });
    CallServer (DT_PLUGIN_LIST, DF_BUILD_VST_SCAN_LIST, yes);
    EXPECT_EQ (sounds->GetFoundPluginFiles(), juce::StringArray (folder.getFile().getChildFile ("Synth.so").getFullPathName()));
    // The destructor of juce::TemporaryFile can remove a file or an empty folder, but not one with
    // contents, so the folder is deleted here first.
    folder.getFile().deleteRecursively();
}

// The start of the loop stays and its length changes. From 4 to 8 the length is 4: expanding makes
// it 8 and the end 12, contracting makes it 2 and the end 6. The end is put back to 8 in between
// so that both start from the same loop.
TEST_F (HandlerFamilies, LoopsOfPatternsHalveAndDoubleAndBadBeatsChangeNothing)
{
    pattern->SetViewportUpperBound (64.0);
    pattern->SetLoop (true);
    pattern->SetLoopStart (4.0);
    pattern->SetLoopEnd (8.0);
    CallServer (DT_PATTERN, DF_LOOP_EXPAND, integer (0), yes);
    EXPECT_DOUBLE_EQ (pattern->GetLoopEndBeat(), 12.0);
    pattern->SetLoopEnd (8.0);
    CallServer (DT_PATTERN, DF_LOOP_CONTRACT, integer (0), yes);
    EXPECT_DOUBLE_EQ (pattern->GetLoopEndBeat(), 6.0);
    CallServer (DT_PATTERN, DF_LOOP_CONTRACT, integer (0), no);
    EXPECT_DOUBLE_EQ (pattern->GetLoopEndBeat(), 6.0);

    // While timeline recording the song's loop stays, and the views still hear of it.
    song->SetLoop (false, 0.0, 8.0);
    song->SetRecordingFlag (true);
    Notifications();
    EXPECT_FALSE (CallServer (DT_SONG, DF_LOOP, {}, yes).GetBool());
    EXPECT_TRUE (Notifications().endsWith ("DT_SONG DF_LOOP - - -"));
    // Ends the recording state before the marker checks, which are meant for a song that is not
    // recording.
    song->SetRecordingFlag (false);

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    song->SetPlayStartMarker (2.0);
    // No call here gives the song's paste marker a good value; the 2.0 expected of it is the one
    // set as play start marker. The other positions have no fixed expectation and just need to
    // stay finite.
    for (const double bad : { nan, inf, -inf })
    {
        EXPECT_DOUBLE_EQ (CallServer (DT_SONG, DF_PLAY_START_MARKER, {}, real (bad)).GetDouble(), 2.0);
        CallServer (DT_SONG, DF_PASTE_MARKER, {}, real (bad));
        CallServer (DT_SONG, DF_PLAY_MARKER, {}, real (bad));
        CallServer (DT_PATTERN, DF_PLAY_START_MARKER, integer (0), real (bad));
        CallServer (DT_PATTERN, DF_PASTE_MARKER, integer (0), real (bad));
        EXPECT_DOUBLE_EQ (song->GetPasteMarker(), 2.0);
        EXPECT_TRUE (std::isfinite (song->GetPlayPosition()));
        EXPECT_TRUE (std::isfinite (pattern->GetLoopPlayStart()));
        EXPECT_TRUE (std::isfinite (pattern->GetPasteMarker()));
    }
    // A finite beat before the start is handled differently from an infinite one: -2.0 moves the
    // marker to 0, where -inf left it at 2.0.
    EXPECT_DOUBLE_EQ (CallServer (DT_SONG, DF_PLAY_START_MARKER, {}, real (-2.0)).GetDouble(), 0.0);
    // The pattern starts at beat 0, a hair before 1e-17, so a strict comparison would pass over
    // it.
    EXPECT_EQ (CallServer (DT_PATTERN, DF_FIND_NEXT_BY_BEAT, integer (0), real (1e-17)).GetInt(), 0)
        << "a pattern within the near-equality tolerance of the beat is found";
}

namespace
{
// Every id of the transpose, viewport, live-control, usage, transport and loop families.
const std::initializer_list<int> kFamilyFunctions = {
    DF_TRANSPOSE, DF_TRANSPOSE_OCTAVE_UP, DF_TRANSPOSE_OCTAVE_DOWN, DF_TRANSPOSE_RESET, DF_TRANSPOSE_SEMITONE_UP,
    DF_TRANSPOSE_SEMITONE_DOWN, DF_TRANSPOSE_RELATIVE, DF_VELOCITY, DF_VELOCITY_RELATIVE, DF_DEFAULT_VELOCITY,
    DF_VIEWPORT_NOTE_MOVE, DF_VIEWPORT_NOTE_ZOOM, DF_VIEWPORT_NOTE_LOW, DF_VIEWPORT_NOTE_HIGH, DF_VIEWPORT_NOTE_UPPER_BOUND,
    DF_VIEWPORT_NOTE_LOWER_BOUND, DF_KEYBOARD_CLOSE_SPLIT, DF_KEYBOARD_OPEN_SPLIT, DF_KEYBOARD_TOGGLE_OPEN_CLOSE_SPLIT,
    DF_FIRST_VISIBLE_TRACK_INDEX, DF_VALUE_X, DF_VALUE_Y, DF_RANGE_HIGH_X, DF_RANGE_LOW_X, DF_RANGE_HIGH_Y, DF_RANGE_LOW_Y,
    DF_UNLEARN_LIVE_CONTROL_LINK, DF_LEARN_HARDWARE, DF_LEARN_UI, DF_PLUGIN_PARAMETER, DF_PLUGIN_REF_COUNT, DF_IS_USED,
    DF_SHOW_CURVE_EDITOR, DF_SHOW_NOTE_VELOCITY_EDITOR, DF_SHOW_NOTE_PAN_EDITOR, DF_SHOW_BEAT_DETECT_EDITOR, DF_PLAY,
    DF_PAUSE, DF_STOP, DF_RECORD, DF_RECORD_CLIPS_TO_TIMELINE, DF_PLAY_STOP_RECORD_TOGGLE, DF_PLAY_PENDING,
    DF_PLAY_PENDING_BEAT, DF_OVERDUB, DF_LOOP, DF_LOOP_COUNT, DF_LOOP_CONTRACT, DF_LOOP_EXPAND, DF_PLAY_MARKER,
    DF_PLAY_START_MARKER, DF_PLAY_START_RESET, DF_PASTE_MARKER, DF_FIND_NEXT_BY_BEAT,
};
} // namespace

TEST_F (HandlerFamilies, BadObjectsAndAmountsOnEveryTargetLeaveTheSetUnchanged)
{
    // Gives the sweep a second track, a selected note and a selected control, so that there is
    // something a bad argument could change.
    harness.AddTrack (song, "Keys");
    AddSelectedNote (60, 0.0);
    AddControl (true);
    // The check sees a real change.
    const auto before = SetFileXml (harness);
    // Without this check the sweep could pass just because the XML never shows a change. The
    // marker stays at 3.0 for the sweep, and the earlier text is not used again.
    CallServer (DT_SONG, DF_PLAY_START_MARKER, {}, real (3.0));
    ASSERT_NE (SetFileXml (harness), before);
    SweepBadArguments (harness, kFamilyFunctions);
}

// Does not use the fixture, whose constructor adds a song: the same ids must also cope with a set
// in which there is no song, track or pattern to find.
TEST (HandlerFamiliesWithoutASong, BadObjectsAndAmountsOnEveryTargetLeaveTheSetUnchanged)
{
    ServerHarness harness;
    SweepBadArguments (harness, kFamilyFunctions);
}
