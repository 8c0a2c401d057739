#pragma once

#include "home/languages/TranslationRow.h"
#include "ui/ButtonControl.h"
#include "home/editors/EditorRowItem.h"

#include <array>
#include <memory>

/** What a store row's item asks of its editor. */
class StoreTranslationItemOwner
{
public:
    virtual ~StoreTranslationItemOwner() = default;
    virtual void AddStoreChange() = 0;
    virtual void RemoveStoreChange() = 0;
    virtual juce::String GetStoreTranslationFontName() const = 0;
};

/** One package of the store-translation editor's list: its id (highlighted while its enabled
    flag differs from the service's), the enabled toggle, the package name, and the English and
    translated name and description, each with its "U" while changed. The descriptions are
    edited on several lines. Message thread. */
class StoreTranslationItem : public EditorRowItem,
                             public juce::TextEditor::Listener,
                             public juce::Button::Listener
{
public:
    enum Column { englishName, englishDescription, translatedName, translatedDescription, columnCount };

    StoreTranslationItem (StoreTranslationRow& row, StoreTranslationItemOwner& owner);
    ~StoreTranslationItem() override;

    void SetEnglishName (const juce::String& text) { SetText (englishName, text); }
    void SetEnglishDescription (const juce::String& text) { SetText (englishDescription, text); }
    void SetTranslatedName (const juce::String& text) { SetText (translatedName, text); }
    void SetTranslatedDescription (const juce::String& text) { SetText (translatedDescription, text); }
    void SetText (Column column, const juce::String& text);
    void SetEnabled (bool state);

    StoreTranslationRow& GetRow() const noexcept { return row; }
    bool AnyChanged() const noexcept;
    bool IsChanged (Column column) const noexcept { return changed[(size_t) column]; }
    bool IsEnabledChanged() const noexcept { return enabledChanged; }
    juce::Label& GetLabel (Column column) noexcept { return labels[(size_t) column]; }
    juce::Label& GetIdLabel() noexcept { return idLabel; }
    juce::ToggleButton& GetToggle() noexcept { return toggle; }
    ButtonControl& GetUndoButton (Column column) noexcept { return undoButtons[(size_t) column]; }
    juce::TextEditor* GetCellEditor (Column column) const noexcept { return cellEditors[(size_t) column].get(); }

    void OpenEditor (Column column);
    void CloseEditor (Column column);

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

private:
    void Clicked (juce::Point<int> at) override;
    juce::String& Edited (Column column) const;
    juce::String& Saved (Column column) const;
    juce::Font ColumnFont (Column column) const;
    void ShowColour (Column column);
    int ColumnOf (const juce::TextEditor& editor) const;

    StoreTranslationRow& row;
    StoreTranslationItemOwner& owner;
    bool enabledChanged = false;
    std::array<bool, columnCount> changed {};
    std::array<juce::Label, columnCount> labels;
    juce::Label idLabel, packageLabel;
    juce::ToggleButton toggle;
    std::array<ButtonControl, columnCount> undoButtons;
    std::array<std::unique_ptr<juce::TextEditor>, columnCount> cellEditors;
};
