/*
 * Turns a row's labels into text editors and back, and passes on what is typed. A derived class
 * hands its labels to AddCell, which stores bare pointers to them. A click lands in mouseUp and
 * goes out as CellClicked, which the derived class can answer with OpenCell. The editors'
 * callbacks find their column through ColumnOf and end in CellEdited or CloseCell.
 */
#include "home/editors/EditorRowItem.h"

#include "home/editors/EditorHelpers.h"

EditorRowItem::EditorRowItem()
{
    setOpaque (true);
    setBufferedToImage (true);
}

EditorRowItem::~EditorRowItem()
{
    // Labels that are members of a derived class are already destroyed here, so just the editors
    // are touched. Without the removal, an editor that loses focus while being destroyed could
    // call back into a half-destroyed row.
    for (auto& cell : cells)
        if (cell.editor != nullptr)
            cell.editor->removeListener (this);
}

void EditorRowItem::AddCell (juce::Label& label, bool multiLine)
{
    cells.push_back ({ &label, multiLine, nullptr });
}

void EditorRowItem::OpenCell (int column, const juce::String& text)
{
    // The column is not range checked. A cell that is already open keeps its editor and the text
    // in it; the new text is ignored.
    auto& cell = cells[(size_t) column];
    if (cell.editor != nullptr)
        return;
    cell.editor = OpenCellEditor (*this, *cell.label, text, *this, cell.multiLine);
    cell.editor->grabKeyboardFocus();
}

void EditorRowItem::CloseCell (int column)
{
    auto& cell = cells[(size_t) column];
    CloseCellEditor (cell.editor, *cell.label, *this);
}

void EditorRowItem::LayoutCells()
{
    for (auto& cell : cells)
        if (cell.editor != nullptr)
            cell.editor->setBounds (cell.label->getBounds());
}

int EditorRowItem::ColumnOf (const juce::TextEditor& editor) const
{
    for (size_t c = 0; c < cells.size(); ++c)
        if (cells[c].editor.get() == &editor)
            return (int) c;
    // No cell holds this editor; the callbacks then do nothing.
    return -1;
}

void EditorRowItem::textEditorTextChanged (juce::TextEditor& editor)
{
    if (const int c = ColumnOf (editor); c >= 0)
        CellEdited (c, editor.getText());
}

void EditorRowItem::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // A multi-line cell takes Return as a line break and never calls this.
    if (const int c = ColumnOf (editor); c >= 0)
        CloseCell (c);
}

void EditorRowItem::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    if (const int c = ColumnOf (editor); c >= 0)
        CloseCell (c);
}

void EditorRowItem::textEditorFocusLost (juce::TextEditor& editor)
{
    textEditorEscapeKeyPressed (editor);
}

void EditorRowItem::paint (juce::Graphics& g)
{
    PaintRowPanel (g, getLocalBounds(), hover);
}

void EditorRowItem::mouseUp (const juce::MouseEvent& event)
{
    ScrollableItem::mouseUp (event);
    if (WasDragged())
        return;
    const auto at = event.getEventRelativeTo (this).getPosition();
    // The row itself looks for the cell that was hit, so the labels have to let clicks through to
    // it.
    for (size_t c = 0; c < cells.size(); ++c)
        if (cells[c].label->isVisible() && cells[c].label->getBounds().contains (at))
            CellClicked ((int) c);
}

void EditorRowItem::mouseEnter (const juce::MouseEvent& event)
{
    if (event.source.isMouse())
    {
        hover = true;
        repaint();
    }
}

void EditorRowItem::mouseExit (const juce::MouseEvent&)
{
    if (std::exchange (hover, false))
        repaint();
}
