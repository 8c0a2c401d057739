#pragma once

#include "home/editors/EditorRegistration.h"
#include "home/editors/EditorStatusBox.h"
#include "home/languages/LanguageInfo.h"
#include "online/client/ClientTargets.h"
#include "ui/FileDialogs.h"
#include "ui/ScrollableCollection.h"
#include "ui/TextEditorControl.h"

#include <mutex>
#include <optional>
#include <vector>

/** The folders an editor's file choosers start in: the last import's and the last export's.
    Each editor class keeps one pair for the whole process. Message thread. */
struct TranslationFolders
{
    juce::String lastImport, lastExport;
};

/** What the two table editors share: the registration with the web-service client, the status
    box, the language chooser (every language but English), the search field and the three view
    buttons, the list, the summary line, the changed count that locks the chooser and frees
    "Save to DB", the save walk's search for the next changed row, and the exit question over
    unsaved changes, the text import's and export's choosers, and the import thread, which reads
    a file without locks and changes the rows only while holding the message-manager lock. The
    client's thread reads replies into pending copies under the lock; the
    rows live on the message thread. */
class TranslationTableDialog : public CommonDialog,
                               public juce::MessageListener,
                               public juce::ComboBox::Listener,
                               public juce::TextEditor::Listener,
                               public ModalDialogListener,
                               protected ClientTargets::Editor
{
public:
    /** The first row's buttons after the chooser ("Save to DB" first); the second row's three
        view buttons follow them in the button list. */
    TranslationTableDialog (const juce::String& title, ClientTargets::Window window, int tableRequest,
                            const juce::StringArray& firstRowButtons, const juce::String& importThreadName,
                            TranslationFolders& folders);
    ~TranslationTableDialog() override;

    void handleMessage (const juce::Message& message) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;
    void DialogFinished (CommonDialog* dialog, int result) override;
    void CloseDialog (int result) override;

    enum class Filter { none, all, missing, changed };
    virtual void RebuildList (const juce::String& searchText, Filter filter) = 0;
    void UpdateSummary();
    /** The first changed row from the index on, its item scrolled into view; -1 when none. */
    int FindNextChangedRow (int from);

    void AddChange();
    void RemoveChange();

    const std::vector<LanguageInfo>& GetLanguages() const noexcept { return languages; }
    int GetChangedCount() const noexcept { return changedCount; }
    int GetMissingCount() const noexcept { return missingCount; }
    bool IsStatusBoxOpen() const { return statusBox.IsOpen(); }
    void SetStop() noexcept { stop = true; }
    juce::ComboBox& GetChooser() noexcept { return chooser; }
    ScrollableCollection& GetList() noexcept { return list; }
    juce::Label& GetSummary() noexcept { return summary; }
    TextEditorControl& GetSearchField() noexcept { return searchField; }
    ButtonControl& GetButtonAt (int index) noexcept { return *buttons[(size_t) index]; }
    CommonDialog* GetExitDialog() const { return exitDialog.getComponent(); }
    BigFileBrowserDialog* GetImportChooser() const { return importChooser.getComponent(); }
    BigFileBrowserDialog* GetExportChooser() const { return exportChooser.getComponent(); }
    bool IsImportRunning() const;
    /** The largest file an import reads: far above any interface's table, and a bound on the
        rows and items a handed-over file can make. A larger file imports nothing. */
    static constexpr juce::int64 maxImportBytes = 16 * 1024 * 1024;

protected:
    void ReadLanguageList (const juce::XmlElement& reply) override;

    virtual void TableArrived() = 0;
    virtual void SaveAnswered (int value) = 0;
    virtual void QueueSave() = 0;
    virtual int GetRowCount() const = 0;
    virtual bool IsRowChanged (int index) const = 0;
    virtual juce::Component* GetRowItem (int index) const = 0;

    /** Derived destructors call this first, so that the client reaches no half-destroyed editor. */
    void Unregister();
    /** Derived destructors call this next: the import thread is asked to stop and awaited, and
        the open choosers are closed without telling the editor. */
    void StopImport();

    /** On the import thread: reads the file, then changes the rows under the message-manager
        lock, which it gives up waiting for when the thread is asked to stop. */
    virtual void ImportFile (const juce::File& file, const juce::String& language) = 0;
    /** The two-column or five-column text of every row, or of the displayed ones. */
    virtual juce::String MakeExportText (bool allRows) const = 0;
    /** Every row changed by an import is in place: recounts the missing rows, lays the list out
        once and updates the summary. */
    void ImportFinished();
    virtual bool IsRowMissing (int index) const = 0;
    /** Every row in row order, or the displayed rows in list order. */
    template <typename Item, typename Row>
    std::vector<const Row*> GetExportRows (const std::vector<std::unique_ptr<Row>>& rows, bool allRows) const
    {
        std::vector<const Row*> chosen;
        if (allRows)
            for (auto& row : rows)
                chosen.push_back (row.get());
        else
            for (int i = 0; i < list.GetNumItems(); ++i)
                if (auto* item = dynamic_cast<Item*> (list.GetItem (i)))
                    chosen.push_back (&item->GetRow());
        return chosen;
    }
    juce::Thread* GetImportThread() const;

    /** Opens a chooser in the slot unless one is open there; the editor hears its result. */
    void OpenChooser (juce::Component::SafePointer<BigFileBrowserDialog>& slot, BigFileBrowserDialog* chooser);
    BigFileBrowserDialog* MakeFileChooser (const juce::String& title, const juce::String& extension,
                                           const juce::String& description) const;
    BigFileBrowserDialog* MakeFolderChooser() const;
    /** Closes an open chooser without telling the editor, which is going. */
    static void CloseChooser (juce::Component::SafePointer<BigFileBrowserDialog>& slot);
    /** The chosen language's file of that extension in the folder; a null file when the
        language's code could leave the folder. */
    juce::File GetLanguageFile (const juce::File& folder, const juce::String& extension) const;
    /** The chosen language's record, or null. */
    const LanguageInfo* GetChosenLanguage() const;
    void SetViewButtonsEnabled();
    /** "Export Displayed" acts only on a list with items. */
    void UpdateExportDisplayed();
    /** Lays out the two top rows; the top of the list, with the headings' room above it. */
    int LayoutTopRows();
    /** Empties the list and gives each row the filter shows a new item (a search text without
        a filter shows the rows it matches; neither shows all), counting the missing rows on
        the way; the list is laid out once. The search field shows the text. */
    template <typename Item, typename Row, typename Owner, typename Matches>
    void FillList (std::vector<std::unique_ptr<Row>>& rows, Owner& owner, Filter filter, const juce::String& text, Matches matches)
    {
        searchText = text;
        if (! searchField.GetText().equalsIgnoreCase (text))
            searchField.SetText (text);
        list.Clear();
        list.SetScrollOffset (0);
        missingCount = 0;
        for (auto& row : rows)
        {
            if (row->IsMissing())
                ++missingCount;
            const bool shown = filter == Filter::missing   ? row->IsMissing()
                               : filter == Filter::changed ? row->IsChanged()
                               : filter == Filter::none && text.isNotEmpty() ? matches (*row, text)
                                                                              : true;
            if (shown)
                list.AddItem (new Item (*row, owner), false);
            else
                row->item = nullptr;
        }
        list.UpdateLayout();
    }

    /** A column heading: bold, underlined; the first right-justified, the others left. */
    void AddHeading (juce::Label& heading, bool first);
    /** The width of the list's items (the list less its scroll bar before the first item). */
    int GetItemWidth() const;

    EditorStatusBox statusBox;
    std::vector<LanguageInfo> languages;
    juce::String languageName, fontName, searchText;
    int chosenLanguage = -1, changedCount = 0, missingCount = 0, saveCursor = -1;
    bool stop = false;
    std::mutex lock;   // the pending copies and the row in flight, which the client reads

    juce::Label selectLabel, searchLabel, summary;
    juce::ComboBox chooser;
    TextEditorControl searchField;
    std::vector<std::unique_ptr<ButtonControl>> buttons;
    int firstRowCount = 0;
    ScrollableCollection list { true };
    TranslationFolders& folders;
    bool exportAll = false;
    juce::Component::SafePointer<BigFileBrowserDialog> importChooser, exportChooser;

private:
    class ImportThread;
    void RunImport();
    void ExportChosen (const juce::File& folder);

    const int tableRequest;
    EditorRegistration registration;
    std::optional<std::vector<LanguageInfo>> pendingLanguages;
    juce::Component::SafePointer<CommonDialog> exitDialog;
    bool exitConfirmed = false;
    std::unique_ptr<ImportThread> importThread;
    juce::String importPath, importLanguage;   // set before the import thread starts, under the lock
};
