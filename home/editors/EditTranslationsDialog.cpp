/*
 * Edits one language's translation rows as a list of items, with the work shared between threads.
 * The client's thread parses an arriving table into pendingRows, and TableArrived moves it into
 * rows and builds the items from it. A save walks the changed rows: QueueSave copies one row under
 * the lock, the client's thread reads that copy and may leave an id, and SaveAnswered settles the
 * row and queues the next. An import is parsed on its own thread and takes the message-manager
 * lock before it touches the rows. Items refer to their rows and rows point back to their items,
 * so the two have to be added and removed together.
 */
#include "home/editors/EditTranslationsDialog.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "home/editors/DeleteTranslationDialog.h"
#include "home/editors/EditorHelpers.h"
#include "home/languages/TranslationTables.h"
#include "home/languages/TranslationText.h"
#include "platform/Threading.h"
#include "ui/UiScheme.h"

EditTranslationsDialog::EditTranslationsDialog()
    : TranslationTableDialog ("Edit Translations", ClientTargets::Window::translationEditor, 26,
                              { "Save to DB", "Import Text", "Export Displayed", "Export All", "Import .locale", "Create .locale" },
                              "EditTranslationsDialog Thread", GetFolders())
{
    addNewLabel.setFont (GetSchemeFont (2).boldened());
    addNewLabel.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    addNewLabel.setText (TRANS ("Add new:"), juce::dontSendNotification);
    // Added hidden, like the fields and the button below: they appear in TableArrived, once there
    // is a table to add to.
    addChildComponent (addNewLabel);
    for (size_t i = 0; i < headings.size(); ++i)
        AddHeading (headings[i], i == 0);
    for (auto& field : newFields)
    {
        field = std::make_unique<TextEditorControl>();
        addChildComponent (*field);
    }
    // Only the first field, the English text, is listened to, because it alone decides whether Add
    // New is enabled.
    newFields[0]->AddListener (this);
    PrepareEditorButton (addNewButton, TRANS ("Add New"), *this);
    addNewButton.SetFont (GetSchemeFont (2));
    addNewButton.setEnabled (false);
    addChildComponent (addNewButton);
}

EditTranslationsDialog::~EditTranslationsDialog()
{
    // Done here and not left to the base: the client's thread calls this class's overrides, and
    // its members are gone by the time a base destructor runs.
    Unregister();
    // The import thread runs ImportFile, which uses the rows and the list, so it has to end while
    // both still exist.
    StopImport();
    CloseChooser (localeChooser);
    list.Clear();   // the items go before the rows they point to
}

TranslationFolders& EditTranslationsDialog::GetFolders()
{
    // Made on the first call and shared by all editors. Being static, it can be handed to the base
    // constructor before this object's own members exist.
    static TranslationFolders folders;
    return folders;
}

//==================================================================================================
// Files.

void EditTranslationsDialog::ImportFile (const juce::File& file, const juce::String& language)
{
    // The extension alone picks the parser, whatever its case: "DE.TXT" is read as text pairs. A
    // file with another extension changes nothing.
    const auto extension = file.getFileExtension();
    const bool isLocale = extension.equalsIgnoreCase (".locale");
    if (! isLocale && ! extension.equalsIgnoreCase (".txt"))
        return;
    // Read and parsed without the lock: only the changes hold up the message thread.
    const auto text = ReadTextFileForImport (file, maxImportBytes);
    const auto pairs = isLocale ? ReadLocalePairs (text, language) : ReadTextPairs (text, language);
    // Tied to the import thread, so the wait for the lock is given up when that thread is told to
    // stop. Nothing from the file is applied then.
    const juce::MessageManagerLock mml (GetImportThread());
    if (! mml.lockWasGained())
        return;
    ApplyPairs (pairs, isLocale ? TranslationFileKind::locale : TranslationFileKind::text);
    ImportFinished();
}

void EditTranslationsDialog::ApplyPairs (const juce::Array<TranslationPair>& pairs, TranslationFileKind kind)
{
    // The import is worked out on copies that keep the rows' order, so an index in an outcome
    // means the same row in both vectors, and the live rows change only below.
    std::vector<TranslationRow> copies;
    copies.reserve (rows.size());
    for (auto& row : rows)
        copies.push_back (*row);
    const auto outcomes = ApplyImportedPairs (copies, pairs, kind);
    for (const auto& [outcome, index] : outcomes)
    {
        // Added rows lie past the end of the old ones. With 10 rows, the first is copy 10 and is
        // pushed to place 10, the next is copy 11. A repeated outcome for copy 10 then fails this
        // test and adds nothing.
        if (outcome == ImportOutcome::added && index >= (int) rows.size())
        {
            rows.push_back (std::make_unique<TranslationRow> (copies[(size_t) index]));
            // The row was copied whole, so an item pointer that came with the copy is dropped
            // before the row gets its own item.
            rows.back()->item = nullptr;
            list.AddItem (new TranslationItem (*rows.back(), *this), false);
            AddChange();
        }
        else if (outcome == ImportOutcome::changed)
        {
            auto& row = *rows[(size_t) index];
            const auto& translation = copies[(size_t) index].translation;
            if (row.translation == translation)
                continue;
            // A displayed row changes through its item, so that the cell follows. The counting
            // below is for rows without one.
            if (auto* item = row.item)
            {
                item->SetTranslation (translation);
                continue;
            }
            // The count moves only when the row's state flips. If only the translation differs,
            // saved as "Ja" and edited to "Nein", importing "Ja" takes one off the count;
            // importing "Doch" leaves it alone.
            const bool wasChanged = row.IsChanged();
            row.translation = translation;
            if (wasChanged != row.IsChanged())
                wasChanged ? RemoveChange() : AddChange();
        }
    }
}

juce::String EditTranslationsDialog::MakeExportText (bool allRows) const
{
    return MakeTranslationText (languageName, GetExportRows<TranslationItem> (rows, allRows));
}

//==================================================================================================
// The client's thread.

void EditTranslationsDialog::ReadTable (const juce::XmlElement& reply)
{
    // Parsed before the lock is taken, so the lock is held for a move only. The live rows stay
    // untouched here because the items on screen refer to them.
    auto parsed = ReadTranslationTable (&reply);
    const std::lock_guard<std::mutex> l (lock);
    pendingRows = std::move (parsed);
}

std::optional<ClientTargets::TranslationRow> EditTranslationsDialog::GetTranslationRow (int index)
{
    const std::lock_guard<std::mutex> l (lock);
    // The test for a negative index matters: sentIndex rests at -1, so without it a request for -1
    // would match and get the last row sent.
    if (index < 0 || index != sentIndex)
        return {};
    return sentRow;
}

void EditTranslationsDialog::SetTranslationRowId (int index, int id)
{
    const std::lock_guard<std::mutex> l (lock);
    // The id is only parked here for SaveAnswered to take over. An id for a row no longer in
    // flight is dropped.
    if (index == sentIndex)
        acceptedId = id;
}

void EditTranslationsDialog::TableArrived()
{
    std::optional<std::vector<TranslationRow>> arrived;
    {
        const std::lock_guard<std::mutex> l (lock);
        // The exchange leaves pendingRows empty, so a further call without a new table returns
        // below and keeps the current rows.
        arrived = std::exchange (pendingRows, std::nullopt);
    }
    if (! arrived)
        return;
    if (GetChosenLanguage() != nullptr)
        newFields[1]->GetEditor().setFont (juce::Font (fontName, GetSchemeFont (2).getHeight(), juce::Font::plain));
    // The old items go with the old rows, in one step.
    list.Clear();
    rows.clear();
    for (auto& row : *arrived)
        rows.push_back (std::make_unique<TranslationRow> (std::move (row)));
    FillList<TranslationItem> (rows, *this, Filter::all, {}, [] (const auto&, const auto&) { return true; });
    const juce::String headingTexts[] = { TRANS ("ID"), TRANS ("English"), languageName, TRANS ("Notes") };
    for (size_t i = 0; i < headings.size(); ++i)
        headings[i].setText (headingTexts[i], juce::dontSendNotification);
    // The rows are fresh from the service, and edits to the old ones went with them.
    changedCount = 0;
    SetViewButtonsEnabled();
    addNewLabel.setVisible (true);
    for (auto& field : newFields)
        field->setVisible (true);
    addNewButton.setVisible (true);
    UpdateSummary();
    LayoutContent();
    statusBox.Close();
}

void EditTranslationsDialog::RebuildList (const juce::String& text, Filter filter)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Saved and edited texts are both searched, so a row saved as "Open" and edited to "Launch" is
    // found by either word.
    FillList<TranslationItem> (rows, *this, filter, text, [] (const TranslationRow& row, const juce::String& t) {
        return row.englishSaved.containsIgnoreCase (t) || row.english.containsIgnoreCase (t)
               || row.translationSaved.containsIgnoreCase (t) || row.translation.containsIgnoreCase (t)
               || row.notesSaved.containsIgnoreCase (t) || row.notes.containsIgnoreCase (t);
    });
    UpdateExportDisplayed();
    UpdateSummary();
}

void EditTranslationsDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (&editor == &newFields[0]->GetEditor())
        addNewButton.setEnabled (editor.getText().isNotEmpty());
    else
        TranslationTableDialog::textEditorTextChanged (editor);
}

void EditTranslationsDialog::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (button == &addNewButton)
        AddNewRow();
    else if (button == &GetButton (importLocale))
        OpenChooser (importChooser, MakeFileChooser ("Select a .locale file", ".locale", "Locale Files"));
    else if (button == &GetButton (createLocale))
        OpenChooser (localeChooser, MakeFolderChooser());
    else
        TranslationTableDialog::buttonClicked (button);
}

void EditTranslationsDialog::AddNewRow()
{
    auto row = std::make_unique<TranslationRow>();
    // The saved texts start equal to the edited ones; the row counts as changed because it has no
    // id yet.
    row->english = row->englishSaved = newFields[0]->GetText();
    row->translation = row->translationSaved = newFields[1]->GetText();
    row->notes = row->notesSaved = newFields[2]->GetText();
    rows.push_back (std::move (row));
    // The item can keep a reference to the row: rows holds pointers, so a row stays in place when
    // the vector grows.
    list.AddItem (new TranslationItem (*rows.back(), *this), true);
    list.ScrollItemIntoView (list.GetNumItems() - 1, 200);
    for (auto& field : newFields)
        field->SetText ({});
    addNewButton.setEnabled (false);
    AddChange();
}

// Needs saveCursor to be a valid index. The request carries only that index, and GetTranslationRow
// supplies the texts, so the copy must be in place before the request is queued.
void EditTranslationsDialog::QueueSave()
{
    const auto& row = *rows[(size_t) saveCursor];
    {
        const std::lock_guard<std::mutex> l (lock);
        sentIndex = saveCursor;
        sentRow = { row.id, row.english, row.translation, row.notes };
        // Cleared so that the id given to the previous row can't be taken for this one's.
        acceptedId = 0;
    }
    QueueEditorRequest (*this, 27, juce::String (saveCursor), languages[(size_t) chosenLanguage].code, 69, 0);
}

void EditTranslationsDialog::SaveAnswered (int value)
{
    int newId = 0;
    {
        const std::lock_guard<std::mutex> l (lock);
        newId = acceptedId;
        // Ends the flight: from here a late read or id for this row is ignored.
        sentIndex = -1;
    }
    if (value == 1 && saveCursor >= 0 && saveCursor < (int) rows.size())
    {
        auto& row = *rows[(size_t) saveCursor];
        // Read before the id is set, since the id is part of the answer. A new row without an item
        // was changed; with id 57 and its texts settled it no longer is, and the count drops by
        // one.
        const bool wasChanged = row.IsChanged();
        if (newId > 0)
            row.id = newId;
        if (auto* item = row.item)
        {
            row.englishSaved = row.english;
            row.translationSaved = row.translation;
            row.notesSaved = row.notes;
            item->SetId (row.id);
            item->SetEnglish (row.englishSaved);
            item->SetTranslation (row.translationSaved);
            item->SetNotes (row.notesSaved);
            // A row that stayed new (no id came back) keeps counting as changed.
        }
        else
        {
            row.englishSaved = row.english;
            row.translationSaved = row.translation;
            row.notesSaved = row.notes;
            if (wasChanged && ! row.IsChanged())
                RemoveChange();
        }
    }
    // The search starts after the current row, so a row answered with 2 stays changed but isn't
    // sent again in this run. With rows 3 and 7 changed, a 2 for row 3 leads to row 7, and then
    // the run ends.
    if ((value == 1 || value == 2) && ! stop)
    {
        saveCursor = FindNextChangedRow (saveCursor + 1);
        if (saveCursor >= 0)
        {
            QueueSave();
            return;
        }
    }
    statusBox.Close();
}

void EditTranslationsDialog::ShowDeleteTranslationDialog (TranslationItem& item)
{
    TB_ASSERT_MESSAGE_THREAD;
    rowToDelete = &item;
    auto* dialog = new DeleteTranslationDialog();
    dialog->SetDialogListener (this);
    deleteDialog = dialog;
    ShowDialog (dialog);
}

void EditTranslationsDialog::DeleteConfirmed()
{
    // The row is found by its item, so a row without one never matches. The request goes out
    // without waiting for its answer; a row without an id is unknown to the service and is only
    // removed here.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = *rows[i];
        if (row.item == nullptr || row.item != rowToDelete)
            continue;
        if (row.id > 0)
            QueueEditorRequest (*this, 28, juce::String (row.id), {}, 69, 0);
        if (rowToDelete->AnyChanged())
            RemoveChange();
        // A row added since the last count was never counted: the count stays at zero or above.
        if (row.IsMissing() && missingCount > 0)
            --missingCount;
        // The item goes before the row it refers to, and after AnyChanged has been asked.
        list.RemoveItem (rowToDelete);
        rows.erase (rows.begin() + (std::ptrdiff_t) i);
        list.UpdateLayout();
        UpdateSummary();
        return;
    }
}

void EditTranslationsDialog::DialogFinished (CommonDialog* dialog, int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (dialog != nullptr && dialog == localeChooser.getComponent())
    {
        localeChooser = nullptr;
        const auto path = static_cast<BigFileBrowserDialog*> (dialog)->GetFileName();
        // juce::File needs an absolute path, and the language index may be unset.
        if (result >= 1 && juce::File::isAbsolutePath (path) && chosenLanguage >= 0 && chosenLanguage < (int) languages.size())
        {
            // Nothing is written for a code that could leave the folder; a failed write is not reported.
            WriteLanguagePack (juce::File (path), languages[(size_t) chosenLanguage], GetExportRows<TranslationItem> (rows, true));
        }
        return;
    }
    if (dialog != deleteDialog.getComponent())
    {
        TranslationTableDialog::DialogFinished (dialog, result);
        return;
    }
    if (result == 1)
        DeleteConfirmed();
    // Forgotten after a refusal too, as the item may be gone before the next deletion.
    rowToDelete = nullptr;
    deleteDialog = nullptr;
}

void EditTranslationsDialog::LayoutContent()
{
    auto px = [] (double v) { return ScaledSize (v); };
    const int inset = GetDialogInset();
    const int margin = inset + px (20), gap = px (5), high = px (30);
    const int y = LayoutTopRows();
    // Worked out from the bottom up, with the list taking what is left. At scale 1, height 800 and
    // inset 10, the summary starts at 750, the bottom row at 715, and the list ends at 710.
    const int summaryTop = getHeight() - inset - px (20) - px (20);
    const int bottomRow = summaryTop - gap - high;
    list.setBounds (margin, y, getWidth() - 2 * margin, bottomRow - gap - y);

    // The headings stand over the items' columns.
    const int unit = px (30), column = (GetItemWidth() - 2 * unit - 5 * gap - px (50)) / 3 - unit;
    headings[0].setBounds (margin, y - px (20), px (50), px (20));
    // At scale 1 and an item width of 1000, a column is (1000 - 60 - 25 - 50) / 3 - 30 = 258. The
    // first starts 95 right of the margin and the others follow in steps of 293.
    int hx = margin + gap + px (50) + gap + unit + gap;
    for (size_t i = 1; i < headings.size(); ++i)
    {
        headings[i].setBounds (hx, y - px (20), column, px (20));
        hx += column + unit + gap;
    }

    addNewLabel.setBounds (margin, bottomRow, px (80), high);
    int x = addNewLabel.getRight() + gap;
    for (auto& field : newFields)
    {
        field->setBounds (x, bottomRow, px (300), high);
        x += px (300) + gap;
    }
    addNewButton.setBounds (x, bottomRow, px (100), high);
    summary.setBounds (margin, summaryTop, list.getWidth(), px (20));
}
