// The piano roll's note grid on the real server: each gesture through the window's peer, the
// calls it makes in order, the notes it leaves, and undo and redo giving back the set as it was
// before and after; the hit-test geometry; key nudges; the delete guard across the tick's wrap.

#include "tests/views/editors/EditorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "views/editors/MidiEditorControl.h"

#include <cstdlib>

using namespace EditorTesting;

namespace
{
const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys shiftCtrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier
                                                         | juce::ModifierKeys::shiftModifier);

class MidiGrid : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        grid = ui.Make<MidiEditorControl>();
        ui.Run ([this] {
            grid->SetPatternIndex (-1);
            forward = [this] (const ServerNotification& n) { grid->ServerValueChanged (n); };
        });
        ui.Show (*grid, { 10, 10, gridWidth, gridHeight });
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            Pattern()->SetGridSize (0.25);
            Pattern()->SetSnapToGrid (true);
            Pattern()->SetUseAdaptiveGrid (false);
        }
        FrameView();
        ui.Run ([this] { grid->repaint(); });
        ui.Flush();
        recorder = std::make_unique<ChangeRecorder>();
    }

    void TearDown() override
    {
        recorder.reset();
        ui.Run ([this] { forward = nullptr; });
        grid.reset();
        EditorFixture::TearDown();
    }

    double Ppb() const { return gridWidth / 8.0; }
    double Rh() const
    {
        int rows = 1;
        ui.Run ([&] { rows = Pattern()->GetVisibleRowCount(); });
        return gridHeight / (double) rows;
    }
    /** The point of a beat on a pitch's row, in the grid. */
    juce::Point<int> At (double beat, int pitch) const
    {
        int top = 0;
        ui.Run ([&] { top = grid->RowTop (pitch); });
        return { (int) std::lround (beat * Ppb()), top + (int) (Rh() / 2) };
    }

    void Click (juce::Point<int> at, juce::ModifierKeys mods = left) { ClickOn (*grid, at, mods); }
    void DoubleClick (juce::Point<int> at) { DoubleClickOn (*grid, at); }
    void DragFrom (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys mods = left)
    {
        // A few steps, as a hand makes them: the step that passes the threshold only decides.
        ui.Press (*grid, from, mods);
        for (int step = 1; step <= 4; ++step)
            ui.Drag (*grid, from + (to - from) * step / 4, mods);
        ui.Drag (*grid, to, mods);
        ui.Release (*grid, to, mods);
    }
    void Key (const juce::KeyPress& key)
    {
        ui.KeyTo (*grid, key);
        // The key went up again before the next press.
        ui.Run ([&] { grid->keyStateChanged (false, grid.get()); });
    }
    juce::StringArray Calls()
    {
        ui.Flush();
        return recorder->Take();
    }

    std::shared_ptr<MidiEditorControl> grid;
    std::unique_ptr<ChangeRecorder> recorder;
};

} // namespace

TEST_F (MidiGrid, EachGestureSendsItsCallsOnceAndUndoesToTheSetBeforeIt)
{
    // Each row acts on the notes the row before left: its calls, then the notes after it.
    struct Gesture
    {
        const char* name;
        std::function<void()> act;
        juce::StringArray calls;
        juce::StringArray notes;
        bool changesSong = true;
    };
    const Gesture gestures[] = {
        { "a double click in empty space adds a grid-long note at the grid line before it",
          [this] { DoubleClick (At (1.3, 60)); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_DESELECT_ALL - - -",
                   "DT_NOTE DF_ADD int:60 real:1.25000 real:1.50000", "DT_NOTE DF_COMMIT_CHANGE - - -" }),
          Lines ({ "60 0.0000 1.0000 127", "60 1.2500 1.5000 127", "64 2.0000 3.0000 64", "67 4.5000 5.0000 127" }) },
        { "a body drag moves the note on release only",
          [this] { DragFrom (At (2.5, 64), At (3.5, 66)); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:64 int:0 bool:true",
                   "DT_NOTE DF_POSITION_XY real:3.00000 int:66 -", "DT_NOTE DF_COMMIT_CHANGE - - -" }),
          Lines ({ "60 0.0000 1.0000 127", "60 1.2500 1.5000 127", "66 3.0000 4.0000 64", "67 4.5000 5.0000 127" }) },
        { "a shift and ctrl drag copies the selection to the drop point",
          [this] { DragFrom (At (3.5, 66), At (6.5, 69), shiftCtrl); },
          Lines ({ "DT_NOTE DF_SELECT int:66 int:0 bool:true", "DT_NOTE DF_COPY - - -", "DT_NOTE DF_PASTE - real:6.50000 int:69" }),
          Lines ({ "60 0.0000 1.0000 127", "60 1.2500 1.5000 127", "66 3.0000 4.0000 64", "67 4.5000 5.0000 127",
                   "69 6.5000 7.5000 64" }) },
        { "a drag from the right grab zone moves the note's end",
          [this] {
              const auto edge = At (5.0, 67) + juce::Point<int> (3, 0);
              DragFrom (edge, edge + juce::Point<int> ((int) Ppb(), 0));
          },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:67 int:0 bool:true",
                   "DT_NOTE DF_END_POSITION - real:6.00000 real:0.25000", "DT_NOTE DF_COMMIT_CHANGE - - -" }),
          Lines ({ "60 0.0000 1.0000 127", "60 1.2500 1.5000 127", "66 3.0000 4.0000 64", "67 4.5000 6.0000 127", "69 6.5000 7.5000 64" }) },
        { "a drag from the left grab zone moves the note's start",
          [this] {
              const auto edge = At (3.0, 66) - juce::Point<int> (3, 0);
              DragFrom (edge, edge - juce::Point<int> ((int) Ppb(), 0));
          },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:66 int:0 bool:true",
                   "DT_NOTE DF_START_POSITION - real:2.00000 real:0.25000", "DT_NOTE DF_COMMIT_CHANGE - - -" }),
          Lines ({ "60 0.0000 1.0000 127", "60 1.2500 1.5000 127", "66 2.0000 4.0000 64", "67 4.5000 6.0000 127", "69 6.5000 7.5000 64" }) },
        { "a paint drag down half the velocity span takes 127 to 64",
          [this] {
              const auto from = At (0.5, 60);
              DragFrom (from, from + juce::Point<int> (0, MidiEditorControl::GetSizes().V / 2), ctrl);
          },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:60 int:0 bool:true",
                   "DT_NOTE DF_VELOCITY - real:0.75200 -", "DT_NOTE DF_VELOCITY - real:0.62800 -",
                   "DT_NOTE DF_VELOCITY - real:0.50000 -", "DT_NOTE DF_VELOCITY - real:0.50000 -" }),
          Lines ({ "60 0.0000 1.0000 64", "60 1.2500 1.5000 127", "66 2.0000 4.0000 64", "67 4.5000 6.0000 127", "69 6.5000 7.5000 64" }) },
        { "a lasso selects what it spans and changes no note",
          [this] { DragFrom (At (1.0, 68), At (4.2, 59)); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_LASSO_START real:1.00000 int:68 bool:false",
                   "DT_NOTE DF_LASSO_END real:4.20000 int:59 bool:false" }),
          Lines ({ "60 0.0000 1.0000 64", "60 1.2500 1.5000 127", "66 2.0000 4.0000 64", "67 4.5000 6.0000 127", "69 6.5000 7.5000 64" }),
          false },
        { "Delete removes the notes the lasso selected",
          [this] { Key (juce::KeyPress (juce::KeyPress::deleteKey)); },
          Lines ({ "DT_NOTE DF_REMOVE - - -" }),
          Lines ({ "60 0.0000 1.0000 64", "67 4.5000 6.0000 127", "69 6.5000 7.5000 64" }) },
        { "a paint click on a note deletes it",
          [this] { Click (At (0.5, 60), ctrl); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:60 int:0 bool:true", "DT_NOTE DF_REMOVE int:60 int:0 -" }),
          Lines ({ "67 4.5000 6.0000 127", "69 6.5000 7.5000 64" }) },
        { "the menu's Delete removes the selected note",
          [this] {
              Click (At (5.0, 67));
              ui.Run ([this] { grid->modalStateFinished (MidiEditorControl::deleteItem); });
          },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:67 int:0 bool:true", "DT_NOTE DF_REMOVE - - -" }),
          Lines ({ "69 6.5000 7.5000 64" }) },
        { "a double click held and dragged on sets the new note's end",
          [this] {
              const auto at = At (1.3, 60);
              Click (at);
              ui.Press (*grid, at, left, UiHarness::Source::mouse, 0, 50);
              for (double beat : { 1.6, 2.2, 2.9 })
                  ui.Drag (*grid, At (beat, 60), left);
              ui.Release (*grid, At (2.9, 60), left);
          },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_DESELECT_ALL - - -",
                   "DT_NOTE DF_ADD int:60 real:1.25000 real:1.50000", "DT_NOTE DF_COMMIT_CHANGE - - -",
                   "DT_NOTE DF_END_POSITION - real:3.00000 real:0.25000", "DT_NOTE DF_COMMIT_CHANGE - - -" }),
          Lines ({ "60 1.2500 3.0000 127", "69 6.5000 7.5000 64" }) },
        { "a paint press dragged to the right draws a note that long",
          [this] { DragFrom (At (3.1, 62), At (4.1, 62), ctrl); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_DESELECT_ALL - - -",
                   "DT_NOTE DF_ADD int:62 real:3.00000 real:3.25000", "DT_NOTE DF_COMMIT_CHANGE - - -",
                   "DT_NOTE DF_END_POSITION - real:4.25000 real:0.25000", "DT_NOTE DF_COMMIT_CHANGE - - -" }),
          Lines ({ "60 1.2500 3.0000 127", "62 3.0000 4.2500 127", "69 6.5000 7.5000 64" }) },
        { "the menu's Copy, then its Paste at a press in empty space, copies the note there",
          [this] {
              Click (At (7.0, 69));
              ui.Run ([this] { grid->modalStateFinished (MidiEditorControl::copyItem); });
              Click (At (4.6, 65));
              ui.Run ([this] { grid->modalStateFinished (MidiEditorControl::pasteItem); });
          },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:69 int:0 bool:true", "DT_NOTE DF_COPY - - -",
                   "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_PASTE - real:4.50000 int:65" }),
          Lines ({ "60 1.2500 3.0000 127", "62 3.0000 4.2500 127", "65 4.5000 5.5000 64", "69 6.5000 7.5000 64" }) },
    };

    for (const auto& gesture : gestures)
    {
        SCOPED_TRACE (gesture.name);
        Pass();
        Calls();
        const auto before = SetXml();
        gesture.act();
        EXPECT_EQ (Calls(), gesture.calls);
        EXPECT_EQ (Notes(), gesture.notes);
        const auto after = SetXml();
        if (! gesture.changesSong)
            continue;
        EXPECT_NE (before, after);
        Call (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
        EXPECT_EQ (SetXml(), before);
        Call (DT_GLOBAL, DF_REDO, {}, ServerValue::FromBool (true));
        EXPECT_EQ (SetXml(), after);
        recorder->Take();
    }
    ExpectSavedPatternReloads();
}

TEST_F (MidiGrid, GrabZonesAndTheDragThresholdsFollowTheSchemeSizes)
{
    const auto sizes = MidiEditorControl::GetSizes();
    ui.Run ([&] {
        // 67 starts at 4.5 (x 360); 60 ends at 1.0 (x 80).
        const int y67 = grid->RowTop (67) + 5, y60 = grid->RowTop (60) + 5;
        struct Case { const char* name; juce::Point<int> at; int zone; int index; };
        const Case unselected[] = {
            { "e px left of an unselected note misses it", { 360 - sizes.e - 1, y67 }, MidiEditorControl::noZone, -1 },
            { "inside e px left is its left grab zone", { 360 - sizes.e, y67 }, MidiEditorControl::leftGrabZone, 0 },
            { "its body", { 380, y67 }, MidiEditorControl::bodyZone, 0 },
            { "just right of a note is its right grab zone", { 80, y60 }, MidiEditorControl::rightGrabZone, 0 },
        };
        for (const auto& c : unselected)
        {
            SCOPED_TRACE (c.name);
            const auto hit = grid->HitTestNote (c.at);
            EXPECT_EQ (hit.zone, c.zone);
            EXPECT_EQ (hit.index, c.index);
        }
        CallServer (DT_NOTE, DF_SELECT, ServerValue::FromInt (67), ServerValue::FromInt (0), ServerValue::FromBool (true));
        EXPECT_EQ (grid->HitTestNote ({ 360 - sizes.E, y67 }).zone, MidiEditorControl::noZone) << "E px left of a selected note";
        EXPECT_EQ (grid->HitTestNote ({ 360 - sizes.E + 1, y67 }).zone, MidiEditorControl::leftGrabZone) << "E - 1 px left";

        // Of two notes closer than a grab zone, the earlier wins, its zone over the later's body.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->AddNote (50, 1.0, 2.0);
        Pattern()->AddNote (50, 2.05, 3.0);
        Pattern()->DeselectAllNotes();
    });
    ui.Run ([&] {
        const int y50 = grid->RowTop (50) + 5;
        const auto hit = grid->HitTestNote ({ 161, y50 });
        EXPECT_EQ (hit.zone, MidiEditorControl::rightGrabZone);
        EXPECT_EQ (hit.index, 0);
    });

    // With snap, S - 1 px sideways starts no move; without it, G + 1 px does.
    const auto body = At (4.75, 67);
    Pass();
    DragFrom (body, body + juce::Point<int> (sizes.S - 1, 0));
    EXPECT_EQ (Notes().joinIntoString (","), "50 1.0000 2.0000 127,50 2.0500 3.0000 127,60 0.0000 1.0000 127,64 2.0000 3.0000 64,67 4.5000 5.0000 127");
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->SetSnapToGrid (false);
    }
    Pass();
    // Three steps: the first passes G + 1 and decides, the others move by 3 px of 80 per beat.
    ui.Press (*grid, body, left);
    ui.Drag (*grid, body + juce::Point<int> (sizes.G + 1, 0), left);
    ui.Drag (*grid, body + juce::Point<int> (sizes.G + 2, 0), left);
    ui.Drag (*grid, body + juce::Point<int> (sizes.G + 3, 0), left);
    ui.Release (*grid, body + juce::Point<int> (sizes.G + 3, 0), left);
    const auto calls = Calls();
    ASSERT_GE (calls.size(), 2);
    EXPECT_TRUE (calls[calls.size() - 2].startsWith ("DT_NOTE DF_POSITION_XY real:4.6")) << calls.joinIntoString (" | ");
}

TEST_F (MidiGrid, AMoveWhoseRemainderIsUnderHalfAGridStepKeepsTheNoteOffTheGrid)
{
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->AddNote (52, 1.1, 1.6);
        Pattern()->DeselectAllNotes();
    }
    // A grid step is 20 px: 85 px is 4 steps and 5 px (kept off the grid), 95 px 4 and 15 (on it).
    const struct { int dx; const char* start; } cases[] = { { 85, "real:2.10000" }, { 95, "real:2.25000" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dx);
        Pass();
        const auto from = At (1.3, 52);
        DragFrom (from, from + juce::Point<int> (c.dx, 0));
        const auto calls = Calls();
        EXPECT_TRUE (calls.contains ("DT_NOTE DF_POSITION_XY " + juce::String (c.start) + " int:52 -")) << calls.joinIntoString (" | ");
        Call (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    }
}

TEST_F (MidiGrid, RollStepsOfUPixelsGiveTheRunLengths)
{
    const int u = MidiEditorControl::GetSizes().U;
    const struct { int steps; double beats; } cases[] = { { 1, 2.0 }, { 2, 1.0 }, { 3, 0.5 }, { 4, 1.0 / 3.0 }, { 5, 0.25 },
                                                          { 6, 0.125 }, { 7, 0.0625 }, { 12, 0.0625 }, { 0, 0.0 },
                                                          { -1, 2.0 }, { -2, 4.0 }, { -3, 0.0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (MidiEditorControl::RollLength (c.steps * u + (c.steps >= 0 ? 1 : -1), 4.0), c.beats) << c.steps;
}

TEST_F (MidiGrid, KeyNudgesAreSummedIntoOneRequestAndAPressCommitsThemFirst)
{
    Pass();
    Click (At (2.5, 64));
    Calls();
    // Five presses within the second, with a held key's auto-repeat between them ignored.
    for (int i = 0; i < 5; ++i)
    {
        ui.KeyTo (*grid, juce::KeyPress (juce::KeyPress::rightKey));
        if (i == 2)
            ui.KeyTo (*grid, juce::KeyPress (juce::KeyPress::rightKey));
        ui.Run ([&] { grid->keyStateChanged (false, grid.get()); });
        if (i < 4)
            ui.Advance (100);
    }
    EXPECT_TRUE (Calls().isEmpty()) << "a nudge is only previewed at first";
    ui.Run ([&] {
        EXPECT_EQ (grid->GetPreviewCount(), 1);
        ui.Advance (900);
        grid->timerCallback (MidiEditorControl::nudgeCommitTimer);   // 900 ms after the last press
    });
    EXPECT_TRUE (Calls().isEmpty());
    ui.Run ([&] {
        ui.Advance (100);
        grid->timerCallback (MidiEditorControl::nudgeCommitTimer);
        EXPECT_EQ (grid->GetPreviewCount(), 0);
    });
    // The keyboard step at 80 px per beat is the finest grid whose lines are 40 px apart, half a beat.
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_POSITION_RELATIVE - real:2.50000 -" }));
    EXPECT_TRUE (Notes().contains ("64 4.5000 5.5000 64")) << Notes().joinIntoString (" | ");

    // An Up nudge still pending when a press comes is sent before the press's own calls.
    Pass();
    Key (juce::KeyPress (juce::KeyPress::upKey));
    Key (juce::KeyPress (juce::KeyPress::upKey));
    ui.Advance (200);
    Click (At (0.5, 60));
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_TRANSPOSE_RELATIVE - int:2 bool:true", "DT_NOTE DF_DESELECT_ALL - - -",
                                 "DT_NOTE DF_SELECT int:60 int:0 bool:true" }));
    EXPECT_TRUE (Notes().contains ("66 4.5000 5.5000 64")) << Notes().joinIntoString (" | ");

    // A nudge pending when the editor turns to another pattern is sent for the one it began on;
    // one whose pattern is no longer selected sends nothing.
    Key (juce::KeyPress (juce::KeyPress::leftKey));
    ui.Run ([&] { grid->SetPatternIndex (0); });
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_POSITION_RELATIVE - real:-0.50000 -" }));
    Key (juce::KeyPress (juce::KeyPress::leftKey));
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->SetSelectedChild (1);
    });
    ui.Run ([&] { grid->SetPatternIndex (-1); });
    EXPECT_TRUE (Calls().isEmpty());

    // "Q" quantises the selection.
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->SetSelectedChild (0);
    });
    Key (juce::KeyPress ('q'));
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_QUANTIZE - bool:true -" }));
}

TEST_F (MidiGrid, TheDeleteGuardHoldsAcrossTheWrapOfTheTick)
{
    // The note is added 200 ms before the tick wraps; the guard ends 300 ms after the wrap.
    ui.SetNow (0xffffffffu - 200);
    DoubleClick (At (1.3, 60));
    ASSERT_TRUE (Notes().contains ("60 1.2500 1.5000 127"));
    Calls();
    ui.Advance (400);
    DoubleClick (At (1.4, 60));
    EXPECT_FALSE (Calls().contains ("DT_NOTE DF_REMOVE int:60 int:1 -")) << "within 500 ms";
    ui.Advance (400);
    DoubleClick (At (1.4, 60));
    EXPECT_TRUE (Calls().contains ("DT_NOTE DF_REMOVE int:60 int:1 -"));
    EXPECT_FALSE (Notes().contains ("60 1.2500 1.5000 127"));
}

TEST_F (MidiGrid, UnderAScaleLockRowsAreTheAllowedPitches)
{
    // C major on the pattern: 64 E up three rows is 69 A (F, G, A), not 67.
    Call (DT_PATTERN, DF_SCALE_LOCK_ACTIVE, {}, ServerValue::FromBool (true));
    Call (DT_PATTERN, DF_SCALE_LOCK_KEY, {}, ServerValue::FromInt (0));
    Call (DT_PATTERN, DF_SCALE_LOCK_MODE, {}, ServerValue::FromInt (0));
    FrameView();
    ui.Run ([&] { grid->repaint(); });
    Pass();
    DragFrom (At (2.5, 64), At (2.5, 69));
    EXPECT_TRUE (Notes().contains ("69 2.0000 3.0000 64")) << Notes().joinIntoString (" | ");

    // A committed key nudge lands on the rows it previewed.
    Pass();
    Calls();
    Key (juce::KeyPress (juce::KeyPress::downKey));
    Key (juce::KeyPress (juce::KeyPress::downKey));
    juce::Rectangle<int> previewed;
    ui.Run ([&] {
        ui.Advance (1000);
        grid->timerCallback (MidiEditorControl::nudgeCommitTimer);
    });
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_TRANSPOSE_RELATIVE - int:-2 bool:true" }));
    EXPECT_TRUE (Notes().contains ("65 2.0000 3.0000 64")) << Notes().joinIntoString (" | ");
}

TEST_F (MidiGrid, SplitRollAndCurvePointGesturesSendTheirRequests)
{
    // A split-mode click on a note splits it at the grid line nearest the release. (The pattern's
    // tools count while its editor shows.)
    Call (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, {}, ServerValue::FromBool (true));
    Call (DT_PATTERN, DF_SPLIT_MODE, ServerValue::FromBool (true));
    Pass();
    Calls();
    Click (At (2.5, 64));
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:64 int:0 bool:true",
                                 "DT_NOTE DF_SPLIT - real:2.50000 -", "DT_PATTERN DF_SELECT_MODE - - -" }));
    EXPECT_TRUE (Notes().contains ("64 2.0000 2.5000 64")) << Notes().joinIntoString (" | ");
    EXPECT_TRUE (Notes().contains ("64 2.5000 3.0000 64")) << Notes().joinIntoString (" | ");
    Call (DT_PATTERN, DF_SELECT_MODE, ServerValue::FromBool (true));

    // With the roll allowed on a looping pattern, a paint press and a drag of two steps of U to
    // the right fills the row with notes a beat apart from the sixteenth at the press.
    ui.Run ([&] { grid->SetRollAllowed (true); });
    Call (DT_PATTERN, DF_LOOP, {}, ServerValue::FromBool (true));
    Pass();
    Calls();
    const int u = MidiEditorControl::GetSizes().U;
    const auto from = At (0.3, 55);
    ui.Press (*grid, from, ctrl);
    for (int step = 1; step <= 4; ++step)
        ui.Drag (*grid, from + juce::Point<int> ((2 * u + 5) * step / 4, 0), ctrl);
    ui.Release (*grid, from + juce::Point<int> (2 * u + 5, 0), ctrl);
    const auto calls = Calls();
    EXPECT_TRUE (calls.contains ("DT_NOTE DF_ADD_RANGE int:55 real:0.25000 real:1.00000")) << calls.joinIntoString (" | ");
    EXPECT_EQ (calls[calls.size() - 1], "DT_NOTE DF_VELOCITY - real:1.00000 -");

    // With the pattern's curve editor open, Delete removes the selected points, not the notes.
    Call (DT_PATTERN_AUTOMATION_CURVE, DF_SHOW_CURVE_EDITOR, {}, ServerValue::FromBool (true));
    Calls();
    Key (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN_AUTOMATION_POINT DF_REMOVE - - -" }));

    // "ctrl + A" selects every note of the pattern.
    Key (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (Calls(), Lines ({ "DT_PATTERN DF_SELECT_ALL - - -" }));
}

TEST_F (MidiGrid, LessonStepsAreAddedFromTheMenuAndHighlightTheirNote)
{
    ui.Run ([] { GetOptions().lesson_editor_mode = true; });
    // A right press on the left grab zone of 67 (4.5..5) and the menu's note item.
    const auto tab = At (4.5, 67) - juce::Point<int> (3, 0);
    ui.Press (*grid, tab, juce::ModifierKeys::rightButtonModifier);
    ui.Release (*grid, tab, juce::ModifierKeys::rightButtonModifier);
    Calls();
    ui.Run ([&] { grid->modalStateFinished (MidiEditorControl::lessonNoteItem); });
    const auto add = [] (int function) {
        return "DT_LESSON_STEP DF_ADD int:" + juce::String (DT_NOTE) + " int:" + juce::String (function) + " int:67";
    };
    EXPECT_EQ (Calls(), juce::StringArray (add (DF_START_POSITION), juce::String ("DT_LESSON_STEP DF_PROPERTIES real:4.50000 real:0.50000 -")));
    ui.Run ([&] {
        grid->modalStateFinished (MidiEditorControl::lessonRowItem);
        GetOptions().lesson_editor_mode = false;
    });
    EXPECT_EQ (Calls(), juce::StringArray (add (DF_PROPERTIES)));

    // A step on the note's start points at its left tab, in the row band of 67.
    ui.TakeHighlights();
    ui.Run ([&] {
        LessonStepAddress step;
        step.dataType = DT_NOTE;
        step.function = DF_START_POSITION;
        step.index = 67;
        step.data1 = ServerValue::FromDouble (4.5);
        step.data2 = ServerValue::FromDouble (0.5);
        EXPECT_TRUE (grid->HighlightLessonStep (step));
        step.dataType = DT_TRACK;
        EXPECT_FALSE (grid->HighlightLessonStep (step));
    });
    const auto highlights = ui.TakeHighlights();
    ASSERT_EQ (highlights.size(), 1);
    const auto origin = grid->getScreenPosition();
    const int top = At (4.5, 67).y - (int) (Rh() / 2);
    const int tabCentre = 360 - MidiEditorControl::GetSizes().tabWidth / 2;
    EXPECT_EQ (highlights[0], juce::String (origin.x) + " " + juce::String (origin.y + top) + " " + juce::String (gridWidth) + " "
                                  + juce::String ((int) std::lround (Rh()) + MidiEditorControl::GetSizes().B) + " -> "
                                  + juce::String (origin.x + tabCentre) + " "
                                  + juce::String (origin.y + top + ((int) std::lround (Rh()) + MidiEditorControl::GetSizes().B) / 2));
}

TEST_F (MidiGrid, ThePointerShowsWhatAPressWouldDo)
{
    const auto cursorAt = [&] (juce::Point<int> at) {
        ui.Move (*grid, at);
        juce::MouseCursor cursor;
        ui.Run ([&] { cursor = grid->getMouseCursor(); });
        return cursor;
    };
    const auto body = cursorAt (At (2.5, 64)), edge = cursorAt (At (3.0, 64) + juce::Point<int> (2, 0)), empty = cursorAt (At (6.5, 50));
    EXPECT_TRUE (empty == juce::MouseCursor());
    EXPECT_FALSE (body == juce::MouseCursor()) << "a note's body: the move cursor";
    EXPECT_FALSE (edge == juce::MouseCursor()) << "its right grab zone: the resize cursor";
    EXPECT_FALSE (edge == body);
}

TEST_F (MidiGrid, TheDrumLaneInstanceTurnsItsRowsAndKeysAround)
{
    ui.Run ([&] {
        grid->SetPianoOrientation (false);
        grid->SetStepSequencerMode (true);
        // The lowest visible pitch is the top row now.
        EXPECT_EQ (grid->PitchAtY (1), 48);
        EXPECT_EQ (grid->PitchAtY (gridHeight - 1), 71);
        EXPECT_EQ (grid->RowTop (49), (int) std::lround (Rh()));
    });
    Call (DT_NOTE, DF_SELECT, ServerValue::FromInt (64), ServerValue::FromInt (0), ServerValue::FromBool (true));
    Calls();
    // Up lowers the pitch, which moves the note up the screen as in the piano roll.
    Key (juce::KeyPress (juce::KeyPress::upKey));
    ui.Run ([&] {
        ui.Advance (1000);
        grid->timerCallback (MidiEditorControl::nudgeCommitTimer);
    });
    EXPECT_EQ (Calls(), Lines ({ "DT_NOTE DF_TRANSPOSE_RELATIVE - int:-1 bool:true" }));
    EXPECT_TRUE (Notes().contains ("63 2.0000 3.0000 64")) << Notes().joinIntoString (" | ");
}

TEST_F (MidiGrid, TwoFingersOrAScrollClickScrollTheRowsAndBeatsAndEditNoNote)
{
    // The platform has one touch pointer: the first finger comes through the window's peer and
    // the second finger's press and release are handed to the grid as a second source would be.
    // The first finger lands on the note at 64, which a drag alone would move.
    const int threshold = GetDrawingMetrics().dragThreshold;
    ASSERT_GT (threshold, 0);
    const auto touch = UiHarness::Source::touch;
    const auto secondFinger = [&] (bool down) {
        ui.Run ([&] {
            const auto at = At (6.5, 52).toFloat();
            const auto now = juce::Time::getCurrentTime();
            const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, down ? left : juce::ModifierKeys(),
                                      1.0f, 0.0f, 0.0f, 0.0f, 0.0f, grid.get(), grid.get(), now, at, now, 1, false);
            down ? grid->mouseDown (e) : grid->mouseUp (e);
        });
    };
    struct Case
    {
        const char* name;
        bool twoFingers;
        juce::ModifierKeys mods;
    };
    const auto before = Notes();
    for (const auto& c : { Case { "two fingers", true, left },
                           Case { "an alt drag", false, left.withFlags (juce::ModifierKeys::altModifier) } })
    {
        SCOPED_TRACE (c.name);
        FrameView();
        Pass();
        Calls();
        const auto source = c.twoFingers ? touch : UiHarness::Source::mouse;
        const auto from = At (2.5, 64);
        // One beat left and rows down: the view goes a beat later and shows higher pitches.
        const juce::Point<int> by { -(int) Ppb(), (int) std::lround (3.4 * Rh()) };
        ui.Press (*grid, from, c.mods, source);
        if (c.twoFingers)
            secondFinger (true);
        // Past twice the threshold sideways the two fingers are a scroll, not a pinch.
        ui.Drag (*grid, from.translated (-(2 * threshold + 1), 0), c.mods, source);
        ui.Drag (*grid, from + by, c.mods, source);
        ui.Release (*grid, from + by, c.mods, source);
        if (c.twoFingers)
            secondFinger (false);

        const int top = 71 + juce::roundToInt (by.y * (71.0 - 48.0) / gridHeight);
        const auto calls = Calls();
        juce::StringArray edits, scrolls;
        for (const auto& line : calls)
            (line.contains ("DF_VIEWPORT") ? scrolls : edits).add (line);
        EXPECT_EQ (scrolls.strings.getLast(), "DT_PATTERN DF_VIEWPORT_NOTE_MOVE - int:" + juce::String (top) + " -");
        EXPECT_TRUE (scrolls.contains ("DT_PATTERN DF_VIEWPORT_MOVE - real:1.00000 -")) << scrolls.joinIntoString (" | ");
        // The first finger's press selects as any press does; nothing else reaches the notes.
        for (const auto& line : edits)
            EXPECT_TRUE (line.contains ("DF_SELECT") || line.contains ("DF_DESELECT_ALL")) << line;
        EXPECT_EQ (Notes(), before);
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            EXPECT_EQ (Pattern()->GetHighNote(), top);
            EXPECT_DOUBLE_EQ (Pattern()->GetViewportStart(), 1.0);
        });

        // Every finger was let go: the next touch is a press of its own again, which moves.
        FrameView();
        Pass();
        Calls();
        ui.Press (*grid, At (2.5, 64), left, touch);
        for (int step = 1; step <= 4; ++step)
            ui.Drag (*grid, At (2.5 + step * 0.25, 64), left, touch);
        ui.Release (*grid, At (3.5, 64), left, touch);
        const auto moveCalls = Calls();
        EXPECT_TRUE (moveCalls.contains ("DT_NOTE DF_POSITION_XY real:3.00000 int:64 -")) << moveCalls.joinIntoString (" | ");
        Call (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
        EXPECT_EQ (Notes(), before);
    }
}

TEST_F (MidiGrid, ANoteDraggedWithTheXServersOwnPointerMovesOnRelease)
{
    // Real pointer events from the display (xdotool), as a hand makes them: the framework's X
    // layer, not the test, turns them into the press, drags and release.
    if (std::system ("command -v xdotool > /dev/null") != 0)
        GTEST_SKIP() << "needs xdotool (scripts/packages.txt)";
    Pass();
    Calls();
    juce::Point<int> from, to;
    ui.Run ([&] {
        from = grid->localPointToGlobal (At (2.5, 64));
        to = grid->localPointToGlobal (At (3.5, 66));
    });
    juce::String command ("xdotool mousemove " + juce::String (from.x) + " " + juce::String (from.y) + " mousedown 1");
    for (int step = 1; step <= 4; ++step)
        command << " mousemove " << (from.x + (to.x - from.x) * step / 4) << " " << (from.y + (to.y - from.y) * step / 4);
    command << " mouseup 1";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
    // The display's events arrive when the message thread takes them in: bounded.
    juce::StringArray calls;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! calls.contains ("DT_NOTE DF_COMMIT_CHANGE - - -") && juce::Time::getMillisecondCounter() < deadline)
        calls.addArray (Calls());
    EXPECT_EQ (calls, Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:64 int:0 bool:true",
                               "DT_NOTE DF_POSITION_XY real:3.00000 int:66 -", "DT_NOTE DF_COMMIT_CHANGE - - -" }));
    EXPECT_TRUE (Notes().contains ("66 3.0000 4.0000 64")) << Notes().joinIntoString (" | ");
}
