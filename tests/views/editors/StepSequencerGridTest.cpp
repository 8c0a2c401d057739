// The step sequencer's cells on the real server: each click and drag through the window's peer,
// the calls it makes in order, the notes it leaves and undo giving back the pattern as it was;
// the repeat preview while dragging; the cells' colours as numbers and the grid's golden.

#include "tests/views/editors/EditorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "views/editors/StepSequencerGrid.h"

using namespace EditorTesting;

namespace
{
const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;

// Shows a bare grid over an emptied pattern, with one bar as the page, and records the calls it
// makes to the server. Tests name a cell by pad and step, turn it into a point with At and send
// the mouse gesture there. Calls then gives what the grid asked for and Notes what the pattern
// holds. Notes written by AddNote bypass the gestures, to set up a starting state.
class StepGrid : public EditorFixture
{
protected:
    // Four drum rows (pitches 36-39) by the sixteen steps of one bar: cells of 40 by 40 pixels.
    static constexpr int width = 640, height = 160, cell = 40;

    void SetUp() override
    {
        EditorFixture::SetUp();
        {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            auto* p = Pattern();
            // Empties the three pitches that may hold notes at this point. Index 0 is removed
            // until the count is 0, because the remaining notes move down after each removal.
            for (int pitch : { 60, 64, 67 })
                while (p->GetNoteCountAtPitch (pitch) > 0)
                    p->RemoveNoteAt (pitch, 0);
            p->SetHighNote (39);
            p->SetLowNote (36);
            p->SetStepSequencerViewportStart (0.0);
            p->SetStepSequencerViewportEnd (4.0);
            p->SetSnapToGrid (true);
        }
        grid = ui.Make<StepSequencerGrid>();
        ui.Run ([this] { forward = [this] (const ServerNotification& n) { grid->ServerValueChanged (n); }; });
        ui.Show (*grid, { 10, 10, width, height });
        ui.Flush();
        // Made last, so the calls from setting up and showing the grid stay out of what a test
        // reads.
        recorder = std::make_unique<ChangeRecorder>();
    }

    void TearDown() override
    {
        recorder.reset();
        // The hook dereferences grid, so it is cleared before the grid is released.
        ui.Run ([this] { forward = nullptr; });
        grid.reset();
        EditorFixture::TearDown();
    }

    /** The centre of the cell of pad and step, in the grid. */
    static juce::Point<int> At (int pad, int step) { return { step * cell + cell / 2, pad * cell + cell / 2 }; }

    void Click (juce::Point<int> at) { ClickOn (*grid, at); }
    void DoubleClick (juce::Point<int> at) { DoubleClickOn (*grid, at); }
    // Each offset in the path counts from the point of the press, not from the previous offset.
    // The release comes at the last point reached, or at the press itself if the path is empty.
    void DragThrough (juce::Point<int> from, std::initializer_list<juce::Point<int>> path)
    {
        ui.Press (*grid, from, left);
        juce::Point<int> last = from;
        for (auto offset : path)
        {
            last = from + offset;
            ui.Drag (*grid, last, left);
        }
        ui.Release (*grid, last, left);
    }
    void AddNote (int pitch, double start, double end, int velocity)
    {
        // The lock is held for the whole change. Nothing here tells the grid, so a test that needs
        // the cells to show the note refreshes them itself.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->AddNote (pitch, start, end)->SetVelocity (velocity);
        Pattern()->DeselectAllNotes();
    }
    juce::StringArray Calls()
    {
        // Flushing first lets pending calls reach the recorder. Taking them also empties it, so a
        // call whose result is dropped serves to discard what came before.
        ui.Flush();
        return recorder->Take();
    }
    // The pixels of one step of a sideways drag: one unit repeats the note every two beats, four
    // units every third of a beat.
    static int Unit() { return GetDrawingMetrics().buttonHeight; }

    std::shared_ptr<StepSequencerGrid> grid;
    std::unique_ptr<ChangeRecorder> recorder;
};
} // namespace

TEST_F (StepGrid, CellsCoverTheRowsAndStepsOfThePage)
{
    ui.Run ([this] {
        // A failed ASSERT leaves just this lambda, but that is enough to keep index 17 from being
        // read in a grid with fewer cells. Cells run along the rows, so 17 is 16 + 1.
        ASSERT_EQ (grid->GetCellCount(), 64);
        auto* c = grid->GetCell (17);   // second row, second step
        EXPECT_EQ (c->GetPitch(), 37);
        EXPECT_DOUBLE_EQ (c->GetStepStart(), 0.25);
        EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (40, 40, 40, 40));
    });
    // A scroll of the rows and the page reassigns the cells without making new ones.
    auto* first = grid->GetCell (0);
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Pitches 40 to 43 and beats 4 to 8 again make four rows of sixteen steps. The cell count
        // stays 64, which is why the same cell objects can be kept.
        Pattern()->SetHighNote (43);
        Pattern()->SetLowNote (40);
        Pattern()->SetStepSequencerViewportStart (4.0);
        Pattern()->SetStepSequencerViewportEnd (8.0);
    }
    Call (DT_PATTERN, DF_STEP_SEQUENCER_VIEWPORT_START, ServerValue::FromDouble (4.0));
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (grid->GetCell (0), first);
        // A second notification, handed over directly, must keep the cells as well.
        ui.GetServer().GetView().onUpdate (ServerNotification (DT_PATTERN, DF_STEP_SEQUENCER_VIEWPORT_START, {}, {}, {}));
        EXPECT_EQ (grid->GetCell (0), first);
        EXPECT_EQ (first->GetPitch(), 40) << "the low note's row comes first";
        EXPECT_DOUBLE_EQ (first->GetStepStart(), 4.0);
    });
}

TEST_F (StepGrid, EachGestureLeavesTheNoteItShowsAndUndoesToThePatternBeforeIt)
{
    // One row of the table: prepare may be empty, act is the gesture, and calls holds the expected
    // calls in their order. Each line of notes reads pitch, start, end and velocity.
    struct Gesture
    {
        const char* name;
        std::function<void()> prepare, act;
        juce::StringArray calls, notes;
    };
    const int u = Unit();
    // A note belongs to the nearest step in these cases: 0.9 beats is 3.6 steps and 1.1 is 4.4, so
    // both count as step 4. In the vertical drags 250 pixels are the full velocity range. From
    // velocity 100, or 0.7874, 30 pixels down give 0.6674 and 50 give 0.5874, stored as 75. The
    // sideways part of that last move doesn't turn the drag into a repeat.
    const Gesture gestures[] = {
        { "a click on an empty step adds a sixteenth at full velocity", nullptr, [this] { Click (At (0, 4)); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_ADD int:36 real:1.00000 real:1.25000",
                   "DT_NOTE DF_COMMIT_CHANGE - - -" }),
          Lines ({ "36 1.0000 1.2500 127" }) },
        { "a second click removes it", [this] { AddNote (36, 1.0, 1.25 - 1e-6, 127); }, [this] { Click (At (0, 4)); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:36 int:0 bool:true",
                   "DT_NOTE DF_REMOVE_RANGE int:36 real:1.00000 real:1.25000" }),
          Lines ({}) },
        { "a note a tenth of a beat late belongs to the step", [this] { AddNote (37, 1.1, 1.2, 90); },
          [this] { Click (At (1, 4)); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:37 int:0 bool:true",
                   "DT_NOTE DF_REMOVE_RANGE int:37 real:1.00000 real:1.25000" }),
          Lines ({}) },
        { "a note a tenth of a beat early is cleared from its own start", [this] { AddNote (37, 0.9, 1.1, 90); },
          [this] { Click (At (1, 4)); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:37 int:0 bool:true",
                   "DT_NOTE DF_REMOVE_RANGE int:37 real:0.90000 real:1.25000" }),
          Lines ({}) },
        { "a double click toggles once", nullptr, [this] { DoubleClick (At (2, 8)); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_ADD int:38 real:2.00000 real:2.25000",
                   "DT_NOTE DF_COMMIT_CHANGE - - -" }),
          Lines ({ "38 2.0000 2.2500 127" }) },
        { "a drag one unit right lays a note every two beats to the loop's end", nullptr,
          [this, u] { DragThrough (At (0, 0), { { u / 2, 0 }, { u + 2, 0 } }); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_ADD_RANGE int:36 real:0.00000 real:2.00000",
                   "DT_NOTE DF_VELOCITY - real:1.00000 -" }),
          Lines ({ "36 0.0000 0.2500 127", "36 2.0000 2.2500 127", "36 4.0000 4.2500 127", "36 6.0000 6.2500 127",
                   "36 8.0000 8.2500 127", "36 10.0000 10.2500 127", "36 12.0000 12.2500 127", "36 14.0000 14.2500 127" }) },
        { "a drag past the threshold and back to zero adds one note at the dragged level", nullptr,
          [this, u] { DragThrough (At (3, 2), { { u / 2, 0 }, { u + 2, 125 }, { 2, 125 } }); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_DESELECT_ALL - - -",
                   "DT_NOTE DF_ADD int:39 real:0.50000 real:0.75000", "DT_NOTE DF_COMMIT_CHANGE - - -",
                   "DT_NOTE DF_VELOCITY - real:0.50000 -" }),
          Lines ({ "39 0.5000 0.7500 64" }) },
        { "a vertical drag sets the velocity and stays one", [this] { AddNote (38, 3.0, 3.2, 100); },
          [this, u] { DragThrough (At (2, 12), { { 0, 30 }, { u * 2, 50 } }); },
          Lines ({ "DT_NOTE DF_DESELECT_ALL - - -", "DT_NOTE DF_SELECT int:38 int:0 bool:true",
                   "DT_NOTE DF_VELOCITY - real:0.66740 -", "DT_NOTE DF_VELOCITY - real:0.58740 -" }),
          Lines ({ "38 3.0000 3.2000 75" }) },
    };

    for (const auto& gesture : gestures)
    {
        SCOPED_TRACE (gesture.name);
        if (gesture.prepare)
            gesture.prepare();
        // Preparation is finished and its calls are dropped before the pattern is saved, so undo
        // is measured against the prepared note, not against an empty pattern.
        Pass();
        Calls();
        const auto before = SetXml();
        gesture.act();
        // Not const, because the pad selections are taken out below. That loop runs from the end
        // so that a removal doesn't shift an entry it has yet to look at.
        auto calls = Calls();
        // Without a drum sampler the pad's selection is asked for and refused; its own test shows it.
        for (int i = calls.size(); --i >= 0;)
            if (calls[i].startsWith ("DT_DRUM_SOUND DF_SELECT"))
                calls.remove (i);
        EXPECT_EQ (calls, gesture.calls);
        EXPECT_EQ (Notes(), gesture.notes);
        // One undo must take back the whole gesture, even where it made several calls, such as a
        // note added and then its velocity set.
        Call (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
        EXPECT_EQ (SetXml(), before);
        // Start each gesture on a clean pattern.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Undo has brought a prepared note back, so the rows are emptied by hand. The lock lasts
        // to the end of this pass and is free again when the next one prepares.
        for (int pitch = 36; pitch < 40; ++pitch)
            while (Pattern()->GetNoteCountAtPitch (pitch) > 0)
                Pattern()->RemoveNoteAt (pitch, 0);
    }
}

TEST_F (StepGrid, ARepeatDragPreviewsTheRunAcrossTheRowUntilRelease)
{
    const int u = Unit();
    ui.Press (*grid, At (1, 1), left);
    ui.Drag (*grid, At (1, 1) + juce::Point<int> (u / 2, 0), left);
    // The run starts at beat 0.25, the start of the pressed step, wherever in the cell the press
    // was.
    ui.Drag (*grid, At (1, 1) + juce::Point<int> (4 * u + 2, 0), left);   // a third of a beat
    ui.Flush();
    ui.Run ([this] {
        // Repeats at 0.25, 0.5833, 0.9167, 1.25 ...: steps 1, 2, 3, 5, ... are lit, step 4 is not,
        // and the repeats inside steps 2 and 3 show as lines.
        juce::StringArray lit;
        for (int step = 0; step < 8; ++step)
        {
            auto* c = grid->FindCell (37, step * 0.25);
            // Each entry is the level, a slash and the number of repeats that start inside the
            // step. A level of -1 means no preview, as in step 0 before the run; 0 means the run
            // passes over the step without a note. The repeat at 0.5833 lies inside step 2, giving
            // 1.00/1, while the one at 1.25 is exactly the start of step 5, giving 1.00/0.
            lit.add (juce::String (c->GetPreviewLevel(), 2) + "/" + juce::String (c->GetInnerNoteStarts().size()));
        }
        EXPECT_EQ (lit.joinIntoString (" "), "-1.00/0 1.00/0 1.00/1 1.00/1 0.00/0 1.00/0 1.00/1 1.00/1");
        EXPECT_DOUBLE_EQ (grid->FindCell (38, 0.5)->GetPreviewLevel(), -1.0) << "other rows show no preview";
    });
    // Released where the last drag ended, so the notes laid are those of the previewed spacing.
    ui.Release (*grid, At (1, 1) + juce::Point<int> (4 * u + 2, 0), left);
    ui.Flush();
    ui.Run ([this] {
        for (int i = 0; i < grid->GetCellCount(); ++i)
            ASSERT_DOUBLE_EQ (grid->GetCell (i)->GetPreviewLevel(), -1.0);
    });
    // The run covers 15.75 beats, or 47.25 spacings, so 47 repeats follow the first note, the last
    // of them at about 15.917.
    EXPECT_EQ (Notes().size(), 48) << "a third of a beat from 0.25 to the loop's end at beat 16";
}

TEST_F (StepGrid, CellsAreFilledByVelocityAndOutlinedByBeat)
{
    AddNote (36, 0.0, 0.2, 127);
    AddNote (37, 1.0, 1.2, 64);
    AddNote (38, 2.0, 2.1, 127);
    // Both notes fall in step 8, which spans beats 2.0 to 2.25. The second starts 0.125 in,
    // halfway, and so becomes a line inside the cell.
    AddNote (38, 2.125, 2.2, 127);
    Call (DT_NOTE, DF_VELOCITY);   // any note change refreshes the cells
    ui.Run ([this] { grid->RefreshCells(); });
    ui.Flush();
    juce::Image shot;
    ui.Run ([&] { grid->repaint(); shot = UiHarness::Snapshot (*grid); });
    const auto& palette = GetDrawingPalette();
    // The rows take the clip colours in order from the top, so the pad's number is the index.
    const auto row = [&] (int pad) { return palette.GetClipColours()[(size_t) pad]; };
    const int b = GetDrawingMetrics().border;

    EXPECT_EQ (shot.getPixelAt (At (0, 0).x, At (0, 0).y).getARGB(), row (0).getARGB()) << "full velocity: the row colour";
    // Velocity 64 is about 0.504 of full, so the colour is darkened by about 0.744; at 127 the
    // amount would be 0.
    EXPECT_EQ (shot.getPixelAt (At (1, 4).x, At (1, 4).y).getARGB(), row (1).darker ((1.0f - 64 / 127.0f) * 1.5f).getARGB());
    EXPECT_NE (shot.getPixelAt (At (1, 5).x, At (1, 5).y).getARGB(), row (1).getARGB()) << "an empty step";
    // The note inside step 8 of pad 2 shows as a line halfway across the cell.
    const int lineX = 8 * cell + b + (int) std::lround (0.5 * (cell - 2 * b));
    // For any whole border width under 20 the line comes to 320 + 20 = 340, the middle of the
    // cell.
    EXPECT_EQ (shot.getPixelAt (lineX, At (2, 8).y).getARGB(), row (2).darker (1.0f).getARGB());
    // The outline of beats 1 and 3 is darker.
    const auto outline = palette.GetRoles().highlight;
    EXPECT_EQ (shot.getPixelAt (At (3, 0).x, 3 * cell + b).getARGB(), outline.getARGB());
    // Step 4 opens beat 1 counting from 0, and step 0 opens beat 0, which keeps the plain outline.
    // Both pixels are taken just inside the top border of the last row.
    EXPECT_EQ (shot.getPixelAt (At (3, 4).x, 3 * cell + b).getARGB(), outline.darker (0.75f).getARGB());
    EXPECT_TRUE (Golden (*grid, "step_grid"));
}

TEST_F (StepGrid, ACellAuditionedJustBeforeThePageSizeChangesIsStillReleased)
{
    ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    // With this option on, the click also plays the note it adds, which is what the test listens
    // for.
    ui.Run ([] { GetOptions().play_notes_in_midi_editor = true; });
    Click (At (1, 3));
    Hear();
    EXPECT_EQ (heard[0], juce::StringArray ({ "on 37 127" }));
    // Half the page: the cells are made again before the audition's half second is over.
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        // Two beats are eight steps, and with four rows that makes 32 cells.
        Pattern()->SetStepSequencerViewportEnd (2.0);
    }
    // Laying out for the new page replaces the cells while the note still sounds, so its release
    // can't depend on the clicked cell being there.
    ui.Run ([this] { grid->resized(); });
    ui.Run ([this] { EXPECT_EQ (grid->GetCellCount(), 32); });
    // The list heard keeps the earlier note-on, so the release has to appear after it and just
    // once.
    Hear();
    EXPECT_EQ (heard[0], juce::StringArray ({ "on 37 127", "off 37" }));
    ExpectNothingSounding();
    EXPECT_FLOAT_EQ (logs[0]->lastLevel, 0.0f);
}

TEST_F (StepGrid, LessonStepsAreAddedForAStepARowAndTheGridAndLightWhatTheyName)
{
    AddNote (38, 1.0, 1.2, 127);
    ui.Run ([this] { grid->RefreshCells(); });
    ui.Run ([] { GetOptions().lesson_editor_mode = true; });
    // A right click in lesson mode comes first; the calls it may cause are dropped before the menu
    // items are tried.
    ui.Press (*grid, At (2, 4), juce::ModifierKeys::rightButtonModifier);
    ui.Release (*grid, At (2, 4), juce::ModifierKeys::rightButtonModifier);
    Calls();
    const auto lesson = [] (int target, int function, const char* rest) {
        return "DT_LESSON_STEP DF_ADD int:" + juce::String (target) + " int:" + juce::String (function) + " " + rest;
    };
    ui.Run ([this] {
        // Within this lambda the local pointer hides the fixture's cell size of the same name.
        auto* cell = grid->FindCell (38, 1.0);
        // The menu results are given straight to the cells. The same item names the position of a
        // note on the filled step at 1.0 but the adding of one on the empty step at 1.25. Both
        // send a second call with the start and the length of a step; the row and grid items
        // don't.
        cell->modalStateFinished (BaseGuiControl::addLessonStepItem);
        grid->FindCell (38, 1.25)->modalStateFinished (BaseGuiControl::addLessonStepItem);
        cell->modalStateFinished (StepSequencerButton::lessonRowItem);
        cell->modalStateFinished (StepSequencerButton::lessonGridItem);
        GetOptions().lesson_editor_mode = false;
    });
    EXPECT_EQ (Calls(), juce::StringArray (juce::Array<juce::String> { lesson (DT_NOTE, DF_POSITION_XY, "int:38"),
                                             "DT_LESSON_STEP DF_PROPERTIES real:1.00000 real:0.25000 -",
                                             lesson (DT_NOTE, DF_ADD, "int:38"),
                                             "DT_LESSON_STEP DF_PROPERTIES real:1.25000 real:0.25000 -",
                                             lesson (DT_NOTE, DF_PROPERTIES, "int:38"),
                                             lesson (DT_MIDI_SEQUENCER, DF_PROPERTIES, "-") }));

    // Drops highlights left from earlier, so the list read at the end holds those of this block.
    ui.TakeHighlights();
    ui.Run ([this] {
        LessonStepAddress step;
        step.dataType = DT_NOTE;
        step.function = DF_ADD;
        step.index = 38;
        step.data1 = ServerValue::FromDouble (1.25);
        step.data2 = ServerValue::FromDouble (0.25);
        EXPECT_TRUE (grid->FindCell (38, 1.25)->HighlightLessonStep (step));
        // The step's start is 1.25, so the cell at 1.0 refuses it and adds no highlight.
        EXPECT_FALSE (grid->FindCell (38, 1.0)->HighlightLessonStep (step));
        step.function = DF_PROPERTIES;
        // The same address is reused with its start and length still set; as a row step it goes by
        // the pitch, here 37, the second row.
        step.index = 37;
        EXPECT_TRUE (grid->HighlightLessonStep (step));
    });
    const auto origin = grid->getScreenPosition();
    // Builds the expected text: position on the screen, size, then the centre. Relative to the
    // grid, the cell is 200 80 40 40 with its centre at 220 100, and the row is 0 40 640 40 with
    // its centre at 320 60.
    const auto rect = [&] (int x, int y, int w, int h) {
        return juce::String (origin.x + x) + " " + juce::String (origin.y + y) + " " + juce::String (w) + " " + juce::String (h)
               + " -> " + juce::String (origin.x + x + w / 2) + " " + juce::String (origin.y + y + h / 2);
    };
    EXPECT_EQ (ui.TakeHighlights(), juce::StringArray (juce::Array<juce::String> { rect (5 * cell, 2 * cell, cell, cell), rect (0, cell, width, cell) }));
}
