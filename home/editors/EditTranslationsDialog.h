#pragma once

#include "home/editors/TranslationItem.h"
#include "home/editors/TranslationTableDialog.h"
#include "home/languages/TranslationFiles.h"

/** The language administrator's editor of one language's interface translations on the
    service: the table as a list of rows to edit, add and delete, the counts of missing and
    changed rows, and a save that sends the changed rows one request at a time, going on past a
    row the service answers with 2. The client's thread reads the copy of the row in flight
    only. */
class EditTranslationsDialog : public TranslationTableDialog,
                               public TranslationItemOwner
{
public:
    EditTranslationsDialog();
    ~EditTranslationsDialog() override;

    void textEditorTextChanged (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;
    void DialogFinished (CommonDialog* dialog, int result) override;
    void LayoutContent() override;
    void RebuildList (const juce::String& searchText, Filter filter) override;

    // The items' side.
    void AddChange() override { TranslationTableDialog::AddChange(); }
    void RemoveChange() override { TranslationTableDialog::RemoveChange(); }
    void ShowDeleteTranslationDialog (TranslationItem& item) override;
    juce::String GetTranslationFontName() const override { return fontName; }

    const std::vector<std::unique_ptr<TranslationRow>>& GetRows() const noexcept { return rows; }
    TextEditorControl& GetNewField (int which) noexcept { return *newFields[(size_t) which]; }
    enum ButtonId { save, importText, exportDisplayed, exportAll, importLocale, createLocale, showAll, showMissing,
                    showChanged, addNew };
    ButtonControl& GetButton (ButtonId id) noexcept { return id == addNew ? addNewButton : GetButtonAt (id); }
    TranslationItem* GetItem (int index) const { return dynamic_cast<TranslationItem*> (list.GetItem (index)); }
    CommonDialog* GetDeleteDialog() const { return deleteDialog.getComponent(); }
    BigFileBrowserDialog* GetLocaleChooser() const { return localeChooser.getComponent(); }

    /** The chooser's folder of the last imports and exports, kept across editors. */
    static TranslationFolders& GetFolders();

private:
    void ReadTable (const juce::XmlElement& reply) override;
    std::optional<ClientTargets::TranslationRow> GetTranslationRow (int index) override;
    void SetTranslationRowId (int index, int id) override;

    void TableArrived() override;
    void SaveAnswered (int value) override;
    void QueueSave() override;
    int GetRowCount() const override { return (int) rows.size(); }
    bool IsRowChanged (int index) const override { return rows[(size_t) index]->IsChanged(); }
    bool IsRowMissing (int index) const override { return rows[(size_t) index]->IsMissing(); }
    juce::Component* GetRowItem (int index) const override { return rows[(size_t) index]->item; }

    void ImportFile (const juce::File& file, const juce::String& language) override;
    juce::String MakeExportText (bool allRows) const override;
    /** The pairs' changes to the rows, under the message-manager lock: new rows get their
        items at the list's end whatever the filter, changed rows change through their items
        where they have one. */
    void ApplyPairs (const juce::Array<TranslationPair>& pairs, TranslationFileKind kind);

    void AddNewRow();
    void DeleteConfirmed();

    std::vector<std::unique_ptr<TranslationRow>> rows;
    TranslationItem* rowToDelete = nullptr;
    juce::Component::SafePointer<CommonDialog> deleteDialog;
    juce::Component::SafePointer<BigFileBrowserDialog> localeChooser;

    // Shared with the client's thread, under the lock.
    std::optional<std::vector<TranslationRow>> pendingRows;
    int sentIndex = -1;
    ClientTargets::TranslationRow sentRow;
    int acceptedId = 0;

    juce::Label addNewLabel;
    std::array<juce::Label, 4> headings;
    std::array<std::unique_ptr<TextEditorControl>, 3> newFields;
    ButtonControl addNewButton;
};
