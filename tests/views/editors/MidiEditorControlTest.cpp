// The piano roll's note grid on the real server: each gesture through the window's peer, the
// calls it makes in order, the notes it leaves, and undo and redo giving back the set as it was
// before and after; the hit-test geometry; key nudges; the delete guard across the tick's wrap.

#include "tests/views/editors/EditorFixture.h"

#include "views/editors/MidiEditorControl.h"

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

    void Click (juce::Point<int> at, juce::ModifierKeys mods = left)
    {
        ui.Press (*grid, at, mods);
        ui.Release (*grid, at, mods);
    }
    void DoubleClick (juce::Point<int> at)
    {
        ui.Press (*grid, at, left);
        ui.Release (*grid, at, left);
        ui.Press (*grid, at, left, UiHarness::Source::mouse, 0, 50);
        ui.Release (*grid, at, left);
    }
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

juce::StringArray Lines (std::initializer_list<const char*> lines)
{
    juce::StringArray out;
    for (auto* l : lines)
        out.add (l);
    return out;
}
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
        { "a shift and ctrl drag copies the selection to the drop point (the server keeps no clipboard yet)",
          [this] { DragFrom (At (3.5, 66), At (6.5, 69), shiftCtrl); },
          Lines ({ "DT_NOTE DF_SELECT int:66 int:0 bool:true", "DT_NOTE DF_COPY - - -", "DT_NOTE DF_PASTE - real:6.50000 int:69" }),
          Lines ({ "60 0.0000 1.0000 127", "60 1.2500 1.5000 127", "66 3.0000 4.0000 64", "67 4.5000 5.0000 127" }),
          false },
        { "a drag from the right grab zone moves the note's end",
          [this] {
              const auto edge = At (5.0, 67) + juce::Point<int> (3, 0);
              DragFrom (edge, edge + juce::Point<int> ((int) Ppb(), 0));
          },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:67 int:0 bool:true",
                   "DT_NOTE DF_END_POSITION - real:6.00000 real:0.25000", "DT_NOTE DF_COMMIT_CHANGE - - -" }),
          Lines ({ "60 0.0000 1.0000 127", "60 1.2500 1.5000 127", "66 3.0000 4.0000 64", "67 4.5000 6.0000 127" }) },
        { "a drag from the left grab zone moves the note's start",
          [this] {
              const auto edge = At (3.0, 66) - juce::Point<int> (3, 0);
              DragFrom (edge, edge - juce::Point<int> ((int) Ppb(), 0));
          },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:66 int:0 bool:true",
                   "DT_NOTE DF_START_POSITION - real:2.00000 real:0.25000", "DT_NOTE DF_COMMIT_CHANGE - - -" }),
          Lines ({ "60 0.0000 1.0000 127", "60 1.2500 1.5000 127", "66 2.0000 4.0000 64", "67 4.5000 6.0000 127" }) },
        { "a paint drag down half the velocity span takes 127 to 64",
          [this] {
              const auto from = At (0.5, 60);
              DragFrom (from, from + juce::Point<int> (0, MidiEditorControl::GetSizes().V / 2), ctrl);
          },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:60 int:0 bool:true",
                   "DT_NOTE DF_VELOCITY - real:0.75200 -", "DT_NOTE DF_VELOCITY - real:0.62800 -",
                   "DT_NOTE DF_VELOCITY - real:0.50000 -", "DT_NOTE DF_VELOCITY - real:0.50000 -" }),
          Lines ({ "60 0.0000 1.0000 64", "60 1.2500 1.5000 127", "66 2.0000 4.0000 64", "67 4.5000 6.0000 127" }) },
        { "a lasso selects what it spans and changes no note",
          [this] { DragFrom (At (1.0, 68), At (4.2, 59)); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_LASSO_START real:1.00000 int:68 bool:false",
                   "DT_NOTE DF_LASSO_END real:4.20000 int:59 bool:false" }),
          Lines ({ "60 0.0000 1.0000 64", "60 1.2500 1.5000 127", "66 2.0000 4.0000 64", "67 4.5000 6.0000 127" }),
          false },
        { "Delete removes the notes the lasso selected",
          [this] { Key (juce::KeyPress (juce::KeyPress::deleteKey)); },
          Lines ({ "DT_NOTE DF_REMOVE - - -" }),
          Lines ({ "60 0.0000 1.0000 64", "67 4.5000 6.0000 127" }) },
        { "a paint click on a note deletes it",
          [this] { Click (At (0.5, 60), ctrl); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:60 int:0 bool:true", "DT_NOTE DF_REMOVE int:60 int:0 -" }),
          Lines ({ "67 4.5000 6.0000 127" }) },
        { "the menu's Delete removes the selected note",
          [this] {
              Click (At (5.0, 67));
              ui.Run ([this] { grid->modalStateFinished (MidiEditorControl::deleteItem); });
          },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:67 int:0 bool:true", "DT_NOTE DF_REMOVE - - -" }),
          Lines ({}) },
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
}
