/*
 * Fills TranslationTableDialog with store texts, of which each row keeps a current and a saved
 * version. ReadTable parks a parsed reply and TableArrived turns it into rows and list items;
 * imports and edits then change the current texts. Saving walks through the changed rows one at a
 * time: QueueSave sends the row at saveCursor, and SaveAnswered marks it saved and queues the
 * next. pendingRows and sentRow are touched only under the lock.
 */
#include "home/editors/EditStoreTranslationsDialog.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "home/editors/EditorHelpers.h"
#include "home/languages/TranslationTables.h"
#include "home/languages/TranslationText.h"
#include "platform/Threading.h"
#include "ui/UiScheme.h"

namespace
{
// One text for each heading, in column order; TableArrived sets them, so the headings stay without
// text until a table is there.
constexpr const char* storeHeadingTexts[] = { "ID", "Package Name", "English Name", "English Description", "Translated Name",
                                              "Translated Description" };
}

EditStoreTranslationsDialog::EditStoreTranslationsDialog()
    : TranslationTableDialog ("Edit Store Translations", ClientTargets::Window::storeTranslationEditor, 29,
                              { "Save to DB", "Import Text", "Export Displayed", "Export All" },
                              "EditStoreTranslationsDialog Thread", GetFolders())
{
    for (size_t i = 0; i < headings.size(); ++i)
        AddHeading (headings[i], i == 0);
}

// Ends what can still call in before the data goes: first the registration, then the import, which
// works on the rows. The list is cleared while the rows its items belong to still exist.
EditStoreTranslationsDialog::~EditStoreTranslationsDialog()
{
    Unregister();
    StopImport();
    list.Clear();
}

// A local static, because the base class's constructor needs the reference before this class has
// members. All dialogs of this class share the one object.
TranslationFolders& EditStoreTranslationsDialog::GetFolders()
{
    static TranslationFolders folders;
    return folders;
}

//==================================================================================================
// Files.

void EditStoreTranslationsDialog::ImportFile (const juce::File& file, const juce::String& language)
{
    if (! file.getFileExtension().equalsIgnoreCase (".txt"))
        return;
    // Reading and parsing happen before the lock, so the message thread keeps running meanwhile.
    const auto lines = ReadStoreTextLines (ReadTextFileForImport (file, maxImportBytes), language);
    const juce::MessageManagerLock mml (GetImportThread());
    // The lock is refused when the import thread is told to stop; then no line of the file is
    // applied.
    if (! mml.lockWasGained())
        return;
    for (const auto& line : lines)
        ApplyLine (line);
    ImportFinished();
}

void EditStoreTranslationsDialog::ApplyLine (const ParsedStoreTextLine& line)
{
    // Decided on a copy, so that a displayed row changes only through its item's setters.
    std::vector<StoreTranslationRow> copy;
    int index = -1;
    // Copies only the first row with the line's package id. A line whose id is not in the table is
    // dropped.
    for (size_t i = 0; i < rows.size() && index < 0; ++i)
        if (rows[i]->packageId == line.packageId)
        {
            copy.push_back (*rows[i]);
            index = (int) i;
        }
    int copyIndex = -1;
    if (index < 0 || ApplyImportedStoreLine (copy, line, copyIndex) != ImportOutcome::changed)
        return;
    auto& row = *rows[(size_t) index];
    const auto& changed = copy.front();
    // A displayed row is changed through its item and leaves here; the counting below is for rows
    // without an item.
    if (auto* item = row.item)
    {
        item->SetEnglishName (changed.englishName);
        item->SetEnglishDescription (changed.englishDescription);
        item->SetTranslatedName (changed.translatedName);
        item->SetTranslatedDescription (changed.translatedDescription);
        return;
    }
    // Counts only when the row's state flips. A row that was already changed and gets another new
    // text is not counted twice, and one set back to its saved texts is taken off.
    const bool wasChanged = row.IsChanged();
    row.englishName = changed.englishName;
    row.englishDescription = changed.englishDescription;
    row.translatedName = changed.translatedName;
    row.translatedDescription = changed.translatedDescription;
    if (wasChanged != row.IsChanged())
        wasChanged ? RemoveChange() : AddChange();
}

juce::String EditStoreTranslationsDialog::MakeExportText (bool allRows) const
{
    return MakeStoreTranslationText (languageName, GetExportRows<StoreTranslationItem> (rows, allRows));
}

void EditStoreTranslationsDialog::ReadTable (const juce::XmlElement& reply)
{
    auto parsed = ReadStoreTranslationTable (&reply);
    const std::lock_guard<std::mutex> l (lock);
    pendingRows = std::move (parsed);
}

std::optional<ClientTargets::StoreTranslationRow> EditStoreTranslationsDialog::FindStoreTranslationRow (int packageId)
{
    const std::lock_guard<std::mutex> l (lock);
    // Answers only for the row now being saved. SaveAnswered empties sentRow, so a later question
    // for the same id gets nothing.
    if (sentRow && sentRow->packageId == packageId)
        return sentRow;
    return {};
}

void EditStoreTranslationsDialog::TableArrived()
{
    std::optional<std::vector<StoreTranslationRow>> arrived;
    {
        const std::lock_guard<std::mutex> l (lock);
        // Takes the table out, so a second call without a new one returns below and keeps the rows
        // with their edits.
        arrived = std::exchange (pendingRows, std::nullopt);
    }
    if (! arrived)
        return;
    // The items go before the rows they belong to.
    list.Clear();
    rows.clear();
    // Each row gets its own allocation, so its address stays the same while the vector grows.
    for (auto& row : *arrived)
        rows.push_back (std::make_unique<StoreTranslationRow> (std::move (row)));
    FillList<StoreTranslationItem> (rows, *this, Filter::all, {}, [] (const auto&, const auto&) { return true; });
    for (size_t i = 0; i < headings.size(); ++i)
        headings[i].setText (TRANS (storeHeadingTexts[i]), juce::dontSendNotification);
    // Edits not yet saved went with the old rows, so the count restarts before the summary is
    // updated.
    changedCount = 0;
    SetViewButtonsEnabled();
    UpdateSummary();
    LayoutContent();
    statusBox.Close();
}

void EditStoreTranslationsDialog::RebuildList (const juce::String& text, Filter filter)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The package name is not searched.
    FillList<StoreTranslationItem> (rows, *this, filter, text, [] (const StoreTranslationRow& row, const juce::String& t) {
        // Searches saved and current texts, ignoring case: a name changed from "Foo" to "Bar" is
        // found by either word.
        for (auto* text : { &row.englishNameSaved, &row.englishName, &row.englishDescriptionSaved, &row.englishDescription,
                            &row.translatedNameSaved, &row.translatedName, &row.translatedDescriptionSaved,
                            &row.translatedDescription })
            if (text->containsIgnoreCase (t))
                return true;
        return false;
    });
    UpdateExportDisplayed();
    UpdateSummary();
}

// Needs saveCursor and chosenLanguage to be valid indexes, as neither is checked here. The row is
// stored before the request is queued, because the request carries just the package id and
// language code, and FindStoreTranslationRow supplies the texts.
void EditStoreTranslationsDialog::QueueSave()
{
    const auto& row = *rows[(size_t) saveCursor];
    {
        const std::lock_guard<std::mutex> l (lock);
        sentRow = ClientTargets::StoreTranslationRow { row.packageId, row.enabled, row.englishName, row.englishDescription,
                                                       row.translatedName, row.translatedDescription };
    }
    QueueEditorRequest (*this, 30, juce::String (row.packageId), languages[(size_t) chosenLanguage].code, 69, 0);
}

void EditStoreTranslationsDialog::SaveAnswered (int value)
{
    {
        const std::lock_guard<std::mutex> l (lock);
        sentRow.reset();
    }
    // Only an accepted step goes on: any other answer, 2 included, ends the walk.
    if (value != 1 || saveCursor < 0 || saveCursor >= (int) rows.size())
    {
        statusBox.Close();
        return;
    }
    auto& row = *rows[(size_t) saveCursor];
    // Read before the saved texts are overwritten, as afterwards the difference is gone.
    const bool wasChanged = row.IsChanged();
    row.englishNameSaved = row.englishName;
    row.englishDescriptionSaved = row.englishDescription;
    row.translatedNameSaved = row.translatedName;
    row.translatedDescriptionSaved = row.translatedDescription;
    row.enabledSaved = row.enabled;
    if (auto* item = row.item)
    {
        // The values are already in the row; they pass through the setters again so that the item
        // handles them too.
        item->SetEnglishName (row.englishNameSaved);
        item->SetEnglishDescription (row.englishDescriptionSaved);
        item->SetTranslatedName (row.translatedNameSaved);
        item->SetTranslatedDescription (row.translatedDescriptionSaved);
        item->SetEnabled (row.enabledSaved);
    }
    else if (wasChanged)
        RemoveStoreChange();
    // stop takes effect here, between two rows, never within one. With rows 2 and 5 changed, the
    // answer for 2 queues 5, and the answer for 5 finds no more and closes the box. saveCursor is
    // then negative, so a further answer is turned away above.
    if (! stop && (saveCursor = FindNextChangedRow (saveCursor + 1)) >= 0)
        QueueSave();
    else
        statusBox.Close();
}

void EditStoreTranslationsDialog::LayoutContent()
{
    auto px = [] (double v) { return ScaledSize (v); };
    const int inset = GetDialogInset();
    const int margin = inset + px (20);
    const int y = LayoutTopRows();
    // Worked out from the bottom edge up, so the list takes whatever height remains between the
    // top rows and the summary.
    const int summaryTop = getHeight() - inset - px (20) - px (20);
    list.setBounds (margin, y, getWidth() - 2 * margin, summaryTop - px (30) - y);
    summary.setBounds (margin, summaryTop, list.getWidth(), px (20));

    // The headings stand over the items' columns: a seventh of the width after id and toggle,
    // the descriptions twice that.
    const int e = (GetItemWidth() - px (30) - px (50)) / 7;
    headings[0].setBounds (margin, y - px (20), px (50), px (20));
    int hx = margin + px (50) + px (30);
    // The spans add up to the seven parts of e. At scale 1 an item width of 780 gives e = 100, so
    // names are 100 wide and descriptions 200. Entry 0 is unused in the loop, since the id heading
    // has a fixed width.
    const int spans[] = { 0, 1, 1, 2, 1, 2 };
    for (size_t i = 1; i < headings.size(); ++i)
    {
        headings[i].setBounds (hx, y - px (20), spans[i] * e, px (20));
        hx += spans[i] * e;
    }
}
