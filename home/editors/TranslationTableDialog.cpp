/*
 * Runs a translation table's window: choosing a language, fetching its rows, filtering, importing,
 * exporting and saving. Steps are joined by numbered messages that handleMessage takes on the
 * message thread: 50 opens the status box, 53 and 66 close it, 65 brings the languages, 67 a
 * table, 68 starts an import and 69 answers a save. An import runs on its own thread, and its path
 * and language are handed over under the lock. The count of changed rows switches the save button
 * and the language chooser in opposite directions.
 */
#include "home/editors/TranslationTableDialog.h"

#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "home/editors/EditorHelpers.h"
#include "home/editors/ExitTranslationDialog.h"
#include "home/languages/TranslationFiles.h"
#include "home/languages/TranslationTables.h"
#include "platform/Threading.h"
#include "ui/UiScheme.h"

namespace
{
// The order matches the filters in buttonClicked.
constexpr const char* viewButtonTexts[] = { "Show All", "Show Missing", "Show Changed" };
// The first row's buttons that both editors have, after "Save to DB".
constexpr int importTextButton = 1, exportDisplayedButton = 2, exportAllButton = 3;
}

// Moves RunImport off the message thread. It refers to the dialog without owning it, so the thread
// has to end before the dialog does; StopImport waits for that.
class TranslationTableDialog::ImportThread : public juce::Thread
{
public:
    ImportThread (const juce::String& name, TranslationTableDialog& o) : juce::Thread (name), owner (o) {}
    void run() override { owner.RunImport(); }

private:
    TranslationTableDialog& owner;
};

TranslationTableDialog::TranslationTableDialog (const juce::String& title, ClientTargets::Window w, int request,
                                                const juce::StringArray& firstRowButtons, const juce::String& importThreadName,
                                                TranslationFolders& lastFolders)
    : CommonDialog (title), folders (lastFolders), tableRequest (request), registration (w),
      importThread (std::make_unique<ImportThread> (importThreadName, *this))
{
    TB_ASSERT_MESSAGE_THREAD;
    // A folder already remembered is kept; an empty one starts at the library root.
    for (auto* folder : { &folders.lastImport, &folders.lastExport })
        if (folder->isEmpty())
            *folder = GetOptions().library_root.Get();
    HideDialogButtons (*this);
    const auto bold = GetSchemeFont (2).boldened();
    for (auto* label : { &selectLabel, &searchLabel, &summary })
    {
        label->setFont (bold);
        label->setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
        addAndMakeVisible (*label);
    }
    selectLabel.setText (TRANS ("Select a language:"), juce::dontSendNotification);
    selectLabel.setJustificationType (juce::Justification::centredRight);
    searchLabel.setText (TRANS ("Search:"), juce::dontSendNotification);
    searchLabel.setJustificationType (juce::Justification::centredRight);

    chooser.setEnabled (false);
    chooser.addListener (this);
    addAndMakeVisible (chooser);
    searchField.AddListener (this);
    addAndMakeVisible (searchField);

    // One list holds the first row's buttons and then the three views, so view v sits at
    // firstRowCount + v. The caller's texts must begin with save, import, export displayed and
    // export all, which are found by the fixed indices 0 to 3.
    juce::StringArray texts (firstRowButtons);
    for (auto* t : viewButtonTexts)
        texts.add (t);
    firstRowCount = firstRowButtons.size();
    for (auto& text : texts)
    {
        auto button = std::make_unique<ButtonControl>();
        PrepareEditorButton (*button, TRANS (text), *this);
        button->SetFont (GetSchemeFont (2));
        button->setEnabled (false);
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
    // The minimum of 34 leaves room for the 30-unit cells of the row items, with 2 units above and
    // below.
    list.SetItemHeight (juce::jmax (GetDrawingMetrics().rowHeight, ScaledSize (34)));
    list.SetUseScrollBar (true);
    addAndMakeVisible (list);

    SizeToMainWindow (*this, 0.95, 0.95);
    // Asked for last, when the chooser and the buttons that the answer will use exist.
    RegisterAndRequestLanguages (registration, *this, *this);
}

TranslationTableDialog::~TranslationTableDialog()
{
    // The registration ends before the wait for the import thread, which may take a while.
    Unregister();
    StopImport();
}

void TranslationTableDialog::StopImport()
{
    // Waits as long as the import takes to see the request: an import cut short changes
    // nothing more, and one holding the lock is in its last step.
    importThread->stopThread (-1);
    CloseChooser (importChooser);
    CloseChooser (exportChooser);
}

void TranslationTableDialog::CloseChooser (juce::Component::SafePointer<BigFileBrowserDialog>& slot)
{
    if (auto* chooser = slot.getComponent())
    {
        // The listener goes first, so that this closing does not come back through DialogFinished
        // as if the user had chosen.
        chooser->SetDialogListener (nullptr);
        chooser->CloseDialog (0);
    }
    slot = nullptr;
}

bool TranslationTableDialog::IsImportRunning() const
{
    return importThread->isThreadRunning();
}

juce::Thread* TranslationTableDialog::GetImportThread() const
{
    return importThread.get();
}

void TranslationTableDialog::RunImport()
{
    // Runs on the import thread. Copies are taken under the lock, which is then free while the
    // file is read. A path that is not an existing file returns before message 50, so no status
    // box is opened.
    juce::String path, language;
    {
        const std::lock_guard<std::mutex> l (lock);
        path = importPath;
        language = importLanguage;
    }
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return;
    PostCustomMessage (this, 50, 0, "Loading Translations...");
    ImportFile (juce::File (path), language);
    PostCustomMessage (this, 53, 0, {});
}

void TranslationTableDialog::OpenChooser (juce::Component::SafePointer<BigFileBrowserDialog>& slot, BigFileBrowserDialog* chooser)
{
    // Takes ownership at once, so a chooser passed in while another is open is deleted on the
    // early return. Otherwise ownership is released to ShowDialog, and the slot just watches the
    // dialog.
    std::unique_ptr<BigFileBrowserDialog> owned (chooser);
    if (slot != nullptr)
        return;
    owned->SetDialogListener (this);
    slot = owned.get();
    ShowDialog (owned.release());
}

namespace
{
// An empty or relative path falls back to the user's home folder. Whether an absolute one exists
// is not checked.
juce::File StartFolder (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace

// The caller owns the result; OpenChooser takes it over. The texts are passed untranslated, as
// TRANS is applied here.
BigFileBrowserDialog* TranslationTableDialog::MakeFileChooser (const juce::String& title, const juce::String& extension,
                                                               const juce::String& description) const
{
    return new BigFileBrowserDialog (TRANS (title), FileBrowserBigComponent::openMode, StartFolder (folders.lastImport), extension,
                                     TRANS (description), {}, false);
}

BigFileBrowserDialog* TranslationTableDialog::MakeFolderChooser() const
{
    return new BigFileBrowserDialog (TRANS ("Select a folder"), FileBrowserBigComponent::chooseMode, StartFolder (folders.lastExport),
                                     {}, {}, {}, true);
}

juce::File TranslationTableDialog::GetLanguageFile (const juce::File& folder, const juce::String& extension) const
{
    // With no valid choice the result is an empty File, which ExportChosen takes as nothing to
    // write.
    if (chosenLanguage < 0 || chosenLanguage >= (int) languages.size())
        return {};
    return MakeLanguageFile (folder, languages[(size_t) chosenLanguage].code, extension);
}

void TranslationTableDialog::ImportFinished()
{
    // Counted afresh, as an import can fill many rows at once. This has to come before
    // UpdateSummary, which shows the number.
    missingCount = 0;
    for (int i = 0; i < GetRowCount(); ++i)
        if (IsRowMissing (i))
            ++missingCount;
    list.UpdateLayout();
    UpdateExportDisplayed();
    UpdateSummary();
}

void TranslationTableDialog::ExportChosen (const juce::File& folder)
{
    folders.lastExport = folder.getFullPathName();
    // A file that cannot be written is not reported.
    if (const auto file = GetLanguageFile (folder, ".txt"); file != juce::File())
        WriteTranslationFile (file, MakeExportText (exportAll));
}

void TranslationTableDialog::Unregister()
{
    registration.Unregister();
}

void TranslationTableDialog::AddHeading (juce::Label& heading, bool first)
{
    heading.setFont (GetSchemeFont (2).withStyle (juce::Font::bold | juce::Font::underlined));
    heading.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    // The first heading is right-aligned like the ids in the rows beneath it.
    heading.setJustificationType (first ? juce::Justification::centredRight : juce::Justification::centredLeft);
    addAndMakeVisible (heading);
}

void TranslationTableDialog::ReadLanguageList (const juce::XmlElement& reply)
{
    // Parsed before locking, so the lock is held just for the move. The result waits in
    // pendingLanguages until message 65 collects it.
    auto parsed = ReadLanguageTable (&reply);
    const std::lock_guard<std::mutex> l (lock);
    pendingLanguages = std::move (parsed);
}

void TranslationTableDialog::handleMessage (const juce::Message& message)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom == nullptr)
        return;
    switch (custom->id)
    {
        case 50:
            // Value 1 asks for a stop button. The callback holds a SafePointer because it may be
            // called after the dialog is gone.
            statusBox.Open (custom->text, custom->value == 1, [safe = SafePointer<TranslationTableDialog> (this)] {
                if (safe != nullptr)
                    safe->SetStop();
            });
            break;
        case 53:
        case 66:
            statusBox.Close();
            break;
        case 65:
            {
                // Takes the waiting list and leaves the optional empty. If nothing is waiting, the
                // chooser is refilled from the languages already held.
                const std::lock_guard<std::mutex> l (lock);
                if (pendingLanguages)
                    languages = std::move (*std::exchange (pendingLanguages, std::nullopt));
            }
            chooser.clear (juce::dontSendNotification);
            // The id is the index plus one, because a ComboBox uses 0 for no selection. With
            // English at index 0 and two more languages, the ids are 2 and 3, and subtracting one
            // still finds the right entry.
            for (size_t i = 0; i < languages.size(); ++i)
                if (! languages[i].code.equalsIgnoreCase ("en"))   // the source language is never translated
                    chooser.addItem (languages[i].language, (int) i + 1);
            chooser.setEnabled (true);
            PostCustomMessage (this, 53, 0, {});
            break;
        case 67:
            // Set before TableArrived, so the font name already fits the language when the new
            // table is handled.
            if (auto* language = GetChosenLanguage())
                fontName = language->GetFontForSystem (juce::SystemStats::getOperatingSystemName());
            TableArrived();
            break;
        case 68:
            // The path is checked again because the file may have gone since it was chosen. A
            // request during a running import is dropped.
            if (juce::File::isAbsolutePath (custom->text) && juce::File (custom->text).existsAsFile() && ! IsImportRunning())
            {
                {
                    // Both values are stored before the thread starts, since RunImport reads them
                    // first.
                    const std::lock_guard<std::mutex> l (lock);
                    importPath = custom->text;
                    importLanguage = languageName;
                }
                importThread->startThread();
            }
            break;
        case 69:
            SaveAnswered (custom->value);
            break;
        default:
            break;
    }
}

const LanguageInfo* TranslationTableDialog::GetChosenLanguage() const
{
    // No selection gives id 0, hence index -1 and null.
    const int index = chooser.getSelectedId() - 1;
    return index >= 0 && index < (int) languages.size() ? &languages[(size_t) index] : nullptr;
}

void TranslationTableDialog::comboBoxChanged (juce::ComboBox* box)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* language = GetChosenLanguage();
    if (box != &chooser || language == nullptr)
        return;
    // Kept apart from the chooser: the index names the export file, and the language name goes to
    // the import.
    chosenLanguage = chooser.getSelectedId() - 1;
    languageName = language->language;
    // A search belongs to the table it was typed for, so it is cleared before the new one is
    // requested.
    searchField.SetText ({});
    searchText.clear();
    PostCustomMessage (this, 50, 0, "Retrieving Translations");
    QueueEditorRequest (*this, tableRequest, language->code, {}, 53);
}

// Typing "ab" leaves the list alone at "a" and rebuilds it at "ab". Clearing the field has length
// 0 and rebuilds too.
void TranslationTableDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    // A single character would match nearly every row.
    if (&editor == &searchField.GetEditor() && editor.getText().length() != 1)
        RebuildList (editor.getText(), Filter::none);
}

void TranslationTableDialog::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    CommonDialog::buttonClicked (button);
    const Filter filters[] = { Filter::all, Filter::missing, Filter::changed };
    // With five buttons in the first row, the views are buttons 5, 6 and 7. Choosing a view passes
    // an empty search text.
    for (int v = 0; v < 3; ++v)
        if (button == buttons[(size_t) (firstRowCount + v)].get())
            RebuildList ({}, filters[v]);
    if (button == buttons[importTextButton].get())
        OpenChooser (importChooser, MakeFileChooser ("Select a .txt file", ".txt", "Text Files"));
    if ((button == buttons[exportDisplayedButton].get() && list.GetNumItems() > 0) || button == buttons[exportAllButton].get())
    {
        // Remembered until a folder is chosen, when ExportChosen passes it to MakeExportText.
        exportAll = button == buttons[exportAllButton].get();
        OpenChooser (exportChooser, MakeFolderChooser());
    }
    if (button == buttons[0].get())
    {
        // A stop left from an earlier save must not end this one. Saving starts at the first
        // changed row, and without one no status box is opened.
        stop = false;
        saveCursor = FindNextChangedRow (0);
        if (saveCursor < 0)
            return;
        PostCustomMessage (this, 50, 0, "Saving changes...");
        QueueSave();
    }
}

void TranslationTableDialog::SetViewButtonsEnabled()
{
    // Reaches the first row as well as the views. Save goes off again, as it waits for AddChange.
    for (auto& button : buttons)
        button->setEnabled (true);
    buttons[0]->setEnabled (false);
}

void TranslationTableDialog::UpdateExportDisplayed()
{
    buttons[exportDisplayedButton]->setEnabled (list.GetNumItems() > 0);
}

void TranslationTableDialog::UpdateSummary()
{
    summary.setText (juce::String (GetRowCount()) + " total translations, " + juce::String (missingCount) + " missing, "
                         + juce::String (changedCount) + " changed, " + juce::String (list.GetNumItems()) + " displayed",
                     juce::dontSendNotification);
}

void TranslationTableDialog::AddChange()
{
    // Acts just on the step from 0 to 1; a second changed row only raises the number.
    if (changedCount++ == 0)
    {
        buttons[0]->setEnabled (true);
        chooser.setEnabled (false);   // no switch of language over unsaved changes
    }
    UpdateSummary();
}

void TranslationTableDialog::RemoveChange()
{
    // The counterpart of AddChange: the step from 1 to 0 disables save and frees the chooser. Each
    // call has to match an earlier AddChange, or the count drifts and the buttons with it.
    if (changedCount-- == 1)
    {
        buttons[0]->setEnabled (false);
        chooser.setEnabled (true);
    }
    UpdateSummary();
}

int TranslationTableDialog::FindNextChangedRow (int from)
{
    for (int i = juce::jmax (0, from); i < GetRowCount(); ++i)
        if (IsRowChanged (i))
        {
            // The list can show a filtered part of the rows, so a row's index is not its place in
            // the list and the item is searched for. A row without an item is still returned, just
            // not scrolled to.
            if (auto* item = GetRowItem (i))
                for (int k = 0; k < list.GetNumItems(); ++k)
                    if (list.GetItem (k) == item)
                        list.ScrollItemIntoView (k, 200);
            return i;
        }
    return -1;
}

void TranslationTableDialog::DialogFinished (CommonDialog* dialog, int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The null test matters: an empty slot also yields null, and a null dialog would match it.
    if (dialog != nullptr && dialog == importChooser.getComponent())
    {
        // Emptied first, so OpenChooser can show a new chooser even while this one still exists.
        importChooser = nullptr;
        const auto path = static_cast<BigFileBrowserDialog*> (dialog)->GetFileName();
        if (result >= 1 && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
        {
            folders.lastImport = juce::File (path).getParentDirectory().getFullPathName();
            // The import is started by the message's handler, not from within the closing chooser.
            PostCustomMessage (this, 68, 0, path);
        }
        return;
    }
    if (dialog != nullptr && dialog == exportChooser.getComponent())
    {
        exportChooser = nullptr;
        const auto path = static_cast<BigFileBrowserDialog*> (dialog)->GetFileName();
        if (result >= 1 && juce::File::isAbsolutePath (path))
            ExportChosen (juce::File (path));
        return;
    }
    if (dialog != exitDialog.getComponent())
        return;
    exitDialog = nullptr;
    if (result == 1)
    {
        // Lets the second CloseDialog pass the question that the first one stopped at.
        exitConfirmed = true;
        CloseDialog (0);
    }
}

void TranslationTableDialog::CloseDialog (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Closing with result 0 over unsaved changes asks first and returns with the dialog still
    // open. If the question is already showing, another attempt does not open a second one.
    if (result == 0 && changedCount > 0 && ! exitConfirmed)
    {
        if (exitDialog == nullptr)
        {
            auto* dialog = new ExitTranslationDialog();
            dialog->SetDialogListener (this);
            exitDialog = dialog;
            ShowDialog (dialog);
        }
        return;
    }
    // Other results leave the registration to the destructor.
    if (result == 0)
        Unregister();
    statusBox.Close();
    CommonDialog::CloseDialog (result);
}

int TranslationTableDialog::GetItemWidth() const
{
    // An existing item gives the true width; an empty list has to estimate it by leaving room for
    // the scroll bar.
    return list.GetNumItems() > 0 ? list.GetItem (0)->getWidth() : list.getWidth() - GetDrawingMetrics().scrollBarWidth;
}

int TranslationTableDialog::LayoutTopRows()
{
    const auto& m = GetDrawingMetrics();
    const int inset = GetDialogInset();
    const int margin = inset + ScaledSize (20), gap = ScaledSize (5), high = ScaledSize (30), wide = ScaledSize (125);
    int y = inset + m.menuRowHeight + m.rowHeight;
    for (int row = 0; row < 2; ++row)
    {
        auto& label = row == 0 ? selectLabel : searchLabel;
        label.setBounds (margin, y, ScaledSize (150), high);
        (row == 0 ? static_cast<juce::Component&> (chooser) : searchField).setBounds (label.getRight(), y, ScaledSize (200), high);
        int x = label.getRight() + ScaledSize (200) + ScaledSize (20);
        // The first row takes the buttons before firstRowCount, the second the views after them.
        const int from = row == 0 ? 0 : firstRowCount, to = row == 0 ? firstRowCount : (int) buttons.size();
        for (int b = from; b < to; ++b)
        {
            buttons[(size_t) b]->setBounds (x, y, wide, high);
            x += wide + gap;
        }
        y += high + gap;
    }
    // Takes off the gap added after the second row, so the result is 40 scaled units below that
    // row's bottom edge.
    return y - gap + ScaledSize (40);
}
