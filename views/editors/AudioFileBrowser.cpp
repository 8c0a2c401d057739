/*
 * Shows one audio file collection as a list narrowed by pack, second category and search text. A
 * job turns the entries into records, handleMessage makes items of them, and Filter then decides
 * which of those items the visible list holds. Typed text takes a detour: it goes to the server as
 * a query and filters only when the notification comes back through UpdateGui. The chosen
 * categories and the scroll offset outlive the browser in a static store for each kind, while the
 * search query is read back from the server.
 */
#include "views/editors/AudioFileBrowser.h"

#include "app/AppState.h"
#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/WorkerThreadPool.h"
#include "online/store/StorePackageList.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNotification.h"
#include "ui/SaveDialogs.h"
#include "views/editors/AudioFileCategoryItem.h"
#include "views/editors/AudioFileCollection.h"
#include "views/editors/AudioFileNames.h"

#include <cmath>
#include <unordered_set>

namespace
{
constexpr const char* allText = "All";

/** What the next browser of a kind shows again, while the program runs. */
struct Remembered
{
    // Empty strings stand for no choice yet: FindCategory answers them with the first row, which
    // is "All".
    juce::String pack, second;
    int scrollOffset = 0;
};

// Returns a reference into static storage, so callers change the stored state directly. Any kind
// but the drum one shares the loop browser's store.
Remembered& RememberedFor (int kind)
{
    static Remembered loops, drums;
    return kind == DT_DRUM_AUDIO_FILE_SOUND ? drums : loops;
}

bool SameIgnoringCase (const juce::String& a, const juce::String& b)
{
    return a.equalsIgnoreCase (b);
}

bool InterfaceIsEnglish()
{
    // The interface speaks English while no translation table is installed.
    const auto* mappings = juce::LocalisedStrings::getCurrentMappings();
    if (mappings == nullptr)
        return true;
    const auto language = mappings->getLanguageName().trim();
    // A table that names no language counts as English too. Filter then leaves out the translated
    // search words.
    return language.isEmpty() || language.equalsIgnoreCase ("en") || language.equalsIgnoreCase ("english");
}
} // namespace

float AudioFileBrowser::FontHeight (int n)
{
    const auto& heights = GetDrawingMetrics().fontHeights;
    // n counts from 1 and the array from 0, and the index is clamped: 1 gives element 0, 0 also
    // gives element 0, and a number past the end gives the last height.
    return heights[(size_t) juce::jlimit (0, (int) heights.size() - 1, n - 1)];
}

void AudioFileBrowser::ResetRememberedState()
{
    // RememberedFor compares with DT_DRUM_AUDIO_FILE_SOUND, so drumKind must keep that constant's
    // value for these two calls to clear two different stores.
    RememberedFor (loopKind) = {};
    RememberedFor (drumKind) = {};
}

std::function<void (int)>& AudioFileBrowser::JobHook()
{
    static std::function<void (int)> hook;
    return hook;
}

// Any kind but the drum one becomes the loop kind, and the flag is kept for drums only. The
// constructor fills the pack list at once but leaves the item list empty; the items follow when
// the records have been gathered.
AudioFileBrowser::AudioFileBrowser (const juce::String& title, int browserKind, bool flag)
    : CommonDialog (title), juce::ThreadPoolJob ("AudioFileBrowser Job"),
      kind (browserKind == DT_DRUM_AUDIO_FILE_SOUND ? drumKind : loopKind),
      loadTarget (browserKind == DT_DRUM_AUDIO_FILE_SOUND ? DT_DRUM_SOUND : DT_AUDIO_FILE_SOUND),
      requestFlag (browserKind == DT_DRUM_AUDIO_FILE_SOUND && flag),
      downloadBar (downloadProgress)
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("AudioFileBrowser");
    listFont = juce::Font (GetDefaultFontName(), FontHeight (2), juce::Font::bold);
    collection = IsDrumBrowser() ? GetDrumAudioFileCollection() : GetAudioFileCollection();
    GetOkButton().setVisible (false);
    GetCancelButton().setVisible (false);

    if (! IsDrumBrowser())
        clipViewShown = CallServerDirect (DT_SONG, DF_SHOW_CLIP_VIEW).GetBool();
    // With the store emptied, RestoreSelection falls back to "All" in both lists.
    if (CallServerDirect (DT_LESSON, DF_ACTIVE).GetBool())
        RememberedFor (kind) = {};

    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();

    itemList.setName ("Items");
    itemList.SetUseScrollBar (true);
    // Room for the name above and the tempo, key and type boxes below.
    itemList.SetItemHeight (juce::jmax (m.fileRowHeight, m.doubleControlHeight + 4 * m.innerMargin));
    for (auto* list : { &packList, &secondList })
    {
        list->SetUseScrollBar (true);
        list->SetItemHeight (m.controlHeight);
    }
    packList.setName ("Packs");
    secondList.setName ("Seconds");

    tabs.setTabBarDepth (m.controlHeight);
    tabs.setOutline (0);
    tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    // The last argument tells the tab not to delete its component: both lists are members of the
    // browser.
    tabs.addTab (TRANS ("Packs"), roles.background, &packList, false);
    tabs.addTab (TRANS (IsDrumBrowser() ? "Drum Types" : "Genres"), roles.background, &secondList, false);
    tabs.setCurrentTabIndex (0, false);

    const juce::Font labelFont (GetDefaultFontName(), FontHeight (3), juce::Font::bold);
    for (auto* label : { &searchLabel, &downloadLabel, &resultsLabel })
    {
        label->setFont (labelFont);
        label->setColour (juce::Label::textColourId, roles.lightGrey);
    }
    searchLabel.setText (TRANS ("Search:"), juce::dontSendNotification);
    searchLabel.setJustificationType (juce::Justification::centredLeft);
    downloadLabel.setText (TRANS ("Downloading"), juce::dontSendNotification);
    downloadLabel.setJustificationType (juce::Justification::centredRight);
    resultsLabel.setJustificationType (juce::Justification::bottomLeft);

    searchField.setName ("Search");
    searchField.SetEmptyText (TRANS ("Enter Search Term"));
    searchField.SetTextColour (roles.text);
    searchField.AddListener (this);
    searchField.setEnabled (false);

    moreButton.setButtonText (TRANS ("Get more sounds..."));
    moreButton.SetFont (juce::Font (GetDefaultFontName(), FontHeight (4), juce::Font::bold));
    moreButton.setColour (juce::TextButton::buttonColourId, roles.highlight);
    moreButton.setColour (juce::TextButton::buttonOnColourId, roles.highlight);
    emptyPatternButton.setButtonText (TRANS ("+ Add Empty Pattern"));
    importButton.setButtonText (TRANS ("Import Audio File"));
    for (auto* button : { &emptyPatternButton, &importButton })
        button->SetFont (listFont);
    for (auto* button : { &moreButton, &emptyPatternButton, &importButton })
    {
        button->addListener (this);
        // Added hidden, as each button has its own condition below. clipViewShown is only asked
        // for in the loop browser, so the empty pattern button stays hidden for drums.
        addChildComponent (*button);
    }
    moreButton.setVisible (! GetOptions().kiosk_mode);
    emptyPatternButton.setVisible (clipViewShown);
    importButton.setVisible (! IsDrumBrowser());

    addAndMakeVisible (tabs);
    addAndMakeVisible (searchLabel);
    addAndMakeVisible (searchField);
    addAndMakeVisible (itemList);
    addAndMakeVisible (resultsLabel);
    addChildComponent (downloadLabel);
    addChildComponent (downloadBar);

    FillPackList();
    searchField.setExplicitFocusOrder (1);
    itemList.setExplicitFocusOrder (2);
    itemList.setWantsKeyboardFocus (true);

    const double scale = GetInterfaceScale();
    // The height follows the active window, less two header heights: a window 900 high with a
    // header of 40 gives 820. Without an active window 600 is used, which is not scaled.
    int height = 600;
    if (auto* top = juce::TopLevelWindow::getActiveTopLevelWindow())
        height = top->getHeight() - 2 * m.homeHeaderHeight;
    setSize ((int) std::round (900.0 * scale), height);

    // The job may start on its own thread at once, so it is added only after collection and kind,
    // which it reads, are set. In both branches the items are made later, by handleMessage.
    if (auto* pool = GetWorkerThreadPool())
        pool->AddJob (this, IsDrumBrowser() ? "Loading Drum Sounds" : "Loading Loops", false, false);
    else
        runJob(); // without the pool (a program shutting down) the records are gathered here
    ShowRunningStoreDownload();
    RegisterGuiCallback (this);
}

void AudioFileBrowser::ShowRunningStoreDownload()
{
    // A download that started before this browser opened reports no progress until its next
    // block: show where it stands now.
    auto* store = StorePackageList::GetInstance();
    const auto catalogue = store != nullptr ? store->GetCatalogue() : nullptr;
    if (catalogue == nullptr)
        return;
    for (const auto& package : catalogue->packages)
    {
        if (package == nullptr || ! package->downloading.load())
            continue;
        // Read once, so that the text and the bar agree even if the flag changes meanwhile. An
        // installing package is shown as 100 whatever its percent says.
        const bool installing = package->installing.load();
        ShowDownloadProgress (TRANS (installing ? "Installing" : "Downloading") + " " + TRANS (package->packageName) + "...",
                              installing ? 100 : package->percent.load());
        return;
    }
}

// Notifications are cut off first, so none reaches a browser that is half taken down, and the job
// is stopped while the members it uses still exist. The item list lets go of its rows last; the
// items themselves belong to the items array.
AudioFileBrowser::~AudioFileBrowser()
{
    TB_ASSERT_MESSAGE_THREAD;
    UnregisterGuiCallback (this);
    StopJob();
    if (previewing != nullptr)
        StopPreview();
    CallServer (DT_SONG, DF_SHOW_AUDIO_FILE_BROWSER, {}, ServerValue::FromBool (false), {});
    CallServer (DT_SONG, DF_SHOW_DRUM_SOUND_BROWSER, {}, ServerValue::FromBool (false), {});
    itemList.Clear();
}

// Runs once: CloseDialog usually comes first and the destructor finds jobStopped set. The signal
// is seen by GatherRecords before its next entry, so the wait lasts about as long as the record in
// hand. This blocks the calling thread until the job has ended.
void AudioFileBrowser::StopJob()
{
    // The job reads the collection and writes the records: it must be gone before either goes.
    if (jobStopped)
        return;
    jobStopped = true;
    signalJobShouldExit();
    if (auto* pool = GetWorkerThreadPool())
        pool->RemoveJob (this);
    while (isRunning())
        juce::Thread::yield();
}

// Runs in the job for the first load and on the message thread for Rebuild, where it neither stops
// early nor reports progress. The entry count is taken once at the start, so entries added during
// the run are not counted in.
std::vector<AudioFileItemRecord> AudioFileBrowser::GatherRecords (bool inJob)
{
    std::vector<AudioFileItemRecord> built;
    std::unordered_set<AudioFileEntry*> seen;
    const int count = collection != nullptr ? collection->GetNumEntries() : 0;
    auto* pool = inJob ? GetWorkerThreadPool() : nullptr;
    for (int i = 0; i < count && ! (inJob && shouldExit()); ++i)
    {
        if (inJob)
            if (auto& hook = JobHook())
                hook (i);
        // Progress goes out at every tenth entry only: entry 30 of 120 reports 0.25.
        if (i % 10 == 0 && pool != nullptr)
            pool->SetProgress ((double) i / (double) count);
        // Entries are never removed, so the pointer stays; a reload may shift indices while
        // this runs, so an entry is taken once, by its pointer.
        auto* entry = collection->GetEntry (i);
        // No entry at this index ends the run; what has been gathered so far is kept.
        if (entry == nullptr)
            break;
        // If a reload moves an entry from index 4 to 5 during the run, it is met twice, and the
        // second insert fails, so it still gets one record.
        if (seen.insert (entry).second)
            built.push_back (AudioFileItem::MakeRecord (*entry, IsDrumBrowser()));
    }
    return built;
}

juce::ThreadPoolJob::JobStatus AudioFileBrowser::runJob()
{
    auto built = GatherRecords (true);
    // A stopped job hands over nothing and posts no message. Otherwise the finished vector is
    // moved in under the lock in one step, so MakeItems cannot meet a half-filled one.
    if (shouldExit())
        return jobHasFinished;
    {
        const juce::ScopedLock sl (recordLock);
        records = std::move (built);
    }
    PostCustomMessage (this, itemsBuiltMessage, 0, {});
    return jobHasFinished;
}

void AudioFileBrowser::handleMessage (const juce::Message& message)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto* m = dynamic_cast<const CustomMessage*> (&message);
    if (m == nullptr)
        return;
    if (m->id == itemsBuiltMessage)
    {
        // The dialog may have been closed between the posting and the arrival of this message, and
        // a second message must not make the items again.
        if (ready || IsFinished())
            return;
        // Set before Rebuild is called below, which would otherwise only mark itself pending
        // again. A pending rebuild replaces the fresh items and selects "All", so the remembered
        // selection is restored only when none was waiting.
        ready = true;
        MakeItems();
        if (rebuildPending)
        {
            rebuildPending = false;
            Rebuild();
        }
        else
        {
            RestoreSelection();
        }
        searchField.setEnabled (true);
    }
    else if (m->id == restoreScrollMessage)
    {
        const int offset = RememberedFor (kind).scrollOffset;
        if (offset > 0)
            itemList.SetScrollOffset (offset);
    }
}

// The swap empties records under the lock and keeps the lock short: the items are built from the
// local copy after it is released. Wire is called once each item is fully constructed.
void AudioFileBrowser::MakeItems()
{
    std::vector<AudioFileItemRecord> taken;
    {
        const juce::ScopedLock sl (recordLock);
        taken.swap (records);
    }
    for (const auto& record : taken)
        items.add (new AudioFileItem (record, *this))->Wire();
}

void AudioFileBrowser::FillPackList()
{
    packList.Clear();
    // "All" must be the first row, since FindCategory falls back to the first one it meets.
    packList.AddItem (new AudioFileCategoryItem (allText, 0, *this), false);
    if (collection != nullptr)
        for (const auto& pack : collection->GetPacks())
            packList.AddItem (new AudioFileCategoryItem (pack, 0, *this), false);
    packList.UpdateLayout();
}

// Finds a row by its text, ignoring case. Empty or unknown text, such as a remembered pack that is
// gone, gives the first row. An empty list gives null, which SelectCategory accepts.
AudioFileCategoryItem* AudioFileBrowser::FindCategory (ScrollableCollection& list, const juce::String& text) const
{
    AudioFileCategoryItem* all = nullptr;
    for (int i = 0; i < list.GetNumItems(); ++i)
        if (auto* item = dynamic_cast<AudioFileCategoryItem*> (list.GetItem (i)))
        {
            if (all == nullptr)
                all = item;
            if (text.isNotEmpty() && SameIgnoringCase (item->GetText(), text))
                return item;
        }
    return all;
}

void AudioFileBrowser::SelectOnly (ScrollableCollection& list, AudioFileCategoryItem* item)
{
    for (int i = 0; i < list.GetNumItems(); ++i)
        if (auto* other = dynamic_cast<AudioFileCategoryItem*> (list.GetItem (i)))
            other->SetSelected (other == item);
}

void AudioFileBrowser::RestoreSelection()
{
    TB_ASSERT_MESSAGE_THREAD;
    // A copy, because SelectCategory writes to the store while the remembered values are still
    // needed here. The pack has to be selected before the second category is looked up, as that
    // selection refills the second list. Both calls pass false, so the list is filtered just once,
    // with the server's query.
    const auto remembered = RememberedFor (kind);
    const auto query = CallServerDirect (kind, DF_BUILD_SEARCH_QUERY).GetString();
    if (auto* pack = FindCategory (packList, remembered.pack))
        SelectCategory (pack, false);
    auto* second = FindCategory (secondList, remembered.second);
    if (second != nullptr)
        SelectCategory (second, false);
    searchField.SetText (query, false);
    Filter (selectedPack, selectedSecond, query);
    // Posted after Filter has filled the list, so that the offset is applied to the rows it was
    // saved for.
    PostCustomMessage (this, restoreScrollMessage, 0, {});
}

// Level 0 is a pack, any other level a second category. Choosing a pack also remakes the second
// list with "All" selected. With refilter false only the selection changes, and the caller is left
// to call Filter.
void AudioFileBrowser::SelectCategory (AudioFileCategoryItem* item, bool refilter)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (item == nullptr)
        return;
    auto& remembered = RememberedFor (kind);
    if (item->GetLevel() == 0)
    {
        SelectOnly (packList, item);
        selectedPack = item->GetText();
        remembered.pack = selectedPack;

        secondList.Clear();
        auto* all = new AudioFileCategoryItem (allText, 1, *this);
        all->SetSelected (true);
        secondList.AddItem (all, false);
        selectedSecond = allText;
        const auto keys = collection == nullptr ? juce::StringArray()
                          : IsDrumBrowser() ? collection->GetInstrumentTypeKeys() : collection->GetGenreKeys();
        for (const auto& key : keys)
        {
            // Keys have the form pack:second and are split at the first colon. With "urban"
            // selected, "Urban:Hip Hop" has its colon at 5 and adds "Hip Hop". A key with no
            // colon, or one that starts with it, is skipped. When "All" is selected, only keys
            // that begin with "All:" pass.
            const int colon = key.indexOfChar (':');
            if (colon <= 0 || ! SameIgnoringCase (key.substring (0, colon), selectedPack))
                continue;
            secondList.AddItem (new AudioFileCategoryItem (key.substring (colon + 1), 1, *this), false);
        }
        secondList.UpdateLayout();
        if (refilter)
        {
            // A newly picked pack drops the second category remembered for the one before.
            remembered.second = {};
            Filter (selectedPack, allText, searchField.GetText());
        }
    }
    else
    {
        remembered.second = item->GetText();
        SelectOnly (secondList, item);
        selectedSecond = item->GetText();
        if (refilter)
            Filter (selectedPack, selectedSecond, searchField.GetText());
    }
    if (itemList.isShowing())
        itemList.grabKeyboardFocus();
}

// Rebuilds the visible list from the items that pass all three tests: pack, second category and
// search text. The items are reused, not remade, so the calls are cheap enough to follow typing.
void AudioFileBrowser::Filter (const juce::String& packText, const juce::String& secondText, const juce::String& searchText)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Done before the early return, so the field takes the text even when the list needs no
    // change.
    searchField.SetText (searchText, false);
    const auto pack = packText.trim(), second = secondText.trim(), search = searchText.trim();
    // Criteria that differ only in case or outer blanks keep the list, its scroll position and a
    // running preview. Rebuild empties the last values to get past this test.
    if (SameIgnoringCase (pack, lastPack) && SameIgnoringCase (second, lastSecond) && SameIgnoringCase (search, lastSearch))
        return;

    StopPreview();
    const bool packIsAll = SameIgnoringCase (pack, allText), secondIsAll = SameIgnoringCase (second, allText);
    lastPack = pack;
    lastSecond = second;
    lastSearch = search;
    itemList.Clear();

    const auto translated = juce::translate (search);
    juce::StringArray words;
    words.addTokens (search, " \n\r\t", {});
    words.removeEmptyStrings();
    juce::StringArray translatedWords;
    for (const auto& word : words)
        translatedWords.add (juce::translate (word));
    // Translations are tried only in an interface that is not English, and only where they differ
    // from the text typed, as the same text would give the same answer.
    const bool useTranslation = ! InterfaceIsEnglish();
    const bool searchHasTranslation = ! SameIgnoringCase (translated, search);
    const bool hasBlank = search.containsAnyOf (" \n\r\t");
    const char* secondKey = IsDrumBrowser() ? AudioFileNames::instrumentType : AudioFileNames::genre;

    int shown = 0;
    for (auto* item : items)
    {
        const auto* entry = item->GetEntry();
        if (! packIsAll && ! SameIgnoringCase (entry->GetProperty (AudioFileNames::pack), pack))
            continue;
        if (! secondIsAll && ! SameIgnoringCase (entry->GetProperty (secondKey), second))
            continue;
        // The whole phrase is tried first. If it fails, a search with blanks passes when each word
        // matches by itself: "deep bass" also finds an entry that matches "bass" and "deep" apart.
        // A single word has had its test already and is dropped.
        if (search.isNotEmpty()
            && ! (entry->MatchesText (search) || (useTranslation && searchHasTranslation && entry->MatchesText (translated))))
        {
            if (! hasBlank)
                continue;
            bool all = true;
            for (int j = 0; j < words.size() && all; ++j)
                all = entry->MatchesText (words[j])
                   || (useTranslation && ! SameIgnoringCase (translatedWords[j], words[j]) && entry->MatchesText (translatedWords[j]));
            if (! all)
                continue;
        }
        itemList.AddItem (item, false);
        ++shown;
    }
    itemList.UpdateLayout();
    resultsLabel.setText (shown == 1 ? "1 " + TRANS ("result") + ":" : juce::String (shown) + " " + TRANS ("results") + ":",
                          juce::dontSendNotification);
}

void AudioFileBrowser::Rebuild()
{
    TB_ASSERT_MESSAGE_THREAD;
    // Until the job has handed over its records the items are not the browser's to remake.
    if (! ready)
    {
        rebuildPending = true;
        return;
    }
    // The order matters: the preview is stopped while its item still exists, and the list drops
    // its pointers before the items are deleted.
    StopPreview();
    previewing = nullptr; // a drum preview keeps its item until the next one
    itemList.Clear();
    items.clear();
    for (const auto& record : GatherRecords (false))
        items.add (new AudioFileItem (record, *this))->Wire();
    FillPackList();
    // With the last values empty, the selection below cannot be taken for a repeat and the new
    // items reach the list. The text in the search field stays in force, while the pack and second
    // category go back to "All".
    lastPack = lastSecond = lastSearch = {};
    SelectCategory (FindCategory (packList, allText), true);
}

void AudioFileBrowser::ShowDownloadProgress (const juce::String& text, int percent)
{
    TB_ASSERT_MESSAGE_THREAD;
    downloadLabel.setText (text, juce::dontSendNotification);
    downloadLabel.setVisible (true);
    // The bar was given this variable by reference and follows it. The percent is clamped first:
    // 45 gives 0.45 and 130 gives 1.0.
    downloadProgress = juce::jlimit (0, 100, percent) / 100.0;
    downloadBar.setVisible (true);
    // The visible bar takes the bottom row from the item list, so the layout has to run again.
    LayoutContent();
}

void AudioFileBrowser::HideDownloadProgress()
{
    TB_ASSERT_MESSAGE_THREAD;
    downloadLabel.setText ({}, juce::dontSendNotification);
    downloadLabel.setVisible (false);
    downloadProgress = 0.0;
    downloadBar.setVisible (false);
    LayoutContent();
}

void AudioFileBrowser::StopPreview()
{
    TB_ASSERT_MESSAGE_THREAD;
    if (previewing != nullptr)
        previewing->StopPreview();
}

// A loop preview ends the one before it through its item; a drum preview simply sends the next
// sound. previewing is set last, because ending the old loop preview clears it.
void AudioFileBrowser::BeginPreview (AudioFileItem& item)
{
    if (! IsDrumBrowser())
    {
        StopPreview();
        CallServer (kind, DF_AUDITION, {}, ServerValue::FromString (item.GetEntry()->GetProperty (AudioFileNames::fullPath)));
    }
    else
    {
        CallServer (kind, DF_AUDITION, {}, ServerValue::FromString (item.GetEntry()->GetProperty (AudioFileNames::fullPath)),
                    ServerValue::FromBool (requestFlag));
    }
    previewing = &item;
}

void AudioFileBrowser::EndPreview (AudioFileItem& item)
{
    // Only the current item may clear the pointer, so a late end from an earlier item leaves the
    // new preview's pointer alone.
    if (! IsDrumBrowser() && previewing == &item)
        previewing = nullptr;
    CallServer (kind, DF_AUDITION, {}, ServerValue::FromString ({}));
}

void AudioFileBrowser::AddToSong (AudioFileItem& item)
{
    TB_ASSERT_MESSAGE_THREAD;
    StopPreview();
    CallServer (loadTarget, DF_LOAD, ServerValue::FromString (item.GetEntry()->GetProperty (AudioFileNames::fullPath)),
                ServerValue::FromBool (requestFlag), {});
    // 1 reports that something was added, as it does for an empty pattern or a finished import;
    // Escape closes with 0.
    CloseDialog (1);
}

// Repeated calls return at once, so only the first result counts. The job and the preview are
// stopped and the scroll offset saved before the base class closes the dialog; the categories were
// already stored when they were selected.
void AudioFileBrowser::CloseDialog (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (IsFinished())
        return;
    StopJob();
    StopPreview();
    RememberedFor (kind).scrollOffset = itemList.GetScrollOffset();
    if (IsDrumBrowser())
        CallServer (kind, DF_AUDITION, {}, ServerValue::FromString ({}));
    CommonDialog::CloseDialog (result);
}

void AudioFileBrowser::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const double s = GetInterfaceScale();
    // L is the left column's width and W what remains for the right one. With a width of 900, a
    // scale of 1, M = 10 and S = 5, rightX is 375 and W is 515, so the right column ends at 890,
    // one margin from the edge.
    const int L = (int) std::round (360.0 * s), M = m.marginSize, S = m.smallGap, H = m.controlHeight;
    const int unit = m.controlWidth, headerOffset = m.tabHeight;
    const int w = getWidth(), h = getHeight();

    const int categoryWidth = (L - unit - 2) / 2;
    packList.SetItemWidth (categoryWidth, false);
    secondList.SetItemWidth (categoryWidth, false);

    moreButton.setBounds (M, M + headerOffset, L, m.doubleControlHeight);
    const int rightX = M + L + S, W = w - (2 * M + L + S);
    const int bottomY = h - M - H;
    if (downloadBar.isVisible())
    {
        const int labelWidth = (int) std::round (165.0 * s);
        downloadLabel.setBounds (rightX, bottomY, labelWidth, H);
        downloadBar.setBounds (rightX + labelWidth, bottomY, W - labelWidth, H);
    }
    importButton.setBounds (M, bottomY, L / 2, H);
    emptyPatternButton.setBounds (M + L / 2, bottomY, L / 2, H);
    const int tabsTop = moreButton.getBottom() + S;
    tabs.setBounds (M, tabsTop, L, juce::jmax (0, bottomY - tabsTop));

    searchLabel.setBounds (rightX, H + M, (int) std::round (65.0 * s), H);
    const int fieldX = searchLabel.getRight();
    searchField.setBounds (fieldX, H + M, juce::jmax (0, w - 2 * S - unit - fieldX), H);

    const int listTop = searchField.getBottom() + headerOffset + S;
    // While the bar shows, the list stops above the bottom row; otherwise it runs on to the
    // margin, H further down.
    const int listBottom = downloadBar.isVisible() ? bottomY : bottomY + H;
    itemList.setBounds (rightX, listTop, W, juce::jmax (0, listBottom - listTop));
    resultsLabel.setBounds (rightX, listTop - H, W, H);
    itemList.SetItemWidth (W, true);
    itemList.UpdateLayout();
}

void AudioFileBrowser::TakeFocus()
{
    if (itemList.isShowing())
        itemList.grabKeyboardFocus();
}

void AudioFileBrowser::paint (juce::Graphics& g)
{
    g.fillAll (GetDrawingPalette().GetRoles().deepBackground);
    CommonDialog::paint (g);
}

// Keys other than Escape go to the item list, so it can be worked from the keyboard while the
// browser itself has the focus.
bool AudioFileBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        CloseDialog (0);
        return true;
    }
    return itemList.keyPressed (key);
}

void AudioFileBrowser::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    StopPreview();
    if (button == &emptyPatternButton)
    {
        CallServer (DT_CLIP_PATTERN, DF_ADD);
        CloseDialog (1);
        return;
    }
    if (button == &importButton)
    {
        juce::File folder (GetOptions().user_import_audio_directory.Get());
        // The folder from the options is used if it exists, then the desktop, then the home
        // directory.
        if (GetOptions().user_import_audio_directory.Get().isEmpty() || ! folder.isDirectory())
            folder = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
        if (! folder.isDirectory())
            folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        importDialog = static_cast<CommonDialog*> (ShowLoadFileDialog ("*.mp3;*.ogg;*.flac;*.wav;*.aiff;*.aif", "Audio Files",
                                                                            "Import Audio File", folder, loadTarget, this, -1, requestFlag));
        return;
    }
    if (button == &moreButton)
    {
        CallServer (DT_GLOBAL, DF_SHOW_STORE, ServerValue::FromBool (true), ServerValue::FromString ({}), ServerValue::FromString ({}));
        TakeFocus();
        return;
    }
    CommonDialog::buttonClicked (button);
    // The base class may have closed the dialog on this click; focus is taken only if it is still
    // open.
    if (! IsFinished())
        TakeFocus();
}

// A positive result from the import dialog closes the browser as well; anything else returns to
// the list.
void AudioFileBrowser::DialogFinished (CommonDialog*, int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    importDialog = nullptr;
    if (result > 0)
    {
        StopPreview();
        CloseDialog (1);
    }
    else
    {
        TakeFocus();
    }
}

void AudioFileBrowser::textEditorTextChanged (juce::TextEditor&)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto text = searchField.GetText();
    // A single character sends no query, but an empty field does, so clearing the text brings the
    // full list back: "b" is held, "ba" and "" are sent.
    if (text.length() == 1)
        return;
    CallServer (kind, DF_BUILD_SEARCH_QUERY, ServerValue::FromString (text));
}

// Escape works in two steps: with text in the field it clears the text and filters without it, and
// in an empty field it closes the browser.
void AudioFileBrowser::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (searchField.GetText().isEmpty())
    {
        CloseDialog (0);
        return;
    }
    searchField.SetText ({}, false);
    Filter (selectedPack, selectedSecond, {});
}

void AudioFileBrowser::textEditorFocusLost (juce::TextEditor&)
{
    // The on-screen keyboard does not exist on this platform.
}

void AudioFileBrowser::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    switch (n.function)
    {
        case DF_BUILD_SEARCH_QUERY:
            // A query that arrives before the items exist can be ignored, because RestoreSelection
            // asks the server for the current one.
            if (n.target == kind && ready)
                Filter (selectedPack, selectedSecond, n.a1.GetString());
            break;
        case DF_REFRESH_BROWSER: Rebuild(); break;
        // A library rename replaces the file's entry: the items made for the old one would
        // preview and add a file that is no longer there.
        case DF_NAME:
            if (n.target == kind)
                Rebuild();
            break;
        // A library deletion takes a row of the library's list, loops or drum samples alike, and
        // is told as the drum sample kind's: either browser may hold an item whose file is gone.
        case DF_REMOVE:
            if (n.target == DT_DRUM_AUDIO_FILE_SOUND)
                Rebuild();
            break;
        case DF_SET_DOWNLOAD_PROGRESS: ShowDownloadProgress (n.a1.GetString(), n.a2.GetInt()); break;
        case DF_HIDE_DOWNLOAD_PROGRESS: HideDownloadProgress(); break;
        default: break;
    }
}
