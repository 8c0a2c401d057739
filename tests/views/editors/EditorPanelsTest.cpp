// The piano roll's view, menu window, grid-size box, swing controls and note inspector on the
// real server: what they send, what they show, and goldens of the panels.

#include "tests/views/editors/EditorFixture.h"

#include "views/editors/GridSizeDropDown.h"
#include "views/editors/MidiEditorMenuWindow.h"
#include "views/editors/MidiEditorNoteInspector.h"
#include "views/editors/MidiEditorPatternInspector.h"
#include "views/editors/MidiEditorView.h"
#include "views/editors/PatternSwingButton.h"
#include "views/editors/SwingWindow.h"

using namespace EditorTesting;

namespace
{
// Drives the editor's panels against the fixture's live server and checks both directions: what a
// panel sends, as text lines from the call recorder, and what it shows once the song changes. A
// test makes a component, acts on it or changes the song, then compares recorded calls, component
// state, model state or a golden image. Server notifications reach a panel through the fixture's
// forward function, so a test that relies on them sets it before making the change. The recorder
// also logs song changes the tests make themselves, so they often empty it just before the action
// under test.
class Panels : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The base builds the song, so Pattern() has nothing to return until this has run.
        EditorFixture::SetUp();
        {
            // The pattern is written directly rather than through CallServer, so the server lock
            // has to be held; the inner scope releases it before the recorder is made.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            Pattern()->SetGridSize (0.25);
            Pattern()->SetSnapToGrid (true);
        }
        // Made last, so that nothing done during set-up appears in a test's list.
        recorder = std::make_unique<ChangeRecorder>();
    }
    void TearDown() override
    {
        // Destroying the recorder unregisters it as the call observer, so the rest of the teardown
        // goes unrecorded.
        recorder.reset();
        // The function captures the test body's locals by reference, and these have ended by now,
        // so it is dropped before the base teardown does any more work.
        ui.Run ([this] { forward = nullptr; });
        EditorFixture::TearDown();
    }
    // Flushes before taking, and taking empties the recorder, so the result holds just the calls
    // since the previous take. Tests also call it and ignore the result to discard calls made
    // while setting up.
    juce::StringArray Calls()
    {
        ui.Flush();
        return recorder->Take();
    }
    /** A second after the last click the inspector sends its sum. */
    void CommitAfterASecond (MidiEditorNoteInspector& inspector)
    {
        // Moves the harness clock and calls the timer callback by hand, so the test does not wait
        // a real second.
        ui.Run ([&] {
            ui.Advance (1000);
            inspector.timerCallback (MidiEditorNoteInspector::commitTimer);
        });
    }
    // Deselects everything first, so that the inspector then acts on this note alone. Both steps
    // go through CallServer, so empty the recorder before checking a later action.
    void SelectNote (int pitch)
    {
        Call (DT_NOTE, DF_DESELECT_ALL);
        Call (DT_NOTE, DF_SELECT, ServerValue::FromInt (pitch), ServerValue::FromInt (0), ServerValue::FromBool (true));
    }

    // Held by pointer so that its registration as observer can start after the base set-up and end
    // before the base teardown.
    std::unique_ptr<ChangeRecorder> recorder;
};

} // namespace

TEST_F (Panels, TheViewPlaysItsKeyboardThroughTheSetsMidiInput)
{
    auto view = ui.Make<MidiEditorView>();
    ui.Show (*view, { 0, 0, 760, 560 });
    ui.Run ([&] { view->ShowPattern (0); });
    Calls();
    ui.Run ([&] {
        // Velocity 0.5 becomes 64, since 0.5 * 127 = 63.5 is rounded up. The release is sent as a
        // note-on with velocity 0, which is why both expected messages start with 144 (0x90,
        // note-on on channel 1).
        view->GetKeyboardState().noteOn (1, 60, 0.5f);
        view->GetKeyboardState().noteOff (1, 60, 0.0f);
    });
    EXPECT_EQ (Calls(), Lines ({ "DT_GLOBAL DF_MIDI_INPUT_MESSAGE midi:144 60 64 - -", "DT_GLOBAL DF_MIDI_INPUT_MESSAGE midi:144 60 0 - -" }));
    FrameView();
    // FrameView writes the viewport straight into the pattern and no forward function is set here,
    // so the view has to be told to read the new rows.
    ui.Run ([&] { view->SyncPitchScroll(); });
    ui.Run ([&] {
        // The scroll position counts down from pitch 127, so a top row of 71 gives position 56.
        EXPECT_EQ (view->GetPitchScrollBar().GetPosition(), 127 - 71);
        EXPECT_EQ (view->GetGrid().getWidth(), 760 - 2 * 65 - 3);
        EXPECT_EQ (view->GetKeyboard().GetLowestVisibleKey(), 48.0f);
        // The grid is buffered: the viewport was set behind its back.
        view->GetGrid().repaint();
    });
    EXPECT_TRUE (Golden (*view, "midi_editor_view"));
}

TEST_F (Panels, TheGridSizeBoxShowsFreeSizesAndAutoKeepsTheStoredGrid)
{
    auto box = ui.Make<GridSizeDropDown>();
    ui.Show (*box, { 10, 10, box->getWidth(), box->getHeight() });
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // A size that matches no named item, so the box has to show it as a plain number.
        Pattern()->SetGridSize (0.375);
    }
    ui.Run ([&] {
        box->Refresh();
        EXPECT_EQ (box->GetShownText(), "0.37500");
        box->SetSelectedIndex (GridSizeDropDown::autoItem, true);
    });
    // Auto sends the present size again along with the adaptive switch, so the stored 0.375
    // survives.
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_ADAPTIVE_GRID - bool:true -", "DT_PATTERN DF_GRID_SIZE - real:0.37500 -" }));
    ui.Run ([&] {
        EXPECT_TRUE (Pattern()->GetUseAdaptiveGrid());
        EXPECT_EQ (Pattern()->GetGridSize(), 0.375);
        // Item 4 is 1/16, which is 0.25 of a beat in 4/4. Choosing a fixed size also switches the
        // adaptive grid off.
        box->SetSelectedIndex (4, true);
    });
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_ADAPTIVE_GRID - bool:false -", "DT_PATTERN DF_GRID_SIZE - real:0.25000 -" }));
    ui.Run ([&] {
        box->Refresh();
        EXPECT_EQ (box->GetShownText(), "1/16");
    });
}

TEST_F (Panels, ThePatternSwingButtonCountsOnlyWhileTheSongSwings)
{
    auto button = ui.Make<PatternSwingButton>();
    ui.Show (*button, { 10, 10, button->getWidth(), button->getHeight() });
    forward = [&] (const ServerNotification& n) { button->UpdateGui (n); };
    // The button reads "On" only with both the song's and the pattern's swing active, so both are
    // switched on first.
    Call (DT_SONG, DF_SWING_ACTIVE, {}, ServerValue::FromBool (true));
    Call (DT_PATTERN, DF_SWING_ACTIVE, {}, ServerValue::FromBool (true));
    ui.Flush();
    ui.Run ([&] {
        EXPECT_TRUE (button->isEnabled());
        EXPECT_EQ (button->getButtonText(), "On");
    });
    Call (DT_SONG, DF_SWING_ACTIVE, {}, ServerValue::FromBool (false));
    ui.Flush();
    ui.Run ([&] {
        EXPECT_FALSE (button->isEnabled());
        EXPECT_EQ (button->getButtonText(), "Off");
        EXPECT_TRUE (Pattern()->GetSwingActive()) << "the pattern keeps its own switch";
    });
    // The pattern's switch is not touched again: its kept value alone brings "On" back.
    Call (DT_SONG, DF_SWING_ACTIVE, {}, ServerValue::FromBool (true));
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (button->getButtonText(), "On"); });

    // A click turns the pattern's swing off through the server.
    Calls();
    ui.Click (*button, { 5, 5 });
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_SWING_ACTIVE - bool:false -" }));
    ui.Run ([&] {
        EXPECT_FALSE (Pattern()->GetSwingActive());
        EXPECT_EQ (button->getButtonText(), "Off");
    });
}

TEST_F (Panels, TheSwingWindowShowsTheStrengthAndEnablesWithTheSongSwing)
{
    auto window = ui.Make<SwingWindow>();
    // Set before the window is shown and before forward is set, so the first checks cover what the
    // window reads for itself on opening; 0.333 shows as 33%.
    Call (DT_SONG, DF_SWING_STRENGTH, {}, ServerValue::FromDouble (0.333));
    Call (DT_SONG, DF_SWING_ACTIVE, {}, ServerValue::FromBool (false));
    ui.Run ([&] {
        window->Show (&ui.GetContent(), FloatingWindow::placeBelow);
        EXPECT_EQ (window->GetStrength().GetLabelText(), "33%");
        EXPECT_FALSE (window->GetPresets().isEnabled());
        EXPECT_FALSE (window->GetPresetLabel().isEnabled());
    });
    // From here on the open window learns of changes by notification, without being shown again.
    forward = [&] (const ServerNotification& n) { window->UpdateGui (n); };
    Call (DT_SONG, DF_SWING_ACTIVE, {}, ServerValue::FromBool (true));
    Call (DT_SONG, DF_SWING_STRENGTH, {}, ServerValue::FromDouble (1.0));
    ui.Flush();
    ui.Run ([&] {
        EXPECT_TRUE (window->GetPresets().isEnabled());
        EXPECT_EQ (window->GetStrength().GetLabelText(), "100%");
        EXPECT_EQ (window->getWidth(), 2 * 117 + 2 * 30);
        EXPECT_EQ (window->getHeight(), 3 * 40 + 2 * 6 + 2 * 30);
    });
    EXPECT_TRUE (Golden (*window, "swing_window"));
    ui.Run ([&] { window->Hide(); });
}

TEST_F (Panels, TheMenuWindowEnablesItsControlsByTheSongsState)
{
    auto window = ui.Make<MidiEditorMenuWindow>();
    ui.Run ([&] {
        window->Show (&ui.GetContent(), FloatingWindow::placeBelow);
        EXPECT_EQ (window->getWidth(), 255);
        EXPECT_EQ (window->getHeight(), 397);
        EXPECT_FALSE (window->GetKeyLock().isEnabled()) << "no scale lock on the song or the pattern";
        EXPECT_FALSE (window->GetShiftLeft().isEnabled()) << "the pattern does not loop";
        EXPECT_FALSE (window->GetSwing().isEnabled());
        EXPECT_FALSE (window->GetSwingLabel().isEnabled());
        // The set-up turned snapping on directly in the pattern, and this poll brings the button
        // into line with it.
        window->GetSnap().timerCallback();   // the button's poll of the server
        EXPECT_TRUE (window->GetSnap().getToggleState());
    });
    EXPECT_TRUE (Golden (*window, "midi_editor_menu"));
    forward = [&] (const ServerNotification& n) { window->UpdateGui (n); };
    // Looping is what enables the shift button, and the pattern's own scale lock is enough to
    // enable the key lock.
    Call (DT_PATTERN, DF_LOOP, {}, ServerValue::FromBool (true));
    Call (DT_PATTERN, DF_SCALE_LOCK_ACTIVE, {}, ServerValue::FromBool (true));
    ui.Flush();
    ui.Run ([&] {
        window->Refresh();
        EXPECT_TRUE (window->GetShiftLeft().isEnabled());
        EXPECT_TRUE (window->GetKeyLock().isEnabled());
        window->Hide();
    });
}

TEST_F (Panels, TheInspectorsStepsAreSummedIntoOneMoveAndOctavesCountScaleRows)
{
    auto view = ui.Make<MidiEditorView>();
    ui.Show (*view, { 0, 0, 760, 560 });
    ui.Run ([&] { view->ShowPattern (0); });
    FrameView();
    auto inspector = ui.Make<MidiEditorNoteInspector> (view->GetGrid());
    ui.Show (*inspector, { 0, 0, 240, 420 });
    forward = [&] (const ServerNotification& n) {
        view->UpdateGui (n);
        inspector->UpdateGui (n);
    };
    SelectNote (64);
    ui.Flush();
    ui.Run ([&] { EXPECT_TRUE (inspector->GetStepRight().isEnabled()); });
    EXPECT_TRUE (Golden (*inspector, "midi_note_inspector"));
    Calls();

    // Three clicks on a 1/16 grid, then one move of 0.75 a second after the last.
    for (int i = 0; i < 3; ++i)
    {
        ui.Click (inspector->GetStepRight(), { 10, 10 });
        // This also runs after the third click, so 200 ms have already passed when the loop ends;
        // the 800 ms below complete the second.
        ui.Advance (200);
    }
    // Clicks only add to the pending sum; nothing is sent until the commit timer fires.
    EXPECT_TRUE (Calls().isEmpty());
    ui.Run ([&] {
        ui.Advance (800);
        inspector->timerCallback (MidiEditorNoteInspector::commitTimer);
    });
    // Three steps of 0.25 make 0.75, which takes the note from 2.0..3.0 to 2.75..3.75.
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_POSITION_RELATIVE - real:0.75000 -" }));
    EXPECT_TRUE (Notes().contains ("64 2.7500 3.7500 64")) << Notes().joinIntoString (" | ");

    // "Oct+" under a major lock is 7 rows: 12 semitones.
    // (Switching the lock on maps the notes to the scale anew, which leaves none selected.)
    Call (DT_PATTERN, DF_SCALE_LOCK_ACTIVE, {}, ServerValue::FromBool (true));
    SelectNote (64);
    Calls();
    ui.Click (inspector->GetOctaveUp(), { 10, 10 });
    CommitAfterASecond (*inspector);
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_TRANSPOSE_RELATIVE - int:7 bool:true" }));
    EXPECT_TRUE (Notes().contains ("76 2.7500 3.7500 64")) << Notes().joinIntoString (" | ");
    // With the lock off a row is a semitone again, so the drum mode step below takes 76 to 75. The
    // note is selected by its new pitch.
    Call (DT_PATTERN, DF_SCALE_LOCK_ACTIVE, {}, ServerValue::FromBool (false));
    SelectNote (76);
    Calls();

    // In drum mode the row-up button lowers the pitch, and the octave buttons hide.
    ui.Run ([&] {
        inspector->SetDrumMode (true);
        EXPECT_FALSE (inspector->GetOctaveUp().isVisible());
        EXPECT_TRUE (inspector->GetDrumAutomation().isVisible());
    });
    ui.Click (inspector->GetRowUp(), { 10, 10 });
    CommitAfterASecond (*inspector);
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_TRANSPOSE_RELATIVE - int:-1 bool:true" }));
    EXPECT_TRUE (Notes().contains ("75 2.7500 3.7500 64")) << Notes().joinIntoString (" | ");

    // Releasing the Velocity knob closes its change once.
    auto& knob = inspector->GetVelocity();
    const auto centre = knob.getLocalBounds().getCentre();
    ui.Press (knob, centre, juce::ModifierKeys::leftButtonModifier);
    ui.Drag (knob, centre - juce::Point<int> (0, 20));
    ui.Release (knob, centre - juce::Point<int> (0, 20), juce::ModifierKeys::leftButtonModifier);
    const auto calls = Calls();
    // With an empty list both indexOf and size() - 1 would give -1 and the last check would pass
    // without any commit, so the test stops here instead.
    ASSERT_FALSE (calls.isEmpty());
    EXPECT_EQ (calls[calls.size() - 1], "DT_NOTE DF_COMMIT_CHANGE - - -");
    // indexOf finds the first commit; as that is also the last entry, there is exactly one and
    // nothing follows it.
    EXPECT_EQ (calls.indexOf ("DT_NOTE DF_COMMIT_CHANGE - - -"), calls.size() - 1) << calls.joinIntoString (" | ");
}

TEST_F (Panels, TheMenuButtonOpensItsWindowThroughTheServer)
{
    auto inspector = ui.Make<MidiEditorPatternInspector>();
    ui.Show (*inspector, { 0, 0, 400, 46 });
    forward = [&] (const ServerNotification& n) { inspector->UpdateGui (n); };
    auto& button = inspector->GetMenuButton();
    ui.Click (button, { 10, 10 });
    // Lets the server's notification for the click reach the inspector before the window's state
    // is read.
    ui.Flush();
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_SHOW_MENU - bool:true -" }));
    ui.Run ([&] {
        EXPECT_TRUE (button.GetWindow().IsOpen());
        // Hiding the window directly is reported to the server too, which the final check relies
        // on.
        button.GetWindow().Hide();
    });
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_SHOW_MENU - bool:false -" }));
}

TEST_F (Panels, ThePitchScrollBarMovesTheVisibleRowsToAnAllowedPitch)
{
    auto view = ui.Make<MidiEditorView>();
    ui.Show (*view, { 0, 0, 760, 560 });
    ui.Run ([&] { view->ShowPattern (0); });
    FrameView();
    Calls();
    // Position 60 is the top pitch 67; under a C major lock 66 is hidden, so searching down gives 65.
    ui.Run ([&] { view->ScrollBarMoved (60.0, false); });
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_VIEWPORT_NOTE_MOVE - int:67 -" }));
    Call (DT_PATTERN, DF_SCALE_LOCK_ACTIVE, {}, ServerValue::FromBool (true));
    // Discards the scale lock call, so that the next list holds just the scroll's own call.
    Calls();
    ui.Run ([&] { view->ScrollBarMoved (61.0, false); });
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_VIEWPORT_NOTE_MOVE - int:65 -" }));
}
