/*
 * Runs the inside of a main window: it holds the home, song, lesson and store views, a dialog
 * stack and a progress overlay, and decides which of them shows and which gets a key. Server
 * notifications enter through UpdateGui, which hands view changes to SwitchViews and then passes
 * the notification on to the song view and the home screen; posted messages enter through
 * handleMessage. Keys run through keyPressed, HandleKey and HandleShortcut until one stage
 * consumes them. A question does not block: its dialog is kept in a tracked pointer and posted,
 * and DialogFinished later compares the pointers to choose the action.
 */
#include "app/MainWindowContentComponent.h"

#include "online/store/StorePackageList.h"

#include "app/CustomMessage.h"
#include "online/account/EditUserAccountDialog.h"
#include "online/account/UserInfo.h"
#include "online/client/ClientServer.h"
#include "online/client/ClientTargets.h"
#include "online/transfer/SongNameConflict.h"
#include "online/transfer/TransferSongDialog.h"
#include "online/transfer/TransferSongNameConflictDialog.h"
#include "online/transfer/TransferSongReceivedDialog.h"
#include "online/store/StorePackageList.h"
#include "online/store/StoreTabList.h"
#include "online/soundcloud/UploadDialog.h"
#include "app/FPSControl.h"
#include "app/InterfaceScaler.h"
#include "app/MainMenuButton.h"
#include "app/MainWindow.h"
#include "app/OptionsData.h"
#include "app/OptionsDialog.h"
#include "app/SchemeMetrics.h"
#include "app/ServerGridHelpers.h"
#include "app/ServerTextHelpers.h"
#include "app/ShareMenuButton.h"
#include "app/ShellQuit.h"
#include "app/StartupSwitches.h"
#include "app/WindowScheme.h"
#include "app/WorkerThreadPool.h"
#include "engine/gui/RecordingCalibrationWindow.h"
#include "app/DrawingHelpers.h"
#include "home/languages/LanguageManager.h"
#include "home/screen/OpenSongListDialog.h"
#include "home/screen/SongList.h"
#include "home/screen/HomeScreenBanners.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/MidiInputProcessor.h"
#include "server/ServerFacade.h"
#include "views/editors/AudioFileCollection.h"
#include "server/handlers/TransportHandlers.h"
#include "ui/CommonDialog.h"
#include "ui/NameDialogs.h"
#include "ui/ProgressWindow.h"
#include "ui/SaveDialogs.h"
#include "ui/FileDialogs.h"
#include "ui/SmallDialogs.h"
#include "ui/UiScheme.h"
#include "views/editors/AudioFileBrowser.h"
#include "views/editors/PluginBrowserDialog.h"
#include "views/song/TransportView.h"

#include <cstring>

namespace
{
bool Read (int target, int function) { return CallServerDirect (target, function).GetBool(); }
void Send (int target, int function, bool value) { CallServer (target, function, {}, ServerValue::FromBool (value)); }

// Tells a flag sent as a number or a bool from an absent argument or one of another kind;
// UpdateGui asks this before it reads an optional argument as a flag.
bool IsIntOrBool (const ServerValue& v) { return v.GetKind() == ServerValue::kindInt || v.GetKind() == ServerValue::kindBool; }

// The mark that lets HandleKey recognise a plugin or audio file browser on top of the stack: while
// the store is visible too, such a dialog does not get the keys.
constexpr const char* browserProperty = "browser";

/** The banners of every banner set and the store's packages, with those whose picture is in. */
void CountStoreRefreshImages (int& total, int& loaded)
{
    CountCachedBannerImages (total, loaded);
    // Without a package list the counts stay those of the banners.
    if (auto* list = StorePackageList::GetInstance())
    {
        const auto [packages, withImage] = list->CountStorePackageImages();
        total += packages;
        loaded += withImage;
    }
}

void MarkAsBrowser (CommonDialog* dialog) { dialog->getProperties().set (browserProperty, true); }

// The kinds that UpdateGui remembers in lastFocusTarget. A focus notification for another kind
// leaves the remembered one alone, so that ShowSongView returns to one of these.
bool IsFocusKind (int target)
{
    return target == DT_TRACK || target == DT_PATTERN || target == DT_RACK || target == DT_SIGNAL_CHAIN
           || target == DT_STREAM_PROCESSOR;
}

const juce::String unsavedChanges = "\n\nYou will lose any unsaved changes.";

/** The window scheme's colour by number; black while no scheme exists. */
juce::Colour SchemeColour (int index)
{
    if (auto* scheme = WindowScheme::GetInstance())
        return scheme->GetColour (index);
    return juce::Colours::black;
}
}

//==================================================================================================
/** The save prompt of a live-stream recording, which the server asks for under its lock: the
    dialog opens on a later turn of the message loop, so that the blocks run on while it is
    open, and its answer goes back to the server once it closes. */
class MainWindowContentComponent::LiveStreamPrompt : public LiveStreamSavePrompt,
                                                     public ModalDialogListener
{
public:
    // The weak reference is made once, here. Calls from other threads then copy an existing
    // reference instead of having the first one created under them.
    explicit LiveStreamPrompt (MainWindowContentComponent& c) : content (c) { self = this; }

    // Any thread, under the server lock: only the weak reference's count is touched here.
    void OpenLiveStreamSavePrompt (ClosedCallback closed) override
    {
        // The lambda owns the callback, and it is mutable so that it can move it on into Show. If
        // the prompt has been destroyed by the time the message loop gets here, the weak reference
        // is null and nothing opens.
        juce::MessageManager::callAsync ([ref = self, closed = std::move (closed)]() mutable {
            if (auto* prompt = ref.get())
                prompt->Show (std::move (closed));
        });
    }

    void DialogFinished (CommonDialog* finished, int result) override
    {
        // The null test comes first because the safe pointer is itself null while no dialog is
        // open, and a null argument would otherwise match it.
        if (finished == nullptr || finished != dialog.getComponent())
            return;
        // The name has to be read before the pointer is cleared on the next line. A cancelled
        // dialog (result 0 or less) gives the callback an empty path.
        const auto path = result > 0 ? dialog->GetFileName() : juce::String();
        dialog = nullptr;
        // The callback leaves the member before it runs, so whatever it starts finds the prompt
        // idle, with neither a dialog nor an old callback. Its answer false means that the file
        // could not be saved under the path.
        auto closed = std::move (onClosed);
        onClosed = nullptr;
        if (closed != nullptr && ! closed (path))
            content.PostShowDialog (new OkDialog (TRANS ("The recording could not be saved as") + " \"" + path + "\". "
                                                      + TRANS ("It stays in the recordings folder."),
                                                  TRANS ("Warning")));
    }

private:
    void Show (ClosedCallback closed)
    {
        TB_ASSERT_MESSAGE_THREAD;
        // A second stop while the question is open waits for the same answer.
        if (dialog != nullptr)
            return;
        const juce::File folder (GetOptions().GetLibraryFolderPath (LibraryFolder::Mixdowns));
        folder.createDirectory();
        auto* shown = new MixdownSongDialog (TRANS ("Live Stream Recording"), 4, folder, ".wav", TRANS ("Audio file"),
                                             "Live Stream Recording.wav");
        // A recording of the output has no song range to choose.
        shown->GetEntireSongToggle().setVisible (false);
        shown->GetLoopRegionToggle().setVisible (false);
        // Listener, pointer and callback are all set before the dialog is posted, because
        // DialogFinished ignores a dialog that it cannot match with the stored pointer.
        shown->SetDialogListener (this);
        dialog = shown;
        onClosed = std::move (closed);
        content.PostShowDialog (shown);
    }

    // The content owns this prompt through liveStreamPrompt, so the reference stays valid for the
    // prompt's whole life.
    MainWindowContentComponent& content;
    // Becomes null by itself when the dialog is deleted, so a dialog that goes away without a
    // result does not block the next question in Show.
    juce::Component::SafePointer<MixdownSongDialog> dialog;
    ClosedCallback onClosed;
    juce::WeakReference<LiveStreamPrompt> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LiveStreamPrompt)
};

//==================================================================================================
MainWindowContentComponent::MainWindowContentComponent (bool isPrimary)
    : GuiCallback(),
      primary (isPrimary),
      lastFocusTarget (DT_TRACK),
      dialogs (*this, [this] { return pluginEditorOpen; })
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("MainWindowContent");
    // -128 marks a key with no sounding note. KeyboardNote sends nothing for a negative slot, so
    // releasing a key that never sounded is harmless.
    heldKeyNotes.fill (-128);
    // Both key callbacks ask this function whether a key is physically down. It is a replaceable
    // member, so the key logic can run without a real keyboard.
    keyDownQuery = [] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); };

    lessonView = std::make_unique<LessonView>();
    if (GetOptions().lesson_editor_mode.load() && primary)
        lessonEditor = std::make_unique<LessonEditorWindow>();
    // The home screen's panels show the shell's main menu, and its lists open the store.
    HomeScreen::menuButtonMaker = [] { return std::make_unique<MainMenuButton> (MainMenuButton::homeMenu); };
    // This hook and menuButtonMaker belong to the classes, not to one object, and are set before
    // the HomeScreen below is constructed, so that its constructor can already use them. A second
    // window's content assigns equivalent functions again, which changes nothing.
    SongList::storeOpener = [] (const juce::String& page) { ShowStore (page, {}); };
    // A store banner without a web address opens its store page.
    GetBannerClickHooks().showStorePage = [] (const juce::String& page) { ShowStore (page, {}); };
    // The store-refresh dialog counts the pictures and opens the store once it is ready.
    StoreUpdatingDialog::SetStoreHooks ({ CountStoreRefreshImages,
                                          [] (const juce::String& page, const juce::String& tab) { ShowStore (page, tab); } });
    homeScreen = std::make_unique<HomeScreen>();
    homeScreen->SetExitDialogHandler ([this] { ShowExitDialog(); });
    // The song view's transport bar shows the shell's song and share menus.
    TransportView::menuButtonMaker = [] (TransportView::MenuButtonKind kind) -> std::unique_ptr<juce::Component> {
        if (kind == TransportView::songMenuButton)
            return std::make_unique<MainMenuButton> (MainMenuButton::songMenu);
        return std::make_unique<ShareMenuButton>();
    };
    // The options dialog's "Calibrate Recording" opens the latency tester.
    OptionsDialog::SetCalibrationOpener ([] (ModalDialogListener& listener) {
        // The listener is whoever asked for the calibration, so the result goes there and not to
        // this content's DialogFinished. It is attached before the window is shown.
        auto* window = new RecordingCalibrationWindow();
        window->SetDialogListener (&listener);
        ShowDialog (window);
    });
    // Built after TransportView::menuButtonMaker is set, so that a transport bar made by this
    // constructor can already ask for its buttons.
    songView = std::make_unique<SongView>();
    // addChildComponent leaves a view's visibility as it is, unlike addAndMakeVisible. Children
    // added later lie in front, which puts the song view above the home screen and the lesson view
    // at the back; HideProgress raises a visible lesson view again for that reason.
    addChildComponent (*lessonView);
    addChildComponent (*homeScreen);
    addChildComponent (*songView);

    // The hooks connect the dialog stack with the views without the stack knowing them. Several
    // capture this, which holds because the stack is a member of this object; they still run while
    // the destructor pops the last dialogs.
    DialogStack::Hooks hooks;
    hooks.dialogPushed = [] { ShowWatcherProgress (4, 0, {}); };
    hooks.backgroundAnimation = [this] (bool on) {
        if (IsHomeScreenVisible())
            homeScreen->SetBackgroundAnimating (on);
    };
    hooks.restoreFocus = [this] { RestoreFocus (false); };
    hooks.hidePluginEditor = [] { Send (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, true); };
    hooks.hideProgress = [this] { HideProgress(); };
    hooks.closeStore = [this] {
        if (storeView != nullptr && storeView->isVisible())
            storeView->Close (false);
    };
    hooks.closeLesson = [] { CallServer (DT_LESSON, DF_CLOSE); };
    dialogs.SetHooks (std::move (hooks));

    // The component listens to its own keys, so they arrive in the KeyListener overloads, which
    // also get keys that a focused child view did not consume.
    addKeyListener (this);
    addMouseListener (this, true);
    // An opaque component must cover its whole area itself, as nothing is painted behind it; the
    // fillAll in paint keeps that promise.
    setOpaque (true);
    setWantsKeyboardFocus (true);

    if (primary)
    {
        // Kept so that the destructor can make the earlier content the registered one again.
        previousContent = GetMainWindowContent();
        SetMainWindowContent (this);
        liveStreamPrompt = std::make_unique<LiveStreamPrompt> (*this);
        SetLiveStreamSavePrompt (liveStreamPrompt.get());
        // A MIDI input that does not open is told in the program's own dialog, while a main
        // window shows it.
        MidiInputProcessor::SetFailureReporter ([] (const juce::String& title, const juce::String& text) {
            // The report may come from another thread, so the strings are copied into the lambda
            // and the dialog is built on the message thread. The check for a primary window is
            // made there as well, at the time of showing and not at the time of the failure.
            juce::MessageManager::callAsync ([title, text] {
                if (MainWindow::GetPrimary() == nullptr)
                    return;
                auto* dialog = new OkDialog (text, title);
                // Wider and flatter than the default, to suit a long line of text: a dialog of 400
                // by 200 becomes 600 by 150.
                dialog->setSize (juce::roundToInt (dialog->getWidth() * 1.5), juce::roundToInt (dialog->getHeight() * 0.75));
                ShowDialog (dialog);
            });
        });
    }
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // Registered last, because UpdateGui uses the song, home and lesson views without a null check
    // and a notification must not arrive before they exist.
    RegisterGuiCallback (this);
}

// Takes things down from the outside in: first the callbacks that could still call in, then the
// timers and the dialogs, and the views at the end. The dialogs go before the views because
// popping one can run hooks that reach the home screen, the store or the focus.
MainWindowContentComponent::~MainWindowContentComponent()
{
    if (liveStreamPrompt != nullptr)
    {
        // The server asks the prompt under its lock, from whichever thread called it.
        const ScopedServerLock sl;
        SetLiveStreamSavePrompt (nullptr);
        MidiInputProcessor::SetFailureReporter ({});
    }
    UnregisterGuiCallback (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeKeyListener (this);
    // Restored only while this content is still the registered one; a content that registered
    // itself later keeps its place.
    if (primary && GetMainWindowContent() == this)
        SetMainWindowContent (previousContent);
    stopTimer (progressTimer);
    stopTimer (progressRefreshTimer);
    progress.reset();
    // Ends because each pop is expected to shorten the stack by one.
    while (dialogs.GetSize() > 0)
        dialogs.PopDialog();
    lessonEditor.reset();
    lessonView.reset();
    songView.reset();
    storeView.reset();
    homeScreen.reset();
    frameRate.reset();
}

//==================================================================================================
// Views.

bool MainWindowContentComponent::IsHomeScreenVisible() const
{
    return homeScreen != nullptr && homeScreen->isVisible();
}

void MainWindowContentComponent::ShowHomeScreen()
{
    // Posted and not called directly, so the dialogs close on a later turn of the message loop,
    // after the home screen has been switched to. A dialog may itself be what led here.
    if (GetOptions().kiosk_mode)
        PostCustomMessage (this, MessageId::CloseAllDialogs, 0, {});
    homeScreen->ShowStartPanel();
    songView->setVisible (false);
    lessonView->setVisible (false);
}

// Gives the focus back to the kind that had it last, for instance DT_RACK after working in a rack;
// before any such notification it is DT_TRACK, from the constructor.
void MainWindowContentComponent::ShowSongView()
{
    homeScreen->setVisible (false);
    songView->setVisible (true);
    CallServer (lastFocusTarget, DF_FOCUS);
}

// Supplies the store with what it needs from the rest of the program as plain functions. None of
// them captures this content, so their validity does not depend on its lifetime, and each looks up
// its banner, dialog or option when called.
TinderBoltStore::Environment MainWindowContentComponent::MakeStoreEnvironment()
{
    TinderBoltStore::Environment e;
    e.currentBanner = [] {
        return StoreHomePage::Banner { 0, GetCurrentBannerImage(), GetCurrentBannerTargetUrl(), GetCurrentBannerStorePage() };
    };
    e.bannerRotation = [] (bool active, juce::MessageListener* receiver) {
        // The receiver is set before the banners are switched on or off. A missing store set skips
        // the first step but not the second.
        if (auto set = GetBannerSet (BannerSet::store))
            set->SetTarget (receiver);
        SetHomeBannersActive (active);
    };
    e.makeAccountDialog = [] { return new EditUserAccountDialog(); };
    e.closeAccountDialog = [] {
        if (auto* dialog = EditUserAccountDialog::GetOpenDialog())
            dialog->CloseDialog (0);
    };
    // There is no touch keyboard on this desktop.
    e.closeTouchKeyboard = [] {};
    e.downloadContentMethod = [] { return GetOptions().download_content_method.load(); };
    // The credit and content download dialogs join with the cart and My Stuff.
    return e;
}

// Has three results. With show and a connection the store comes to the front; with show but no
// connection the offline message appears, whether or not a store view was made earlier; without
// show an existing view is hidden and what lay under it becomes active again. The view is built on
// first use online and then kept.
void MainWindowContentComponent::ShowStoreView (bool show, const juce::String& tab, const juce::String& product)
{
    const bool online = IsClientServerOnline();
    if (online && storeView == nullptr)
    {
        Send (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, true);
        storeView = std::make_unique<TinderBoltStore> (tab, product, MakeStoreEnvironment());
        addAndMakeVisible (*storeView);
    }
    // Still null here means offline with no view from an earlier visit, so a request to hide has
    // nothing to do.
    if (storeView == nullptr)
    {
        if (show)
        {
            auto* dialog = new OkDialog ("Store is offline", {});
            dialog->SetMessageFontHeight (GetSchemeFont (4).getHeight());
            PostShowDialog (dialog);
        }
        return;
    }

    storeView->setBounds (getLocalBounds());
    if (show && online)
    {
        Send (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, true);
        if (IsHomeScreenVisible())
            homeScreen->SetBackgroundAnimating (false);
        // Playback is stopped so that the song does not go on behind the store. Closing the store
        // does not start it again.
        if (Read (DT_SONG, DF_PLAY))
            Send (DT_SONG, DF_STOP, true);
        storeView->ShowTab (tab, product);
        storeView->setVisible (true);
        storeView->toFront (true);
        // The visit is recorded and the credits refreshed; a signed-in user not yet verified is
        // asked to verify the e-mail again.
        if (auto* client = ClientServer::GetInstance())
        {
            client->QueueRequest (8);
            client->QueueRequest (20, "1");
            if (GetOptions().uid.load() > 0 && ! GetOptions().u_ver.load())
                client->QueueRequest (9, UserInfo::GetInstance().GetEmail(), "1", "1");
        }
    }
    else if (show)
    {
        auto* dialog = new OkDialog ("Store is offline", {});
        dialog->SetMessageFontHeight (GetSchemeFont (4).getHeight());
        PostShowDialog (dialog);
    }
    else
    {
        storeView->setVisible (false);
        // With no dialog left the home screen's animation resumes, which was paused while the
        // store covered it. Otherwise the top dialog, which the store had covered, is raised and
        // the animation stays off.
        if (dialogs.GetSize() == 0)
        {
            if (IsHomeScreenVisible())
                homeScreen->SetBackgroundAnimating (true);
        }
        else if (auto* top = dialogs.GetTop())
        {
            top->toFront (true);
        }
    }
}

// Shows the view that belongs to a notification and moves the server's focus with it. UpdateGui
// calls this before the song view and the home screen see the same notification, so they handle it
// with the new view already in place.
void MainWindowContentComponent::SwitchViews (const ServerNotification& n)
{
    // Without a native window behind it the content is not on the screen, and the switch is
    // dropped, not kept for later.
    if (getPeer() == nullptr)
        return;
    switch (n.function)
    {
        case DF_SHOW_SONG:
        case DF_SHOW_PATTERN_EDITOR:
        case DF_SHOW_TRACKS:
            ShowSongView();
            break;
        case DF_SHOW_SET_LIST:
            songView->setVisible (false);
            CallServer (DT_SONG, DF_FOCUS);
            break;
        case DF_SHOW_SIGNAL_CHAINS_INLINE:
            CallServer (lastFocusTarget, DF_FOCUS);
            songView->setVisible (true);
            break;
        case DF_SHOW_LIVE_CONTROLS:
            songView->setVisible (false);
            CallServer (DT_LIVE_CONTROL, DF_FOCUS);
            break;
        case DF_SHOW_HOME_SCREEN:
            ShowHomeScreen();
            break;
        case DF_SHOW_LESSON_SCREEN:
            // The order matters: ShowHomeScreen goes to the start panel, so the lessons panel has
            // to be chosen after it.
            ShowHomeScreen();
            homeScreen->ShowPanel (HomeScreen::lessonsPanel);
            break;
        case DF_SHOW_STORE:
            // The arguments are show or hide, the tab and the product, in the order in which
            // ShowStore sends them.
            ShowStoreView (n.a1.GetBool(), n.a2.GetString(), n.a3.GetString());
            break;
        default:
            break;
    }
}

//==================================================================================================
// Dialogs.

void MainWindowContentComponent::ShowExitDialog()
{
    auto* dialog = new ExitDialog();
    // The tracked pointer is how DialogFinished knows which question was answered. It must be set,
    // and the listener attached, before the dialog is posted.
    exitDialog = dialog;
    dialog->SetDialogListener (this);
    PostShowDialog (dialog);
}

// Remembers what an OK will remove: DialogFinished sends DF_REMOVE with the index to the data
// type. There is one such memory, so a second call replaces the first. A data type of 0 makes the
// OK remove nothing.
void MainWindowContentComponent::ShowRemoveConfirmation (CommonDialog* dialog, int dataType, int index)
{
    if (dialog == nullptr)
        return;
    removeConfirmation = dialog;
    removeDataType = dataType;
    removeIndex = index;
    dialog->SetDialogListener (this);
    PostShowDialog (dialog);
}

// A visible store gets the focus first. The top dialog is raised only on request: the stack's own
// hook passes false, while HideProgress passes true because the overlay lay in front of the
// dialogs.
void MainWindowContentComponent::RestoreFocus (bool toTopDialog)
{
    // The user-account dialog comes with the online services.
    if (storeView != nullptr && storeView->isVisible())
        storeView->grabKeyboardFocus();
    else if (toTopDialog)
        if (auto* top = dialogs.GetTop())
            top->toFront (true);
}

// Only dialogs with a native window of their own are hidden, as the others vanish with this
// content's window. They stay on the stack, so they are not closed and give no result.
void MainWindowContentComponent::HideDesktopDialogs()
{
    for (int i = 0; i < dialogs.GetSize(); ++i)
        if (auto* view = dialogs.Get (i); view != nullptr && view->isOnDesktop())
            view->setVisible (false);
}

//==================================================================================================
// The progress overlay.

void MainWindowContentComponent::ShowProgress (const juce::String& text, bool flag)
{
    // The overlay is created at once but appears only when the delay timer fires, so short work
    // does not flash it. HandleKey and keyStateChanged test the pointer and not the visibility, so
    // keys are already held back during the delay. Further calls just change the text of the
    // existing overlay.
    if (progress == nullptr)
    {
        progress = std::make_unique<ProgressWindow>();
        addChildComponent (*progress);
        progress->setBounds (getLocalBounds());
        progress->SetDialogHidden (false);
        if (! isTimerRunning (progressTimer))
            startTimer (progressTimer, progressDelayMs);
    }
    progress->SetText (text);
    // The flag can add the cancel button but not take it away: a later call with false leaves it
    // shown.
    if (flag)
        progress->ShowCancelButton (true);
}

void MainWindowContentComponent::SetProgressText (const juce::String& text)
{
    if (progress == nullptr)
        return;
    progress->SetText (text);
    // Raised without taking the keyboard focus, as the false argument asks; a text arriving
    // several times a second would otherwise keep pulling the focus.
    progress->toFront (false);
}

void MainWindowContentComponent::SetProgressValue (double value)
{
    if (progress == nullptr)
        return;
    progress->SetProgress (value);
    progress->toFront (false);
}

// The worker pool goes first, with text and value; the disk loader is asked only when the worker
// is idle and gives text alone. A pool that does not exist counts as idle. With both idle the
// overlay is removed, so it outlives its first timer tick only while one of these pools is busy.
void MainWindowContentComponent::RefreshProgress()
{
    auto* worker = GetWorkerThreadPool();
    auto* disk = GetDiskLoaderPool();
    if (worker != nullptr && worker->IsBusy())
    {
        SetProgressText (GetWorkerProgressText());
        SetProgressValue (GetWorkerProgress());
    }
    else if (disk != nullptr && disk->IsBusy())
    {
        SetProgressText (disk->GetProgressText());
    }
    else
    {
        HideProgress();
    }
}

// Can be called without an overlay, as resetting and stopping then do nothing, though the focus is
// still restored. The answer tells whether dialogs remain on the stack.
bool MainWindowContentComponent::HideProgress()
{
    progress.reset();
    stopTimer (progressTimer);
    stopTimer (progressRefreshTimer);
    RestoreFocus (true);
    // Cleared first, so the plugin editor is treated once per refresh. An editor that the server
    // reports as shown is hidden and shown anew.
    if (storeRefreshShown)
    {
        storeRefreshShown = false;
        if (Read (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR))
        {
            Send (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, true);
            Send (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR, true);
        }
    }
    if (lessonView->isVisible())
        lessonView->toFront (false);
    return dialogs.GetSize() > 0;
}

// The first timer acts as a single shot that shows the overlay, and the second polls the pools
// until HideProgress stops it.
void MainWindowContentComponent::timerCallback (int timerId)
{
    if (timerId == progressTimer)
    {
        if (progress != nullptr)
        {
            progress->setVisible (true);
            progress->toFront (false);
        }
        stopTimer (progressTimer);
        RefreshProgress();
        // RefreshProgress may just have removed the overlay and stopped both timers. Without this
        // second test the refresh timer would be started again with nothing to refresh.
        if (progress != nullptr)
            startTimer (progressRefreshTimer, progressRefreshMs);
    }
    else if (timerId == progressRefreshTimer)
    {
        RefreshProgress();
    }
}

//==================================================================================================
// Highlights.

void MainWindowContentComponent::ShowContentHighlight (juce::Rectangle<int> screenArea)
{
    // A null source component means screen coordinates. With the content's corner at (100, 50), an
    // area at (120, 80) is stored as (20, 30) with its size unchanged, and so moves along with the
    // window.
    contentHighlight = getLocalArea (nullptr, screenArea);
    highlightShown = true;
    repaint();
}

void MainWindowContentComponent::HideContentHighlight()
{
    if (! highlightShown)
        return;
    highlightShown = false;
    repaint();
}

void MainWindowContentComponent::ShowLessonHighlight (juce::Rectangle<int> screenArea, juce::Point<int> screenPoint)
{
    lessonView->ShowHighlight (getLocalArea (nullptr, screenArea), getLocalPoint (nullptr, screenPoint));
    repaint();
}

//==================================================================================================
// Layout and painting.

void MainWindowContentComponent::SetShowFrameRate (bool show)
{
    showFrameRate = show;
    if (show && frameRate == nullptr)
    {
        frameRate = std::make_unique<FPSControl>();
        addAndMakeVisible (*frameRate);
        // Gives the new display its bounds, which resized works out from the interface scale and
        // the scheme's margin.
        resized();
    }
    else if (! show)
    {
        frameRate.reset();
    }
}

void MainWindowContentComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // An empty size is skipped whole, so neither the views nor the window rectangle in the options
    // take it over.
    if (w == 0 || h == 0)
        return;
    homeScreen->setBounds (0, 0, w, h);
    songView->setBounds (0, 0, w, h);
    if (storeView != nullptr)
        storeView->setBounds (0, 0, w, h);

    // Asks the primary window even when this content belongs to the second one, so the rectangle
    // in the options stays the primary window's.
    if (auto* window = MainWindow::GetPrimary())
        window->StoreBoundsInOptions();

    if (frameRate != nullptr)
    {
        const double scale = GetOptions().ui_scale;
        const int fw = (int) (240.0 * scale), fh = (int) (20.0 * scale);
        int margin = 0;
        if (auto* scheme = WindowScheme::GetInstance())
            margin = scheme->GetMetrics().bottomMargin;
        // Centred at the bottom, above the margin. With a scale of 1.5 in a content of 1000 by 800
        // and a margin of 10, the display is 360 by 30 and its corner lies at x = 500 - 180 = 320
        // and y = 800 - 10 - 30 = 760.
        frameRate->setBounds (w / 2 - fw / 2, h - margin - fh, fw, fh);
    }
    // Dialogs on the desktop have their own window and keep their own size.
    for (int i = 0; i < dialogs.GetSize(); ++i)
        if (auto* view = dialogs.Get (i); view != nullptr && ! view->isOnDesktop())
            view->setBounds (getLocalBounds());
    if (progress != nullptr)
        progress->setBounds (getLocalBounds());
    // A component can take the focus only while it is showing, so the call is left out before
    // that.
    if (isShowing())
        grabKeyboardFocus();
}

void MainWindowContentComponent::moved()
{
    // The position is the one within the parent component, not the one on the screen.
    CallServer (DT_GLOBAL, DF_POSITION_XY, ServerValue::FromInt (getX()), ServerValue::FromInt (getY()));
}

void MainWindowContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (SchemeColour (34));
}

void MainWindowContentComponent::paintOverChildren (juce::Graphics& g)
{
    if (highlightShown)
    {
        g.setColour (SchemeColour (40));
        g.drawRect (contentHighlight, 3);
    }
    // Read from the server at each paint instead of being kept here; UpdateGui repaints on
    // DF_LEARN_UI, which makes the tint come and go.
    if (Read (DT_CONTROLLER_ACTION, DF_LEARN_UI))
    {
        g.setColour (SchemeColour (41).withAlpha (0.3f));
        g.fillRect (getLocalBounds());
    }
}

// Acts only while a plugin editor window is open. A null component means that nothing in the
// program has the focus: the dialogs are then hidden, and shown and raised again once a component
// gets it. They are raised in index order, so the last one ends up in front, and the progress
// overlay follows without taking the focus.
void MainWindowContentComponent::globalFocusChanged (juce::Component* focused)
{
    if (MainWindow::GetPrimary() == nullptr || ! MainWindow::IsPluginEditorWindowOpen())
        return;
    for (int i = 0; i < dialogs.GetSize(); ++i)
        if (auto* view = dialogs.Get (i))
        {
            view->setVisible (focused != nullptr);
            if (focused != nullptr)
                view->toFront (true);
        }
    if (progress != nullptr)
        progress->toFront (false);
}

//==================================================================================================
// Keys.

bool MainWindowContentComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (heldKeys.count (key.getKeyCode()) > 0)
        return false;   // an auto-repeat of a held key
    return HandleKey (key, keyDownQuery (key.getKeyCode()));
}

// The toolkit reports that some key changed but not which, so a release is found by asking for the
// state of each held key. The note-offs come from here, without a look at the modifiers, so a note
// also ends when ctrl or shift was pressed in the meantime.
bool MainWindowContentComponent::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (progress != nullptr)
        return true;
    if (isKeyDown)
        return false;
    for (auto it = heldKeys.rbegin(); it != heldKeys.rend();)
    {
        const int code = *it;
        if (! keyDownQuery (code))
        {
            // Erases the key that the reverse iterator points at and goes on with the next smaller
            // one. In {65, 68, 83} the loop starts at 83; the base of the following position is
            // the forward iterator to 83, erase returns the end, and the new reverse iterator made
            // from it points at 68.
            it = std::set<int>::reverse_iterator (heldKeys.erase (std::next (it).base()));
            KeyboardNote (code, false);
        }
        else
        {
            ++it;
        }
    }
    return false;
}

// Takes back one layer per press, from the front to the back: store, plugin editor, pattern
// editor, mixer, then a step back on the home screen, and the exit question when nothing else is
// left. While a lesson is visible Escape does nothing.
void MainWindowContentComponent::HandleEscape()
{
    const bool pluginEditor = Read (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR);
    const bool patternEditor = Read (DT_PATTERN, DF_SHOW_PATTERN_EDITOR);
    const bool mixer = Read (DT_SONG, DF_SHOW_MIXER_VIEW);
    if (lessonView->isVisible())
        return;
    if (storeView != nullptr && storeView->isVisible())
        storeView->Close (true);
    else if (pluginEditor)
        Send (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, true);
    else if (patternEditor)
        Send (DT_SONG, DF_SHOW_TRACKS, true);
    else if (mixer)
        Send (DT_SONG, DF_SHOW_MIXER_VIEW, false);
    else if (IsHomeScreenVisible())
        homeScreen->GoBack();
    else
        ShowExitDialog();
}

// Returns true when the key is consumed. The stages follow what lies in front: the progress
// overlay swallows all keys, then the top dialog gets them, then Escape is handled, and the home
// screen and the store stop the rest. What passes these is meant for the song: notes, function
// keys, deleting and the shortcuts.
bool MainWindowContentComponent::HandleKey (const juce::KeyPress& key, bool isDown)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (progress != nullptr)
        return true;

    const bool storeShown = storeView != nullptr && storeView->isVisible();
    if (auto* top = dialogs.GetTop())
    {
        const bool browser = (bool) top->GetDialog().getProperties().getWithDefault (browserProperty, false);
        if (! (browser && storeShown))
        {
            // The dialog's own answer is ignored: even a key it does not use must not reach the
            // song behind it.
            top->keyPressed (key);
            return true;
        }
    }

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        HandleEscape();
        return true;
    }
    if (IsHomeScreenVisible() || storeShown)
        return true;

    // Keeps heldKeys in step with the keyboard. A press of a held key is an auto-repeat and ends
    // here unconsumed; a new press is added, a release of a held key is removed, and a release of
    // an unknown key changes nothing. Keys consumed further up never get into the set.
    const bool held = heldKeys.count (code) > 0;
    if (held && isDown)
        return false;
    if (! held && isDown)
        heldKeys.insert (code);
    else if (held && ! isDown)
        heldKeys.erase (code);

    const auto mods = key.getModifiers();
    // Letters are notes only without modifiers. That is how ctrl + S still reaches the save
    // shortcut, although S alone plays a note.
    if (! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && KeyboardNote (code, isDown))
        return true;

    if (code == juce::KeyPress::F1Key)
    {
        ToggleClipView();
        return true;
    }
    if (code == juce::KeyPress::F8Key)
    {
        if (auto* window = MainWindow::GetPrimary())
            PostCustomMessage (window, MessageId::WindowAction, 0, {});
        return true;
    }
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        DeleteFocusedSelection();
        return true;
    }
    // The shortcuts act on the press, so a release stops here.
    if (! isDown)
        return false;
    return HandleShortcut (key);
}

// Compares the toolkit's text for the whole key press, so the modifiers are part of the match:
// with shift added, ctrl + S reads "ctrl + shift + S" and is no shortcut here. Returns false for a
// key that has no meaning or no target to act on.
bool MainWindowContentComponent::HandleShortcut (const juce::KeyPress& key)
{
    const auto text = key.getTextDescription();
    const auto focusTarget = [] { return CallServer (DT_GLOBAL, DF_GET_FOCUS_TARGET).GetInt(); };

    if (text == "shift + spacebar" || text == "spacebar")
    {
        // While the song plays, the space bar stops it and with shift pauses it; while it does
        // not, both start it.
        if (Read (DT_SONG, DF_PLAY))
            Send (DT_SONG, text == "spacebar" ? DF_STOP : DF_PAUSE, true);
        else
            Send (DT_SONG, DF_PLAY, true);
        return true;
    }
    if (text == "ctrl + S")
    {
        // In a read-only song the key is consumed without saving.
        if (! Read (DT_SONG, DF_READ_ONLY))
            SaveSongCommand();
        return true;
    }
    if (text == "ctrl + N" || text == "ctrl + H")
    {
        const bool newSong = text == "ctrl + N";
        auto* dialog = new OkCancelDialog ((newSong ? "Are you sure you want to create a new Song?"
                                                    : "Are you sure you want to return to the home screen?")
                                               + unsavedChanges,
                                           {});
        (newSong ? newSongConfirmation : homeConfirmation) = dialog;
        // Both confirmations come back to DialogFinished, which tells them apart by the pointer
        // set above.
        dialog->SetDialogListener (this);
        PostShowDialog (dialog);
        return true;
    }
    if (text == "ctrl + Z" || text == "ctrl + Y")
    {
        Send (DT_GLOBAL, text == "ctrl + Z" ? DF_UNDO : DF_REDO, true);
        return true;
    }
    if (text == "ctrl + R")
    {
        // The focus target, as for the other editing keys: the server answers (DT_GLOBAL, DF_FOCUS)
        // with nothing, so a rename asked of it would never open.
        const int target = focusTarget();
        // A negative answer means that nothing is selected. Then, as without a focus target, the
        // key is left unconsumed and no dialog opens.
        if (target == 0 || CallServer (target, DF_SELECT).GetInt() < 0)
            return false;
        PostShowDialog (new RenameDialog (CallServerDirect (target, DF_NAME).GetString(), TRANS ("Rename"), target, DF_NAME, -1));
        return true;
    }
    if (text == "ctrl + C" || text == "ctrl + X" || text == "ctrl + V")
    {
        const int target = focusTarget();
        if (target == 0)
            return false;
        // Only paste is checked beforehand, since it depends on the clipboard's content fitting
        // the target.
        if (text == "ctrl + V" && ! Read (target, DF_CAN_PASTE))
            return false;
        CallServer (target, text == "ctrl + C" ? DF_COPY : text == "ctrl + X" ? DF_CUT : DF_PASTE);
        return true;
    }
    // The plus sign often shares a key with the equals sign, so that key zooms in with and without
    // shift.
    if (text == "-" || text == "+" || text == "shift + =" || text == "=")
    {
        const int function = text == "-" ? DF_ZOOM_OUT : DF_ZOOM_IN;
        Send (Read (DT_PATTERN, DF_SHOW_PATTERN_EDITOR) ? DT_PATTERN : DT_SONG, function, true);
        return true;
    }
    if (text == "cursor up" || text == "cursor left" || text == "cursor down" || text == "cursor right")
    {
        const bool previous = text == "cursor up" || text == "cursor left";
        // The step is asked of the focused kind's parent, which holds the items to move among.
        CallServer (GetParentKind (focusTarget()), previous ? DF_PREVIOUS_ITEM : DF_NEXT_ITEM);
        return true;
    }
    if (text == "ctrl + O")
    {
        PostShowDialog (new OpenSongListDialog (TRANS ("Open Song"), false));
        return true;
    }
    return false;
}

// Plays notes from the letter keys. Returns true when the letter belongs to the note keys, even if
// the note lies outside the MIDI range and nothing is sent; Z and X shift the octave on a press
// and return false.
bool MainWindowContentComponent::KeyboardNote (int code, bool isDown)
{
    // Laid out like one octave of a piano, with the position as the number of semitones: A is 0, W
    // is 1, S is 2, and K at the end is 12, an octave above A. Changing the order changes the
    // notes.
    static constexpr char keys[] = "AWSEDFTGYHUJK";
    const int upper = (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);
    if (upper == 'Z' || upper == 'X')
    {
        // Moves by 12 within -36 and 80: an X at 72 gives 80 and not 84, and a Z at -36 stays
        // there.
        if (isDown)
            octaveShift = upper == 'Z' ? juce::jmax (-36, octaveShift - 12) : juce::jmin (80, octaveShift + 12);
        return false;
    }
    // The bounds are needed for strchr: a code of 0 would match the string's terminator and give
    // an offset past the last key, and codes of special keys above 127 could be cut down to a
    // letter when converted to a character.
    const auto* found = upper > 0 && upper < 128 ? std::strchr (keys, upper) : nullptr;
    if (found == nullptr)
        return false;
    const int offset = (int) (found - keys);
    const int i = keyboardBaseNote + offset;
    // Tested without the octave shift, so press and release of a key take the same way out even if
    // the shift changes between them.
    if (i < 0)
        return false;

    int note = -128;
    juce::String text;
    if (isDown)
    {
        note = i + octaveShift;
        // A note outside the MIDI range is not sent, and its slot stays empty so that no
        // note-off follows.
        if (note > 127)
            note = -128;
        // Remembers the note that was really started. If X is pressed while the key is held, the
        // release still ends this note and not one an octave higher. A base of 60 with a shift of
        // 80 gives 140, which is stored as -128; a negative sum is stored as it is, and neither is
        // sent.
        heldKeyNotes[(size_t) offset] = note;
        if (note >= 0)
            text = "144 " + juce::String (note) + " 127";
    }
    else
    {
        note = heldKeyNotes[(size_t) offset];
        heldKeyNotes[(size_t) offset] = -128;
        // A note-on (144) with velocity 0 counts as a note-off in MIDI. The slot was emptied
        // first, so a second release sends nothing.
        if (note >= 0)
            text = "144 " + juce::String (note) + " 0";
    }
    if (text.isNotEmpty())
        CallServer (DT_GLOBAL, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiText (text));
    return true;
}

//==================================================================================================
// Notifications, messages and dialog results.

void MainWindowContentComponent::UpdateGui (const ServerNotification& n)
{
    if (n.target == DT_LESSON && n.function == DF_CLOSE)
    {
        lessonView->setVisible (false);
        if (Read (DT_GLOBAL, DF_NEW_USER_MODE))
        {
            auto* dialog = new ClaimRewardDialog();
            rewardClaimDialog = dialog;
            dialog->SetDialogListener (this);
            PostShowDialog (dialog);
        }
    }
    if (n.target == DT_LESSON_STEP && n.function == DF_CLOSE)
        lessonView->HideHighlight();
    // Remembered only while the song view is visible, so focus changes made for other views do not
    // alter where ShowSongView returns to.
    if (songView->isVisible() && n.function == DF_FOCUS && IsFocusKind (n.target))
        lastFocusTarget = n.target;

    switch (n.function)
    {
        case DF_UNDO:
        case DF_LEARN_UI:
            repaint();
            break;
        case DF_SHOW_PATTERN_EDITOR:
        case DF_SHOW_SET_LIST:
        case DF_SHOW_SIGNAL_CHAINS_INLINE:
        case DF_SHOW_TRACKS:
        case DF_SHOW_LIVE_CONTROLS:
        case DF_SHOW_SONG:
        case DF_SHOW_HOME_SCREEN:
        case DF_SHOW_LESSON_SCREEN:
        case DF_SHOW_STORE:
            // An open menu belongs to the view that is about to change, so it is closed before the
            // switch.
            juce::PopupMenu::dismissAllActiveMenus();
            SwitchViews (n);
            break;
        case DF_SAVE:
            // Finishes what a transfer began when it had to wait for a save. The dialog opens only
            // if the song now really has been saved, but the flag is cleared either way, so a
            // later ordinary save does not start a transfer.
            if (auto* window = MainWindow::GetPrimary(); window != nullptr && window->IsTransferAfterSave())
            {
                if (Read (DT_SONG, DF_HAS_BEEN_SAVED))
                    PostShowDialog (new TransferSongDialog());
                window->SetTransferAfterSave (false);
            }
            break;
        case DF_ASIO_BUFFER_TOO_BIG:
            QuitAfterBufferTooBig();
            break;
        case DF_SHOW_OPTIONS_DIALOG:
            // Posted first so that the error message, posted after it, lands on top of the
            // options.
            PostShowDialog (new OptionsDialog (1));
            PostShowDialog (new OkDialog ("Choose an audio device!", "Error"));
            break;
        case DF_LEARN_HARDWARE:
            if (IsIntOrBool (n.a1) && n.a1.GetBool())
                PostShowDialog (new LearnHardwareControllerDialog());
            break;
        case DF_SHOW_PLUGIN_BROWSER:
        case DF_SHOW_AUDIO_FILE_BROWSER:
        case DF_SHOW_DRUM_SOUND_BROWSER:
            if (n.a1.GetBool() && (n.function != DF_SHOW_DRUM_SOUND_BROWSER || IsIntOrBool (n.a2)))
            {
                // A plugin browser opens only for a processor slot; with another target the
                // request is dropped here. The break leaves just the switch, so the views below
                // still get the notification.
                const bool slot = n.target == DT_STREAM_PROCESSOR || n.target == DT_DRUM_SOUND_STREAM_PROCESSOR;
                if (n.function == DF_SHOW_PLUGIN_BROWSER && ! slot)
                    break;
                // The casts give the branches of the conditional the common type CommonDialog*, as
                // unrelated pointer types could not be combined there.
                CommonDialog* dialog = n.function == DF_SHOW_PLUGIN_BROWSER
                                   ? static_cast<CommonDialog*> (new PluginBrowserDialog (n.a2.GetInt(), n.target,
                                                                                          IsIntOrBool (n.a3) && n.a3.GetBool()))
                                   : n.function == DF_SHOW_AUDIO_FILE_BROWSER
                                   ? static_cast<CommonDialog*> (new AudioFileBrowser ("Loop Browser", DT_AUDIO_FILE_SOUND, false))
                                   : new AudioFileBrowser ("Drum Sound Browser", DT_DRUM_AUDIO_FILE_SOUND, n.a2.GetBool());
                MarkAsBrowser (dialog);
                PostShowDialog (dialog);
            }
            break;
        default:
            break;
    }
    songView->UpdateGui (n);
    homeScreen->HandleServerNotification (n);
}

// The end of the program is in two steps: this shows the message, and DialogFinished quits once it
// is closed, whatever the answer.
void MainWindowContentComponent::QuitAfterBufferTooBig()
{
    // The song and the options are saved before the program goes, as a suspend would save them.
    if (Read (DT_SONG, DF_PLAY))
        Send (DT_SONG, DF_STOP, true);
    CallServer (DT_AUTOSAVE_SONG, DF_SAVE);
    SaveOptions();
    auto* dialog = new OkDialog ("Your Soundcard buffer is too large. Attempt to reduce BUFFER SIZE or the LATENCY "
                                 "settings in your SOUNDCARD CONTROL PANEL.",
                                 "Error");
    bufferTooBigDialog = dialog;
    dialog->SetDialogListener (this);
    PostShowDialog (dialog);
}

void MainWindowContentComponent::handleMessage (const juce::Message& message)
{
    const auto* m = dynamic_cast<const CustomMessage*> (&message);
    if (m == nullptr)
        return;
    switch (m->id)
    {
        // The object is cast unchecked, so a sender of ShowDialog must put a CommonDialog pointer
        // there and nothing else.
        case MessageId::ShowDialog: PushDialog (static_cast<CommonDialog*> (m->object)); break;
        case MessageId::CloseTopDialog: PopDialog(); break;
        case MessageId::OpenStorePage: ShowStore (m->text, {}); break;
        case MessageId::UpdateFinished: QuitApplication(); break;
        case MessageId::UpdateWindowClosed:
        case MessageId::ContentUpdaterClosed:
            // A value of 1 ends the program; with another value the main window is shown and goes
            // to the home screen.
            if (m->value == 1)
            {
                QuitApplication();
            }
            else
            {
                if (auto* window = MainWindow::GetPrimary())
                    window->setVisible (true);
                NotifyGui (DT_GLOBAL, DF_SHOW_HOME_SCREEN);
            }
            break;
        case MessageId::HideDownloadProgress: NotifyGui (DT_GLOBAL, DF_HIDE_DOWNLOAD_PROGRESS); break;
        // The store's downloads.
        case MessageId::PackageDownloading:
        case MessageId::PackageInstalling:
            // For these messages the value is the package's id and the text is the percentage.
            ShowPackageProgress (m->id == MessageId::PackageInstalling, m->value, m->text);
            break;
        case MessageId::PackageDownloaded:
            if (auto* list = StorePackageList::GetInstance())
                if (auto* package = list->FindPackage (m->value); package != nullptr && package->rescanPlugins)
                    StartPluginScan();
            NotifyGui (DT_GLOBAL, DF_REFRESH_BROWSER);
            NotifyGui (DT_GLOBAL, DF_HIDE_DOWNLOAD_PROGRESS);
            break;
        case MessageId::ShowProgress:
        case MessageId::ShowProgressAlternate: ShowProgress (m->text, m->value > 0); break;
        case MessageId::SetProgressText: SetProgressText (m->text); break;
        case MessageId::RemoveProgress: HideProgress(); break;
        case MessageId::CloseAllDialogs: CloseAllDialogs(); break;
        case MessageId::StoreEntriesChanged: homeScreen->RefreshNewUserPanel(); break;
        // A song from another device: whatever dialog shows gives way to the question about it.
        case MessageId::TransferNameConflict:
        {
            // Takes ownership at once, so the conflict is freed on each way out, including a
            // dialog that is never made. The dialog then takes it over.
            std::unique_ptr<SongNameConflict> conflict (static_cast<SongNameConflict*> (m->object));
            if (conflict == nullptr)
                break;
            // Closing comes before pushing, or the new question would be closed along with the
            // others.
            CloseAllDialogs();
            Send (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, true);
            PushDialog (new TransferSongNameConflictDialog (std::move (conflict)));
            break;
        }
        case MessageId::TransferReceived:
            CloseAllDialogs();
            Send (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, true);
            PushDialog (new TransferSongReceivedDialog (m->text));
            break;
        case MessageId::SessionUp:
            // A start with -LaunchStore opens the store once the session brought its lists.
            if (IsLaunchStorePending())
            {
                const auto page = GetLaunchStorePage();
                // Cleared before the store opens, while the page is kept, so the next session that
                // comes up does not open the store again.
                SetLaunchStore (false, page);
                ShowStore (page, {});
            }
            // The account form is offered once a run while profile rewards are unclaimed.
            if (UserInfo::GetInstance().HasUnclaimedProfileRewards() && ! EditUserAccountDialog::WasOpenedThisRun())
                PostShowDialog (new EditUserAccountDialog());
            break;
        case MessageId::ServiceOffline:
            if (storeView != nullptr && storeView->isVisible())
                storeView->HideDialogs();
            break;
        default: break;
    }
}

// Turns a package message into the browser's progress notice. An unknown id leaves the name empty.
// A percentage text of "42" gives 42 and one that does not start with a number gives 0; while
// installing the bar stays at 100.
void MainWindowContentComponent::ShowPackageProgress (bool installing, int packageId, const juce::String& percent)
{
    juce::String name;
    if (auto* list = StorePackageList::GetInstance())
        if (auto* package = list->FindPackage (packageId))
            name = package->packageName;
    NotifyGui (DT_GLOBAL, DF_SET_DOWNLOAD_PROGRESS,
               ServerValue::FromString (TRANS (installing ? "Installing" : "Downloading") + " " + name + "..."),
               ServerValue::FromInt (installing ? 100 : percent.getIntValue()));
}

void MainWindowContentComponent::DialogFinished (CommonDialog* dialog, int result)
{
    if (dialog == nullptr)
        return;
    const bool ok = result > 0;
    // Compares and also clears the field on a match, so one dialog cannot trigger its action
    // twice.
    const auto matches = [dialog] (TrackedDialog& field) {
        if (field.getComponent() != dialog)
            return false;
        field = nullptr;
        return true;
    };
    if (matches (homeConfirmation))
    {
        if (ok)
        {
            CallServer (DT_SONG, DF_REMOVE);
            CallServer (DT_GLOBAL, DF_SHOW_HOME_SCREEN, ServerValue::FromBool (true));
        }
    }
    else if (matches (newSongConfirmation))
    {
        // The load carries no name, and so stands for the new, empty song that the question was
        // about.
        if (ok)
            CallServer (DT_SONG, DF_LOAD);
    }
    else if (matches (exitDialog))
    {
        if (ok)
            RequestShellQuit();
    }
    else if (matches (removeConfirmation))
    {
        if (ok && removeDataType != 0)
            CallServer (removeDataType, DF_REMOVE, ServerValue::FromInt (removeIndex));
    }
    else if (rewardClaimDialog.getComponent() == dialog)
    {
        if (ok)
            ShowStore ("Rewards", "User Account");
    }
    else if (matches (appOfferDialog))
    {
        // The mobile edition's store address is a setting that nothing sets yet.
    }
    else if (matches (bufferTooBigDialog))
    {
        QuitApplication();
    }
}

//==================================================================================================

void SaveSongCommand()
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool playing = CallServerDirect (DT_SONG, DF_PLAY).GetBool();
    const bool recording = CallServerDirect (DT_SONG, DF_RECORD).GetBool();
    if (GetOptions().kiosk_mode.load())
        return;
    if (recording)
    {
        // No save follows, so neither does what waited for it.
        SetContinueAfterSave (false);
        ShowDialog (new OkDialog (TRANS ("Cannot save while recording"), TRANS ("Warning")));
        return;
    }
    // Both states are read before playback is stopped, so the choice below rests on the song as it
    // was when the command came.
    const bool saved = CallServerDirect (DT_SONG, DF_HAS_BEEN_SAVED).GetBool();
    const bool readOnly = CallServerDirect (DT_SONG, DF_READ_ONLY).GetBool();
    if (playing)
        CallServer (DT_SONG, DF_STOP, ServerValue::FromInt (-1), ServerValue::FromBool (true));
    // A song without a file, or one whose file may not be written, goes through SaveSong;
    // otherwise it is saved in place. UpdateGui sees the DF_SAVE notification and opens a waiting
    // transfer from there.
    if (! saved || readOnly)
        SaveSong();
    else
        CallServer (DT_SONG, DF_SAVE);
}

// Builds the path without touching the disk. The song name "a/b..c" loses its slash, then the two
// dots become an underscore, which gives "ab_c.ogg"; a name of which nothing or a single dot is
// left becomes "Song.ogg".
juce::File MakeSongMixdownFile (const juce::String& songName, const juce::String& extension)
{
    // A legal file name cannot climb out of Mixdowns or into a sub-folder.
    auto name = juce::File::createLegalFileName (songName).replace ("..", "_").trim();
    if (name.isEmpty() || name == ".")
        name = "Song";
    const juce::File mixdowns (GetOptions().GetLibraryFolderPath (LibraryFolder::Mixdowns));
    return mixdowns.getChildFile (name + extension);
}

void ShareSongMixdown()
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto file = MakeSongMixdownFile (GetSongName(), ".ogg");
    // The mixdown and the upload dialog get the same path, so the dialog refers to the very file
    // this call asks for.
    CallServer (DT_SONG, DF_MIXDOWN, ServerValue::FromInt (5), ServerValue::FromString (file.getFullPathName()), {});
    ShowDialog (new UploadDialog (file.getFullPathName()));
}

void ApplyLanguageChange (const juce::String& language)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto* languages = LanguageManager::GetInstance();
    // The code is compared without regard to case, so choosing the current language again does not
    // empty and reload everything.
    if (languages == nullptr || language.isEmpty() || language.equalsIgnoreCase (languages->GetCurrentCode()))
        return;
    auto* client = ClientServer::GetInstance();
    if (client != nullptr)
        client->QueueRequest (2, "0", {}, {}, {});
    if (! languages->InstallLanguageResources (language))
        return;
    // The loop and drum catalogues' names and categories in the new language, on their thread.
    for (auto* collection : { GetAudioFileCollection(), GetDrumAudioFileCollection() })
        if (collection != nullptr)
            collection->Retranslate();
    // The banner sets' fallback texts are translated when made: made again in the new language,
    // before the session start below fills them.
    RecreateHomeBannerSets();
    // The store's tab names of the old language would answer before the new session's.
    StoreTabList::Clear();
    // The old language's catalogue and its download thread go; the new session's fill it again.
    if (auto* store = StorePackageList::GetInstance())
        store->RestartStorePackageThread();
    // Asked for after the new language is installed, as the name of the default font can depend on
    // it.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (GetDefaultFontName());
    // The splash, skin and store pictures of the new language.
    if (auto* scheme = WindowScheme::GetInstance())
        scheme->ReloadStoreImages();
    // Queued after the banners, tabs and packages have been emptied, so that the new session fills
    // the new sets and not those of the old language.
    if (client != nullptr)
        client->QueueRequest (1, {}, {}, {}, {});
    if (auto* scaler = InterfaceScaler::GetInstance())
        scaler->SetScaleFactor (GetOptions().ui_scale.load(), false);
}

// Online, the request goes through the server with the arguments that SwitchViews unpacks, so the
// view opens by the same way as for a request from elsewhere. While a session is starting, the
// waiting dialog keeps the tab and the product for later.
void ShowStore (const juce::String& tab, const juce::String& product)
{
    if (IsClientServerOnline())
        CallServer (DT_GLOBAL, DF_SHOW_STORE, ServerValue::FromBool (true), ServerValue::FromString (tab),
                    ServerValue::FromString (product));
    else if (GetWebServiceSession().starting)
        ShowDialog (new StoreUpdatingDialog (tab, product));   // until the session brings the content
    else
        ShowDialog (new OkDialog ({}, "Store is offline"));
}
