/*
 * Shows a grid of colour swatches in a dialog and turns a click into a server call. The grid maps
 * the press to a colour index and hands it to the dialog through ColourChosen, which sends the
 * index and then closes with result 1.
 */
#include "ui/ColorPickerDialog.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

ColorGrid::ColorGrid()
{
    for (const auto& colour : GetDrawingPalette().GetClipColours())
        colours.add (colour);
    const auto& m = GetDrawingMetrics();
    setSize (columns * m.unitSize, rows * m.menuRowHeight);
}

void ColorGrid::SetColours (const juce::Array<juce::Colour>& newColours)
{
    colours = newColours;
    repaint();
}

void ColorGrid::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    for (int n = 0; n < juce::jmin (colours.size(), columns * rows); ++n)
    {
        const auto fill = colours[n];
        const juce::Rectangle<int> cell ((n % columns) * m.unitSize, (n / columns) * m.menuRowHeight, m.unitSize,
                                         m.menuRowHeight);
        const auto outline = fill.overlaidWith ((fill.getPerceivedBrightness() > 0.5f ? juce::Colours::black
                                                                                      : juce::Colours::white)
                                                    .withAlpha (0.2f));
        DrawPanelInRect (g, cell.reduced (m.border), fill, outline);
    }
}

void ColorGrid::mouseDown (const juce::MouseEvent& event)
{
    // Cells are measured from the current bounds, not the metrics. A side small enough to round to
    // 0 is rejected before the divisions below.
    const int cellHeight = juce::roundToInt (getHeight() / (double) rows);
    const int cellWidth = juce::roundToInt (getWidth() / (double) columns);
    if (cellHeight <= 0 || cellWidth <= 0 || event.x < 0 || event.y < 0)
        return;
    const int column = event.x / cellWidth, row = event.y / cellHeight;
    // Rounding can leave a strip past the last cell: a width of 201 gives cells of 50, so x = 200
    // falls in column 4 and is ignored.
    if (column >= columns || row >= rows)
        return;
    const int n = row * columns + column;
    // There may be fewer colours than cells: with 10 colours, row 2, column 2 gives n = 10 and
    // picks nothing.
    if (n >= colours.size())
        return;
    selectedIndex = n;
    repaint();
    if (listener != nullptr)
        listener->ColourChosen (n);
}

//==================================================================================================
ColorPickerDialog::ColorPickerDialog (int kind, int objectIndex)
    : CommonDialog ("Color Picker"), dataKind (kind), function (DF_COLOR), index (objectIndex)
{
    grid.SetListener (this);
    addAndMakeVisible (grid);
    // With Ok hidden, CommonDialog::keyPressed also leaves Return unhandled.
    GetOkButton().setVisible (false);
    GetCancelButton().setVisible (false);
    const auto& m = GetDrawingMetrics();
    // The fifth row is the title's. Sizing comes last because it runs LayoutContent, which places
    // the grid.
    setSize (ColorGrid::columns * m.unitSize + 2 * m.dialogSpacing, 5 * m.menuRowHeight + 2 * m.dialogSpacing);
}

void ColorPickerDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    grid.setBounds (m.dialogSpacing, m.menuRowHeight + m.dialogSpacing, ColorGrid::columns * m.unitSize,
                    ColorGrid::rows * m.menuRowHeight);
}

void ColorPickerDialog::ColourChosen (int colourIndex)
{
    CallServer (dataKind, function, ServerValue::FromInt (index), ServerValue::FromInt (colourIndex), {});
    CloseDialog (1);
}
