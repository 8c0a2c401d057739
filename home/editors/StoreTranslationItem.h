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

    StoreTranslationRow& row;
    StoreTranslationItemOwner& owner;
    bool enabledChanged = false;
    std::array<bool, columnCount> changed {};
    std::array<juce::Label, columnCount> labels;
    juce::Label idLabel, packageLabel;
    juce::ToggleButton toggle;
    std::array<ButtonControl, columnCount> undoButtons;
};
