// Scripted edits in the piano roll while the song plays on the engine's own thread: every
// gesture, key nudge and audition goes through the server's lock, which the audio thread takes
// too, and the editors hold no lock of their own while they call it (the ThreadSanitizer run
// checks the hand-over).

#include "tests/views/editors/EditorFixture.h"

#include "views/editors/MidiEditorControl.h"
#include "views/editors/NoteAutomationEditor.h"

using namespace EditorTesting;

namespace
{
class EditingWhilePlaying : public EditorFixture
{
};
} // namespace

TEST_F (EditingWhilePlaying, GesturesKeysAndAuditionsRunBesideTheAudioThread)
{
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    ui.Run ([] { GetOptions().play_notes_in_midi_editor = true; });
    auto grid = ui.Make<MidiEditorControl>();
    ui.Show (*grid, { 10, 10, gridWidth, gridHeight });
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->SetGridSize (0.25);
        Pattern()->SetSnapToGrid (true);
    }
    FrameView();
    ui.Run ([&] { forward = [&] (const ServerNotification& n) { grid->ServerValueChanged (n); }; });
    ChangeRecorder recorder;
    ui.GetServer().StartPump (1);
    Call (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true));

    const auto rowY = [&] (int pitch) {
        int y = 0;
        ui.Run ([&] { y = grid->RowTop (pitch) + 5; });
        return y;
    };
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    for (int round = 0; round < 20; ++round)
    {
        Pass();
        const juce::Point<int> at (20 + round * 25, rowY (48 + round));
        // A double click adds a note (and auditions it), a drag on moves its end, Right nudges it.
        ui.Press (*grid, at, left);
        ui.Release (*grid, at, left);
        ui.Press (*grid, at, left, UiHarness::Source::mouse, 0, 50);
        ui.Drag (*grid, at + juce::Point<int> (30, 0), left);
        ui.Drag (*grid, at + juce::Point<int> (60, 0), left);
        ui.Release (*grid, at + juce::Point<int> (60, 0), left);
        ui.KeyTo (*grid, juce::KeyPress (juce::KeyPress::rightKey));
        ui.Run ([&] {
            grid->keyStateChanged (false, grid.get());
            ui.Advance (1000);
            grid->timerCallback (MidiEditorControl::nudgeCommitTimer);
            ui.Advance (500);
            grid->GetNoteBroadcaster().timerCallback();
        });
    }
    Call (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true));
    ui.GetServer().StopPump();
    ui.Run ([&] { forward = nullptr; });
    grid.reset();
    EXPECT_EQ (Notes().size(), 3 + 20) << recorder.Take().joinIntoString ("\n");
}

TEST_F (EditingWhilePlaying, NoteLaneStrokesReachThePlayingNotesThroughTheServerOnly)
{
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    ASSERT_NE (AddDrumSampler (4), nullptr);
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto* p = Pattern();
        p->ClearAllNotes();
        for (int step = 0; step < 16; step += 2)
            p->AddNote (38, step * 0.25, step * 0.25 + 0.25 - 1e-6);
        p->DeselectAllNotes();
        p->SetShowStepSequencer (true);
        p->SetStepSequencerViewportStart (0.0);
        p->SetStepSequencerViewportEnd (4.0);
    }
    Call (DT_DRUM_SOUND, DF_SELECT, ServerValue::FromInt (2));
    auto lane = ui.Make<NoteAutomationEditor>();
    ui.Show (*lane, { 0, 0, 640, 100 });
    ui.Run ([&] { forward = [&] (const ServerNotification& n) { lane->UpdateGui (n); }; });
    ui.GetServer().StartPump (1);
    Call (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true));

    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    for (int round = 0; round < 20; ++round)
    {
        Pass();
        ui.Run ([&] { lane->SetFunction (round % 2 == 0 ? DF_VELOCITY : DF_PAN_LOGARITHMIC); });
        // A stroke from the first note's top to the last note's bottom, in a few moves.
        ui.Press (*lane, { 5, 0 }, left);
        for (int x : { 160, 320, 480, 605 })
            ui.Drag (*lane, { x, x / 7 }, left);
        ui.Release (*lane, { 605, 99 }, left);
    }
    Call (DT_SONG, DF_STOP, {}, ServerValue::FromBool (true));
    ui.GetServer().StopPump();
    ui.Run ([&] { forward = nullptr; });
    lane.reset();
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        ASSERT_EQ (Pattern()->GetNoteCountAtPitch (38), 8);
        // The last stroke was a pan stroke: left at the first note, right at the last.
        EXPECT_LT (Pattern()->GetNoteAtPitch (38, 0)->GetPan(), -0.9);
        EXPECT_GT (Pattern()->GetNoteAtPitch (38, 7)->GetPan(), 0.9);
    });
}
