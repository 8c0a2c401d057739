#pragma once

#include "home/editors/EditorStatusBox.h"
#include "home/editors/StoreTranslationItem.h"
#include "home/languages/LanguageInfo.h"
#include "online/client/ClientTargets.h"
#include "ui/ScrollableCollection.h"
#include "ui/TextEditorControl.h"

#include <mutex>
#include <optional>
#include <vector>

/** The language administrator's editor of the store packages' texts in one language: each
    package's English and translated name and description and whether it is offered in that
    language, saved to the service one changed package at a time. Threads as in the
    translation editor: the client reads only pending copies and the package in flight. */
class EditStoreTranslationsDialog : public CommonDialog,
                                    public juce::MessageListener,
                                    public juce::ComboBox::Listener,
                                    public juce::TextEditor::Listener,
                                    public ModalDialogListener,
                                    public StoreTranslationItemOwner,
                                    private ClientTargets::Editor
{
public:
    EditStoreTranslationsDialog();
    ~EditStoreTranslationsDialog() override;

    void handleMessage (const juce::Message& message) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;
    void DialogFinished (CommonDialog* dialog, int result) override;
    void CloseDialog (int result) override;
    void LayoutContent() override;

    void AddStoreChange() override;
    void RemoveStoreChange() override;
    juce::String GetStoreTranslationFontName() const override { return fontName; }

    enum class Filter { none, all, missing, changed };
    void RebuildList (const juce::String& searchText, Filter filter);
    void UpdateSummary();
    int FindNextChangedRow (int from);

    const std::vector<std::unique_ptr<StoreTranslationRow>>& GetRows() const noexcept { return rows; }
    int GetChangedCount() const noexcept { return changedCount; }
    bool IsStatusBoxOpen() const { return statusBox.IsOpen(); }
    void SetStop() noexcept { stop = true; }

    juce::ComboBox& GetChooser() noexcept { return chooser; }
    juce::Label& GetSummary() noexcept { return summary; }
    TextEditorControl& GetSearchField() noexcept { return searchField; }
    enum ButtonId { save, importText, exportDisplayed, exportAll, showAll, showMissing, showChanged, buttonCount };
    ButtonControl& GetButton (ButtonId id) noexcept { return *buttons[(size_t) id]; }
    StoreTranslationItem* GetItem (int index) const { return dynamic_cast<StoreTranslationItem*> (list.GetItem (index)); }
    CommonDialog* GetExitDialog() const { return exitDialog.getComponent(); }

private:
    void ReadLanguageList (const juce::XmlElement& reply) override;
    void ReadTable (const juce::XmlElement& reply) override;
    std::optional<ClientTargets::StoreTranslationRow> FindStoreTranslationRow (int packageId) override;

    void TableArrived();
    void SaveAnswered (int value);
    void QueueSave();
    void Unregister();

    EditorStatusBox statusBox;
    std::vector<LanguageInfo> languages;
    std::vector<std::unique_ptr<StoreTranslationRow>> rows;
    juce::String languageName, fontName, searchText;
    int chosenLanguage = -1, changedCount = 0, missingCount = 0, saveCursor = -1;
    bool stop = false, registered = false, exitConfirmed = false;
    juce::Component::SafePointer<CommonDialog> exitDialog;

    std::mutex lock;
    std::optional<std::vector<LanguageInfo>> pendingLanguages;
    std::optional<std::vector<StoreTranslationRow>> pendingRows;
    std::optional<ClientTargets::StoreTranslationRow> sentRow;

    juce::Label selectLabel, searchLabel, summary;
    std::array<juce::Label, 6> headings;
    juce::ComboBox chooser;
    TextEditorControl searchField;
    std::array<std::unique_ptr<ButtonControl>, buttonCount> buttons;
    ScrollableCollection list { true };
};
