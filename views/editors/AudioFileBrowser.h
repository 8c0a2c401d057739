#pragma once

#include "server/GuiCallback.h"
#include "ui/CommonDialog.h"
#include "ui/ScrollableCollection.h"
#include "ui/TextEditorControl.h"
#include "views/editors/AudioFileItem.h"

#include <vector>

class AudioFileCategoryItem;
class AudioFileCollection;

/** The loop browser (kind DT_AUDIO_FILE_SOUND) or the drum sound browser (kind
    DT_DRUM_AUDIO_FILE_SOUND) over the kind's audio file collection: packs and genres or drum
    types on the left, a searchable list of the entries on the right, each previewed with its
    play button and put into the song with "+Add".

    The browser is its own loading job ("AudioFileBrowser Job"): the job reads the collection
    through its readers and gathers plain records only; message 47 makes the items on the
    message thread. Until then the search field is off, and a refresh waits for message 47.
    Closing or deleting removes the job and waits for it. Message thread, but for runJob. */
class AudioFileBrowser : public CommonDialog,
                         public juce::TextEditor::Listener,
                         public ModalDialogListener,
                         public juce::MessageListener,
                         public GuiCallback,
                         public juce::ThreadPoolJob
{
public:
    /** Messages the browser posts to itself. */
    enum { itemsBuiltMessage = 47, restoreScrollMessage = 46 };

    AudioFileBrowser (const juce::String& title, int kind, bool requestFlag);
    ~AudioFileBrowser() override;

    /** The skin's font height n (1 to 5). */
    static float FontHeight (int n);
    /** Forgets the remembered pack, second category and scroll offset of both kinds. */
    static void ResetRememberedState();

    void Filter (const juce::String& pack, const juce::String& second, const juce::String& search);
    void SelectCategory (AudioFileCategoryItem* item, bool refilter);
    void RestoreSelection();
    void Rebuild();
    void ShowDownloadProgress (const juce::String& text, int percent);
    void HideDownloadProgress();
    void StopPreview();
    void AddToSong (AudioFileItem& item);

    /** The item's preview starts or ends: the server calls and the previewing item. */
    void BeginPreview (AudioFileItem& item);
    void EndPreview (AudioFileItem& item);

    void CloseDialog (int result) override;
    void LayoutContent() override;
    void TakeFocus() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void DialogFinished (CommonDialog* dialog, int result) override;
    void handleMessage (const juce::Message& message) override;
    void UpdateGui (const ServerNotification& notification) override;
    JobStatus runJob() override;

    int GetKind() const noexcept { return kind; }
    bool IsDrumBrowser() const noexcept { return kind == drumKind; }
    bool IsReady() const noexcept { return ready; }
    const juce::Font& GetListFont() const noexcept { return listFont; }
    const juce::OwnedArray<AudioFileItem>& GetItems() const noexcept { return items; }
    AudioFileItem* GetPreviewingItem() const noexcept { return previewing; }
    ScrollableCollection& GetItemList() noexcept { return itemList; }
    ScrollableCollection& GetPackList() noexcept { return packList; }
    ScrollableCollection& GetSecondList() noexcept { return secondList; }
    TextEditorControl& GetSearchField() noexcept { return searchField; }
    juce::Label& GetResultsLabel() noexcept { return resultsLabel; }
    juce::Label& GetDownloadLabel() noexcept { return downloadLabel; }
    /** The download bar's value, 0 to 1. */
    double GetDownloadProgress() const noexcept { return downloadProgress; }
    ButtonControl& GetMoreButton() noexcept { return moreButton; }
    ButtonControl& GetEmptyPatternButton() noexcept { return emptyPatternButton; }
    ButtonControl& GetImportButton() noexcept { return importButton; }
    juce::TabbedComponent& GetTabs() noexcept { return tabs; }

    /** Called by the job before each record, for tests that hold it at a point; any thread. */
    static std::function<void (int index)>& JobHook();

private:
    /** The first downloading package of the store's list, as its progress notices show it. */
    void ShowRunningStoreDownload();
    static constexpr int loopKind = 57, drumKind = 74;

    /** The records of the collection's entries in its order; in the job it stops when asked
        and reports progress. */
    std::vector<AudioFileItemRecord> GatherRecords (bool inJob);
    void MakeItems();
    void FillPackList();
    void StopJob();
    AudioFileCategoryItem* FindCategory (ScrollableCollection& list, const juce::String& text) const;
    void SelectOnly (ScrollableCollection& list, AudioFileCategoryItem* item);

    const int kind, loadTarget;
    AudioFileCollection* collection = nullptr;
    const bool requestFlag;
    bool clipViewShown = false, ready = false, rebuildPending = false, jobStopped = false;

    juce::CriticalSection recordLock;
    std::vector<AudioFileItemRecord> records;

    juce::OwnedArray<AudioFileItem> items;
    AudioFileItem* previewing = nullptr;
    CommonDialog* importDialog = nullptr;
    juce::String lastPack, lastSecond, lastSearch, selectedPack, selectedSecond;
    juce::Font listFont;

    ScrollableCollection itemList { false }, packList { true }, secondList { true };
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::Label searchLabel, downloadLabel, resultsLabel;
    TextEditorControl searchField;
    ButtonControl moreButton, emptyPatternButton, importButton;
    juce::ProgressBar downloadBar;
    double downloadProgress = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileBrowser)
};
