#pragma once

#include "ui/ScrollableItem.h"

#include <memory>
#include <vector>

/** The base of the table editors' rows: the panel, darker while a mouse (not a touch) is over
    it, and the text cells, each a label that a click (not a drag of the list) replaces by an
    editor whose every change is handed on at once. Return ends a one-line edit, Escape and the
    loss of focus end any. Opaque and buffered. Message thread. */
class EditorRowItem : public ScrollableItem,
                      public juce::TextEditor::Listener
{
public:
    EditorRowItem();
    ~EditorRowItem() override;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    bool IsHovered() const noexcept { return hover; }

protected:
    /** The cells, in column order, from the constructor. */
    void AddCell (juce::Label& label, bool multiLine);
    juce::TextEditor* GetCell (int column) const noexcept { return cells[(size_t) column].editor.get(); }
    /** Opens the cell's editor with the text, in the label's font, and focuses it. */
    void OpenCell (int column, const juce::String& text);
    void CloseCell (int column);
    /** The open editors over their labels again, after the labels moved. */
    void LayoutCells();

    virtual void CellClicked (int column) = 0;
    virtual void CellEdited (int column, const juce::String& text) = 0;

private:
    struct Cell
    {
        juce::Label* label = nullptr;
        bool multiLine = false;
        std::unique_ptr<juce::TextEditor> editor;
    };
    int ColumnOf (const juce::TextEditor& editor) const;

    bool hover = false;
    std::vector<Cell> cells;
};
