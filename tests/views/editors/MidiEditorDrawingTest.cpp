// How the note grid draws: pixel probes that state the colour and geometry rules as numbers, and
// goldens of the whole grid that a person has looked at.

#include "tests/views/editors/EditorFixture.h"

#include "app/DrawingHelpers.h"
#include "app/SchemePalette.h"
#include "views/editors/MidiEditorControl.h"

using namespace EditorTesting;

namespace
{
class GridDrawing : public EditorFixture
{
protected:
    explicit GridDrawing (double interfaceScale = 1.0) : EditorFixture (interfaceScale) {}

    void SetUp() override
    {
        EditorFixture::SetUp();
        grid = ui.Make<MidiEditorControl>();
        ui.Show (*grid, { 10, 10, gridWidth, gridHeight });
        FrameView();
    }
    void TearDown() override
    {
        grid.reset();
        EditorFixture::TearDown();
    }

    juce::Image Shot()
    {
        juce::Image image;
        ui.Run ([&] {
            grid->repaint();
            image = UiHarness::Snapshot (*grid);
        });
        return image;
    }
    int Top (int pitch)
    {
        int top = 0;
        ui.Run ([&] { top = grid->RowTop (pitch); });
        return top;
    }
    int Middle (int pitch) { return Top (pitch) + (int) (GetRowHeightPx() / 2); }
    double GetRowHeightPx()
    {
        double rh = 0;
        ui.Run ([&] { rh = grid->GetRowHeight(); });
        return rh;
    }
    void SetView (double start, double end)
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->SetViewportStart (start);
        Pattern()->SetViewportEnd (end);
    }
    static juce::Colour NoteColour() { return GetDrawingPalette().GetColour (5); }

    ::testing::AssertionResult GridGolden (const juce::String& name, float scale = 1.0f) { return Golden (*grid, name, scale); }

    std::shared_ptr<MidiEditorControl> grid;
};
} // namespace

TEST_F (GridDrawing, VelocitySwingAndNarrowNotesFollowTheirColourRules)
{
    const auto image = Shot();
    // The soft note (64 at 2..3, velocity 64) is the row colour darkened by (1 - 64/127) x 1.5;
    // the loud one (60 at 0..1) is the row colour itself.
    EXPECT_EQ (image.getPixelAt (200, Middle (64)).getARGB(), NoteColour().darker ((1.0f - 64 / 127.0f) * 1.5f).getARGB());
    EXPECT_EQ (image.getPixelAt (50, Middle (60)).getARGB(), NoteColour().getARGB());

    // The swung note (67 at 4.5, swung by 1/8 beat = 10 px) has its body from x 370 inside a white
    // outline from the written start at 360.
    const int y = Middle (67);
    EXPECT_EQ (image.getPixelAt (360, y).getARGB(), juce::Colours::white.getARGB());
    EXPECT_NE (image.getPixelAt (365, y).getARGB(), NoteColour().getARGB());
    EXPECT_EQ (image.getPixelAt (372, y).getARGB(), NoteColour().getARGB());
    EXPECT_EQ (image.getPixelAt (399, y).getARGB(), juce::Colours::white.getARGB()) << "the outline's right side";

    // Zoomed out to 128 beats (5 px a beat) a note of 0.4 beat is drawn 3 px wide: top and bottom
    // lines, no sides, so its left column mid-height is the body's colour, not the outline's.
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->SetViewportUpperBound (128.0);
        Pattern()->AddNote (62, 6.0, 6.4)->SetVelocity (127);
    }
    SetView (0.0, 128.0);
    const auto narrow = Shot();
    const int x = 30, top = Top (62) + MidiEditorControl::GetSizes().B + 1;
    EXPECT_EQ (narrow.getPixelAt (x, Middle (62)).getARGB(), NoteColour().getARGB());
    EXPECT_EQ (narrow.getPixelAt (x, top).getARGB(), NoteColour().brighter (0.5f).getARGB()) << "its top line";
    EXPECT_EQ (narrow.getPixelAt (0, Middle (60)).getARGB(), NoteColour().brighter (0.5f).getARGB())
        << "a wider note keeps its side lines";
}

TEST_F (GridDrawing, BeatsAreShadedOnlyWhenWiderThanAUnitAndScaleLockedRowsAlternate)
{
    // 80 px a beat: beat 0 plain, beat 1 darker by 0.1, on a row without notes (70), off the grid lines.
    auto image = Shot();
    const int y = Middle (70);
    const auto plain = image.getPixelAt (30, y), shaded = image.getPixelAt (110, y);
    EXPECT_EQ (shaded.getARGB(), plain.darker (0.1f).getARGB());
    EXPECT_EQ (image.getPixelAt (190, y).getARGB(), plain.getARGB());

    // 40 px a beat (no wider than U = 65): whole bars are shaded instead, so beats 0 and 1 match.
    SetView (0.0, 16.0);
    image = Shot();
    EXPECT_EQ (image.getPixelAt (10, y).getARGB(), image.getPixelAt (50, y).getARGB());
    EXPECT_EQ (image.getPixelAt (170, y).getARGB(), image.getPixelAt (10, y).darker (0.1f).getARGB()) << "bar 1";

    // Neighbouring rows differ in shade, also under a C major lock where pitches are hidden.
    Call (DT_PATTERN, DF_SCALE_LOCK_ACTIVE, {}, ServerValue::FromBool (true));
    FrameView();
    image = Shot();
    const double rh = GetRowHeightPx();
    for (int row = 0; row + 1 < (int) (gridHeight / rh); ++row)
    {
        const int y1 = (int) (row * rh + rh / 2), y2 = (int) ((row + 1) * rh + rh / 2);
        EXPECT_NE (image.getPixelAt (10, y1).getARGB(), image.getPixelAt (10, y2).getARGB()) << "rows " << row << " and " << row + 1;
    }
}

TEST_F (GridDrawing, TheCurrentNoteShowsGrabTabsOnlyWhileNothingIsPending)
{
    Call (DT_NOTE, DF_SELECT, ServerValue::FromInt (64), ServerValue::FromInt (0), ServerValue::FromBool (true));
    const auto tab = GetDrawingPalette().GetRoles().tab;
    const int y = Middle (64);
    EXPECT_EQ (Shot().getPixelAt (160 - 3, y).getARGB(), tab.getARGB()) << "left of the note";
    EXPECT_EQ (Shot().getPixelAt (240 + 3, y).getARGB(), tab.getARGB()) << "right of it";
    EXPECT_TRUE (GridGolden ("midi_grid"));

    ui.Run ([&] { grid->NudgeSelection (1.0, 2); });
    const auto image = Shot();
    EXPECT_NE (image.getPixelAt (160 - 3, y).getARGB(), tab.getARGB());
    EXPECT_NE (image.getPixelAt (240 + 3, y).getARGB(), tab.getARGB());
    // The preview outlines the note at its pending place, a beat later and two rows up.
    EXPECT_EQ (image.getPixelAt (240, Middle (66)).getARGB(), GetDrawingPalette().GetRoles().accent.getARGB());
    EXPECT_TRUE (GridGolden ("midi_grid_nudge"));
    ui.Run ([&] { grid->TakePendingNudge(); });
}

TEST_F (GridDrawing, TheLassoIsDrawnWhileDragging)
{
    ui.Press (*grid, { 100, Middle (68) }, juce::ModifierKeys::leftButtonModifier);
    for (int step = 1; step <= 4; ++step)
        ui.Drag (*grid, { 100 + step * 60, Middle (68) + step * 40 }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (GridGolden ("midi_grid_lasso"));
    ui.Run ([&] { EXPECT_GT (grid->GetLassoRectangle().getWidth(), 0); });
    ui.Release (*grid, { 340, Middle (68) + 160 }, juce::ModifierKeys::leftButtonModifier);
    ui.Run ([&] { EXPECT_EQ (grid->GetLassoRectangle().getWidth(), 0); });
}

// While the mouse is down a body drag outlines the note at its pending place, a roll outlines the
// notes it would fill the loop with, and a split-mode press draws the line it would split at.
TEST_F (GridDrawing, TheDragAndRollPreviewsAndTheSplitLineShowWhileTheMouseIsDown)
{
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        Pattern()->SetGridSize (0.25);
        Pattern()->SetSnapToGrid (true);
        Pattern()->SetUseAdaptiveGrid (false);
    }
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const auto accent = GetDrawingPalette().GetRoles().accent;

    // The soft note (64 at 2..3) held and dragged a beat right and two rows up.
    Pass();
    const auto before = Shot();
    ui.Press (*grid, { 200, Middle (64) }, left);
    for (int step = 1; step <= 4; ++step)
        ui.Drag (*grid, { 200 + 20 * step, Middle (64) - (Middle (64) - Middle (66)) * step / 4 }, left);
    const auto held = Shot();
    EXPECT_TRUE (GridGolden ("midi_grid_drag"));
    int changed = 0;
    for (int x = 240; x < 320; ++x)
        for (int y = Top (66); y < Top (66) + (int) GetRowHeightPx(); ++y)
            changed += held.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 80) << "an outline at beat 3 on row 66";
    EXPECT_EQ (held.getPixelAt (200, Middle (64)), before.getPixelAt (200, Middle (64))) << "the note itself stays until the release";
    ui.Release (*grid, { 280, Middle (66) }, left);
    Call (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));

    // A paint press on row 55 of a looping pattern dragged two units right: sixteenth notes a
    // beat apart from the press to the loop's end, in the accent colour.
    Pass();   // each gesture its own undo step
    ui.Run ([&] { grid->SetRollAllowed (true); });
    Call (DT_PATTERN, DF_LOOP, {}, ServerValue::FromBool (true));
    Pass();
    const auto paint = juce::ModifierKeys (left.getRawFlags() | juce::ModifierKeys::ctrlModifier);
    const int u = MidiEditorControl::GetSizes().U;
    ui.Press (*grid, { 24, Middle (55) }, paint);
    for (int step = 1; step <= 4; ++step)
        ui.Drag (*grid, { 24 + (2 * u + 5) * step / 4, Middle (55) }, paint);
    const auto roll = Shot();
    EXPECT_TRUE (GridGolden ("midi_grid_roll"));
    for (int beat : { 1, 2, 3 })
        EXPECT_NE (roll.getPixelAt (beat * 80 + 20, Top (55) + (int) GetRowHeightPx() / 2 - 1), before.getPixelAt (beat * 80 + 20, Top (55) + (int) GetRowHeightPx() / 2 - 1))
            << "beat " << beat;
    ui.Release (*grid, { 24 + 2 * u + 5, Middle (55) }, paint);
    ui.Run ([&] { grid->SetRollAllowed (false); });
    Call (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));
    ASSERT_EQ (Shot().getPixelAt (100, Top (55) + (int) GetRowHeightPx() / 2), before.getPixelAt (100, Top (55) + (int) GetRowHeightPx() / 2))
        << "the roll's notes are undone";

    // A split-mode press on the soft note: the line at the grid line nearest the press.
    Call (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, {}, ServerValue::FromBool (true));
    Call (DT_PATTERN, DF_SPLIT_MODE, ServerValue::FromBool (true));
    ui.Press (*grid, { 198, Middle (64) }, left);
    const auto split = Shot();
    EXPECT_TRUE (GridGolden ("midi_grid_split"));
    EXPECT_EQ (split.getPixelAt (200, 2).getARGB(), accent.getARGB()) << "beat 2.5";
    EXPECT_EQ (split.getPixelAt (200, gridHeight - 2).getARGB(), accent.getARGB());
    EXPECT_NE (split.getPixelAt (199, 2).getARGB(), accent.getARGB()) << "one pixel wide";
    ui.Release (*grid, { 198, Middle (64) }, left);
}

namespace
{
/** The same grid with the interface at 1.5: the scheme's sizes grow, the grid's pixels do not. */
class GridDrawingScaled : public GridDrawing
{
protected:
    GridDrawingScaled() : GridDrawing (1.5) {}
};
} // namespace

TEST_F (GridDrawingScaled, TheSchemeSizesGrowWithTheInterface)
{
    const auto sizes = MidiEditorControl::GetSizes();
    EXPECT_EQ (sizes.U, 98);
    EXPECT_EQ (sizes.B, 4) << "the scheme's rounding of 4.5";
    EXPECT_EQ (sizes.Wmin, 4);
    EXPECT_EQ (sizes.tallNoteLimit, 3) << "not scaled";
    Call (DT_NOTE, DF_SELECT, ServerValue::FromInt (60), ServerValue::FromInt (0), ServerValue::FromBool (true));
    // 80 px a beat is no wider than U = 98 now, so whole bars are shaded instead of beats.
    const auto image = Shot();
    const int y = Middle (70);
    EXPECT_EQ (image.getPixelAt (30, y).getARGB(), image.getPixelAt (110, y).getARGB());
    EXPECT_TRUE (GridGolden ("midi_grid_scale1.5"));
}
