// Scripted edits in the piano roll while the song plays on the engine's own thread: every
// gesture, key nudge and audition goes through the server's lock, which the audio thread takes
// too, and the editors hold no lock of their own while they call it (the ThreadSanitizer run
// checks the hand-over).

#include "tests/views/editors/EditorFixture.h"

#include "views/editors/MidiEditorControl.h"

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
