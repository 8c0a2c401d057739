#pragma once

#include "home/editors/StoreTranslationItem.h"
#include "home/editors/TranslationTableDialog.h"
#include "home/languages/TranslationFiles.h"

/** The language administrator's editor of the store packages' texts in one language: each
    package's English and translated name and description and whether it is offered in that
    language, saved to the service one changed package at a time until a step is not accepted.
    The client's thread reads the copy of the package in flight only. */
class EditStoreTranslationsDialog : public TranslationTableDialog,
                                    public StoreTranslationItemOwner
{
public:
    EditStoreTranslationsDialog();
    ~EditStoreTranslationsDialog() override;

    void LayoutContent() override;
    void RebuildList (const juce::String& searchText, Filter filter) override;

    void AddStoreChange() override { AddChange(); }
    void RemoveStoreChange() override { RemoveChange(); }
    juce::String GetStoreTranslationFontName() const override { return fontName; }

    const std::vector<std::unique_ptr<StoreTranslationRow>>& GetRows() const noexcept { return rows; }
    enum ButtonId { save, importText, exportDisplayed, exportAll, showAll, showMissing, showChanged };
    ButtonControl& GetButton (ButtonId id) noexcept { return GetButtonAt (id); }
    StoreTranslationItem* GetItem (int index) const { return dynamic_cast<StoreTranslationItem*> (list.GetItem (index)); }

    /** The choosers' folders of the last imports and exports, kept across editors and apart
        from the translation editor's. */
    static TranslationFolders& GetFolders();

private:
    void ReadTable (const juce::XmlElement& reply) override;
    std::optional<ClientTargets::StoreTranslationRow> FindStoreTranslationRow (int packageId) override;

    void ImportFile (const juce::File& file, const juce::String& language) override;
    juce::String MakeExportText (bool allRows) const override;
    /** One imported line's change to its package, through the item where it is displayed. */
    void ApplyLine (const ParsedStoreTextLine& line);

    void TableArrived() override;
    void SaveAnswered (int value) override;
    void QueueSave() override;
    int GetRowCount() const override { return (int) rows.size(); }
    bool IsRowChanged (int index) const override { return rows[(size_t) index]->IsChanged(); }
    bool IsRowMissing (int index) const override { return rows[(size_t) index]->IsMissing(); }
    juce::Component* GetRowItem (int index) const override { return rows[(size_t) index]->item; }

    std::vector<std::unique_ptr<StoreTranslationRow>> rows;
    std::optional<std::vector<StoreTranslationRow>> pendingRows;
    std::optional<ClientTargets::StoreTranslationRow> sentRow;
    std::array<juce::Label, 6> headings;
};
