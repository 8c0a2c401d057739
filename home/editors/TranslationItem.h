#pragma once

#include "home/languages/TranslationRow.h"
#include "ui/ButtonControl.h"
#include "home/editors/EditorRowItem.h"

#include <array>
#include <memory>

/** What a translation row's item asks of its editor. */
class TranslationItemOwner
{
public:
    virtual ~TranslationItemOwner() = default;
    virtual void AddChange() = 0;
    virtual void RemoveChange() = 0;
    virtual void ShowDeleteTranslationDialog (class TranslationItem& item) = 0;
    virtual juce::String GetTranslationFontName() const = 0;
};

/** One row of the translation editor's list: the id, "X" (delete), and the English text, the
    translation and the notes, each with its "U" (undo) while it differs from the service's.
    A click on a text opens an editor in its place whose every change applies at once. The item
    links its row to itself and unlinks it when it goes. Message thread. */
class TranslationItem : public EditorRowItem,
                        public juce::Button::Listener
{
public:
    enum Column { english, translation, notes, columnCount };

    TranslationItem (TranslationRow& row, TranslationItemOwner& owner);
    ~TranslationItem() override;

    void SetId (int id);
    void SetEnglish (const juce::String& text) { SetText (english, text); }
    void SetTranslation (const juce::String& text) { SetText (translation, text); }
    void SetNotes (const juce::String& text) { SetText (notes, text); }
    void SetText (Column column, const juce::String& text);

    TranslationRow& GetRow() const noexcept { return row; }
    bool IsChanged (Column column) const noexcept { return changed[(size_t) column]; }
    bool AnyChanged() const noexcept { return changed[0] || changed[1] || changed[2]; }
    juce::Label& GetLabel (Column column) noexcept { return labels[(size_t) column]; }
    juce::Label& GetIdLabel() noexcept { return idLabel; }
    ButtonControl& GetDeleteButton() noexcept { return deleteButton; }
    ButtonControl& GetUndoButton (Column column) noexcept { return undoButtons[(size_t) column]; }
    juce::TextEditor* GetCellEditor (Column column) const noexcept { return GetCell (column); }

    void OpenEditor (Column column);
    void CloseEditor (Column column) { CloseCell (column); }

    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    void CellClicked (int column) override { OpenEditor ((Column) column); }
    void CellEdited (int column, const juce::String& text) override { SetText ((Column) column, text); }
    juce::String& Edited (Column column) const;
    juce::String& Saved (Column column) const;
    juce::Font ColumnFont (Column column) const;
    void ShowColour (Column column);

    TranslationRow& row;
    TranslationItemOwner& owner;
    std::array<bool, columnCount> changed {};
    std::array<juce::Label, columnCount> labels;
    juce::Label idLabel;
    ButtonControl deleteButton { "X" };
    std::array<ButtonControl, columnCount> undoButtons;
};
