// The colour picker on the real server: every swatch drawn in its colour, a click anywhere in a
// cell picks that cell and sends (kind, DF_COLOR, index, colour) before closing, a cell without
// a colour does nothing, and Escape closes without a call.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "ui/ColorPickerDialog.h"
#include "ui/DialogStack.h"

namespace
{
// Each test opens the picker through Open, clicks or types into it, and then checks three traces:
// the recorded server calls, the dialog results and the number of dialogs still open. Open
// attaches the shared results listener before showing the dialog, so every close is noted there.
// The harness runs dialog work inside ui.Run, and TearDown closes what a test left open.
class ColorPicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        ui.RecordHandlers ({ DF_COLOR });
    }

    void TearDown() override
    {
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }

    ColorPickerDialog* Open (int kind, int index)
    {
        ColorPickerDialog* dialog = nullptr;
        ui.Run ([&] {
            dialog = new ColorPickerDialog (kind, index);
            dialog->SetDialogListener (&results);
            ShowDialog (dialog);
        });
        ui.Flush();
        // Calls made while opening are dropped here, so a later expectation lists only what the
        // click or key sent.
        ui.TakeServerCalls();
        return dialog;
    }

    int OpenDialogs()
    {
        int size = 0;
        ui.Run ([&] { size = ui.GetDialogs().GetSize(); });
        return size;
    }

    UiHarness ui;
    DialogResults results;
};
}

TEST_F (ColorPicker, EverySwatchShowsItsColourAndAClickOnTheGapPicksTheCellUnderIt)
{
    auto* dialog = Open (DT_PATTERN, -1);
    ui.Run ([&] {
        const auto& m = GetDrawingMetrics();
        auto& grid = dialog->GetGrid();
        EXPECT_EQ (grid.getWidth(), 4 * m.unitSize);
        EXPECT_EQ (grid.getHeight(), 4 * m.menuRowHeight);
        EXPECT_EQ (grid.getPosition(), juce::Point<int> (m.dialogSpacing, m.menuRowHeight + m.dialogSpacing));
        const auto image = UiHarness::Snapshot (grid);
        const auto& colours = GetDrawingPalette().GetClipColours();
        for (int n = 0; n < 16; ++n)
        {
            // Cells run left to right in rows of four. Swatch 6 is column 2, row 1, so its centre
            // is at 2.5 units across and 1.5 rows down.
            const auto centre = image.getPixelAt ((n % 4) * m.unitSize + m.unitSize / 2, (n / 4) * m.menuRowHeight + m.menuRowHeight / 2);
            EXPECT_EQ (centre.toDisplayString (false), colours[(size_t) n].toDisplayString (false)) << "swatch " << n;
        }
        // The border between swatches 5 and 6 is left of cell 6's swatch.
        EXPECT_NE (image.getPixelAt (2 * m.unitSize + 1, m.menuRowHeight + m.menuRowHeight / 2).toDisplayString (false),
                   colours[6].toDisplayString (false));
    });
    const auto& m = GetDrawingMetrics();
    // One pixel right of the column edge is still inside cell 6 (row 1 * 4 + column 2), though the
    // picture there shows no swatch colour.
    ui.ClickClosing (dialog->GetGrid(), { 2 * m.unitSize + 1, m.menuRowHeight + m.menuRowHeight / 2 });
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray ({ "DT_PATTERN DF_COLOR int:-1 int:6 -" }));
    EXPECT_EQ (results.results, juce::Array<int> ({ 1 }));
    EXPECT_EQ (OpenDialogs(), 0);
}

TEST_F (ColorPicker, ACellWithoutAColourDoesNothingAndEscapeClosesWithoutACall)
{
    auto* dialog = Open (DT_CLIP_SCENE, 2);
    // Three colours fill cells 0 to 2, so the click at column 3 of the first row lands on a cell
    // with none.
    ui.Run ([&] { dialog->GetGrid().SetColours ({ juce::Colours::red, juce::Colours::green, juce::Colours::blue }); });
    const auto& m = GetDrawingMetrics();
    ui.Click (dialog->GetGrid(), { 3 * m.unitSize + 5, 5 });
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray());
    EXPECT_EQ (OpenDialogs(), 1);

    ui.ClickClosing (dialog->GetGrid(), { 2 * m.unitSize + 5, 5 });
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray ({ "DT_CLIP_SCENE DF_COLOR int:2 int:2 -" }));

    // The pick closed the first dialog, so a new one is opened before Escape is sent.
    dialog = Open (DT_CLIP_SCENE, 2);
    ui.KeyTo (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (ui.TakeServerCalls(), juce::StringArray());
    // The listener collects over both dialogs: 1 from the pick, then 0 from Escape.
    EXPECT_EQ (results.results, juce::Array<int> ({ 1, 0 }));
}
