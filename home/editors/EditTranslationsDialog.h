#pragma once

#include "home/editors/EditorStatusBox.h"
#include "home/editors/TranslationItem.h"
#include "home/languages/LanguageInfo.h"
#include "online/client/ClientTargets.h"
#include "ui/ScrollableCollection.h"
#include "ui/TextEditorControl.h"

#include <mutex>
#include <optional>
#include <vector>

/** The language administrator's editor of one language's interface translations on the
    service: the table as a list of rows to edit, add and delete, the counts of missing and
    changed rows, and a save that sends the changed rows one request at a time. The client's
    thread reads replies into pending copies and reads only the copy of the row in flight, all
    under one lock; the rows themselves live on the message thread. */
class EditTranslationsDialog : public CommonDialog,
                               public juce::MessageListener,
                               public juce::ComboBox::Listener,
                               public juce::TextEditor::Listener,
                               public ModalDialogListener,
                               public TranslationItemOwner,
                               private ClientTargets::Editor
{
public:
    EditTranslationsDialog();
    ~EditTranslationsDialog() override;

    void handleMessage (const juce::Message& message) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;
    void DialogFinished (CommonDialog* dialog, int result) override;
    void CloseDialog (int result) override;
    void LayoutContent() override;

    // The items' side.
    void AddChange() override;
    void RemoveChange() override;
    void ShowDeleteTranslationDialog (TranslationItem& item) override;
    juce::String GetTranslationFontName() const override { return fontName; }

    enum class Filter { none, all, missing, changed };
    void RebuildList (const juce::String& searchText, Filter filter);
    void UpdateSummary();
    /** The first changed row from the index on, scrolled into view; -1 when none. */
    int FindNextChangedRow (int from);

    const std::vector<std::unique_ptr<TranslationRow>>& GetRows() const noexcept { return rows; }
    const std::vector<LanguageInfo>& GetLanguages() const noexcept { return languages; }
    int GetChangedCount() const noexcept { return changedCount; }
    int GetMissingCount() const noexcept { return missingCount; }
    bool IsStatusBoxOpen() const { return statusBox.IsOpen(); }
    void SetStop() noexcept { stop = true; }

    juce::ComboBox& GetChooser() noexcept { return chooser; }
    ScrollableCollection& GetList() noexcept { return list; }
    juce::Label& GetSummary() noexcept { return summary; }
    TextEditorControl& GetSearchField() noexcept { return searchField; }
    TextEditorControl& GetNewField (int which) noexcept { return *newFields[(size_t) which]; }
    enum ButtonId { save, importText, exportDisplayed, exportAll, importLocale, createLocale, showAll, showMissing,
                    showChanged, addNew, buttonCount };
    ButtonControl& GetButton (ButtonId id) noexcept { return *buttons[(size_t) id]; }
    TranslationItem* GetItem (int index) const { return dynamic_cast<TranslationItem*> (list.GetItem (index)); }
    CommonDialog* GetDeleteDialog() const { return deleteDialog.getComponent(); }
    CommonDialog* GetExitDialog() const { return exitDialog.getComponent(); }

private:
    void ReadLanguageList (const juce::XmlElement& reply) override;
    void ReadTable (const juce::XmlElement& reply) override;
    std::optional<ClientTargets::TranslationRow> GetTranslationRow (int index) override;
    void SetTranslationRowId (int index, int id) override;

    void Queue (int number, const juce::String& a, const juce::String& b, int failureMessage, int failureValue = 0);
    void FillChooser();
    void TableArrived();
    void SaveAnswered (int value);
    void QueueSave();
    void AddNewRow();
    void DeleteConfirmed();
    void Unregister();
    void SetButtonsEnabled (std::initializer_list<ButtonId> ids, bool enabled);

    EditorStatusBox statusBox;
    std::vector<LanguageInfo> languages;
    std::vector<std::unique_ptr<TranslationRow>> rows;
    juce::String languageName, region, fontName;
    int chosenLanguage = -1;
    int changedCount = 0, missingCount = 0;
    int saveCursor = -1;
    bool stop = false;
    juce::String searchText;
    TranslationItem* rowToDelete = nullptr;
    juce::Component::SafePointer<CommonDialog> exitDialog, deleteDialog;
    bool registered = false, exitConfirmed = false;

    // Shared with the client's thread.
    std::mutex lock;
    std::optional<std::vector<LanguageInfo>> pendingLanguages;
    std::optional<std::vector<TranslationRow>> pendingRows;
    int sentIndex = -1;
    ClientTargets::TranslationRow sentRow;
    int acceptedId = 0;

    juce::Label selectLabel, searchLabel, addNewLabel, summary;
    std::array<juce::Label, 4> headings;
    juce::ComboBox chooser;
    TextEditorControl searchField;
    std::array<std::unique_ptr<TextEditorControl>, 3> newFields;
    std::array<std::unique_ptr<ButtonControl>, buttonCount> buttons;
    ScrollableCollection list { true };
};
