#pragma once

#include "home/lessons/LessonEditorWindow.h"
#include "home/lessons/LessonView.h"
#include "home/screen/HomeScreen.h"
#include "online/store/TinderBoltStore.h"
#include "server/GuiCallback.h"
#include "ui/DialogStack.h"
#include "ui/MainWindowContent.h"
#include "ui/ModalDialogListener.h"
#include "views/song/SongView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <set>

class FPSControl;
class ProgressWindow;

/** The root component of a main window: it owns the home, song, lesson and store views, the
    dialog stack drawn over them, the delayed progress overlay and the highlights, and routes
    keys, server notifications, custom messages and the results of the dialogs it tracks. It is
    the toolkit's MainWindowContent while it is the primary window's. Message thread. */
class MainWindowContentComponent : public juce::Component,
                                   public juce::DragAndDropContainer,
                                   public GuiCallback,
                                   public juce::KeyListener,
                                   public ModalDialogListener,
                                   public MainWindowContent,
                                   public juce::MessageListener,
                                   public juce::MultiTimer,
                                   public juce::FocusChangeListener
{
public:
    /** primary: registers as the toolkit's content (the second window's content does not). */
    explicit MainWindowContentComponent (bool primary = true);
    ~MainWindowContentComponent() override;

    // Views.
    void ShowHomeScreen();
    void ShowSongView();
    void ShowStoreView (bool show, const juce::String& tab, const juce::String& product);
    static TinderBoltStore::Environment MakeStoreEnvironment();
    bool IsHomeScreenVisible() const;
    HomeScreen& GetHomeScreen() noexcept { return *homeScreen; }
    SongView& GetSongView() noexcept { return *songView; }
    LessonView& GetLessonView() noexcept { return *lessonView; }
    /** The lesson editor beside the window; null outside lesson editor mode. */
    LessonEditorWindow* GetLessonEditor() noexcept { return lessonEditor.get(); }
    TinderBoltStore* GetStoreView() noexcept { return storeView.get(); }

    // Dialogs.
    void PostShowDialog (CommonDialog* dialog) { dialogs.PostShowDialog (dialog); }
    void PostCloseDialog() { dialogs.PostCloseDialog(); }
    void PushDialog (CommonDialog* dialog) { dialogs.PushDialog (dialog); }
    void PopDialog() { dialogs.PopDialog(); }
    void CloseAllDialogs() { dialogs.CloseAllDialogs(); }
    void ShowExitDialog();
    void ShowRemoveConfirmation (CommonDialog* dialog, int dataType, int index);
    DialogStack& GetDialogs() noexcept { return dialogs; }

    // The progress overlay: shown only for work that lasts longer than the first timer.
    void ShowProgress (const juce::String& text, bool flag);
    void SetProgressText (const juce::String& text);
    void SetProgressValue (double value);
    void RefreshProgress();
    bool HideProgress();
    ProgressWindow* GetProgressWindow() const noexcept { return progress.get(); }
    static constexpr int progressTimer = 1, progressRefreshTimer = 2;
    static constexpr int progressDelayMs = 750, progressRefreshMs = 50;

    // Highlights, from screen coordinates.
    void ShowContentHighlight (juce::Rectangle<int> screenArea);
    void HideContentHighlight();
    bool IsContentHighlightShown() const noexcept { return highlightShown; }
    juce::Rectangle<int> GetContentHighlight() const noexcept { return contentHighlight; }

    // Keys: the window's key listener, and the handler other windows forward keys to.
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
    bool HandleKey (const juce::KeyPress& key, bool isDown);
    bool KeyboardNote (int code, bool isDown);
    int GetKeyboardOctaveShift() const noexcept { return octaveShift; }
    /** Whether a key is held now (the framework's, replaced by tests whose keys come through the peer). */
    void SetKeyDownQuery (std::function<bool (int)> query) { keyDownQuery = std::move (query); }

    // The reactions of notifications, custom messages and dialog results.
    void UpdateGui (const ServerNotification& notification) override;
    void handleMessage (const juce::Message& message) override;
    /** The store's download or installation progress, for the browsers. */
    void ShowPackageProgress (bool installing, int packageId, const juce::String& percent);
    void DialogFinished (CommonDialog* dialog, int result) override;

    /** The windows the content put on the desktop (dialogs while a plug-in editor is open). */
    void HideDesktopDialogs();

    void SetSecondaryContent (bool secondary) noexcept { isSecondaryContent = secondary; }
    bool IsSecondaryContent() const noexcept { return isSecondaryContent; }
    void SetOpenGLInUse (bool inUse) noexcept { openGLInUse = inUse; }
    bool IsOpenGLInUse() const noexcept { return openGLInUse; }
    void SetShowFrameRate (bool show);
    FPSControl* GetFrameRateDisplay() const noexcept { return frameRate.get(); }

    // MainWindowContent, for the toolkit.
    juce::Component* GetFloatingWindowParent() override { return this; }
    void ShowLessonHighlight (juce::Rectangle<int> screenArea, juce::Point<int> screenPoint) override;
    juce::Component* GetLessonOverlay() override { return lessonView.get(); }
    bool IsPluginEditorWindowOpen() const override { return pluginEditorOpen; }
    void SetPluginEditorWindowOpen (bool open) override { pluginEditorOpen = open; }
    DialogStack* GetDialogStack() override { return &dialogs; }

    void resized() override;
    void moved() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void timerCallback (int timerId) override;
    void globalFocusChanged (juce::Component* focused) override;

private:
    void SwitchViews (const ServerNotification& notification);
    bool HandleShortcut (const juce::KeyPress& key);
    void HandleEscape();
    void RestoreFocus (bool toTopDialog);
    void QuitAfterBufferTooBig();

    class LiveStreamPrompt;
    std::unique_ptr<LiveStreamPrompt> liveStreamPrompt; // the primary content's only

    std::unique_ptr<FPSControl> frameRate;
    bool showFrameRate = false;
    bool isSecondaryContent = false;
    const bool primary;
    std::set<int> heldKeys;
    std::unique_ptr<HomeScreen> homeScreen;
    std::unique_ptr<TinderBoltStore> storeView;
    std::unique_ptr<SongView> songView;
    std::unique_ptr<LessonView> lessonView;
    std::unique_ptr<LessonEditorWindow> lessonEditor; // only in lesson editor mode
    int lastFocusTarget;
    int keyboardBaseNote = 36;
    std::array<int, 13> heldKeyNotes;
    int octaveShift = 0;
    std::function<bool (int)> keyDownQuery;

    // The tracked dialogs are owned by their wrappers: safe pointers, so that a dialog deleted
    // without a result can never match a later dialog that happens to reuse its address.
    using TrackedDialog = juce::Component::SafePointer<CommonDialog>;
    TrackedDialog newSongConfirmation, homeConfirmation, exitDialog, rewardClaimDialog, appOfferDialog,
        removeConfirmation, bufferTooBigDialog;
    int removeDataType = 0, removeIndex = 0;

    bool highlightShown = false;
    juce::Rectangle<int> contentHighlight;
    std::unique_ptr<ProgressWindow> progress;
    bool openGLInUse = true;
    bool storeRefreshShown = false;
    bool pluginEditorOpen = false;
    MainWindowContent* previousContent = nullptr;
    // Last: its wrappers are children of this component and go first.
    DialogStack dialogs;

    JUCE_DECLARE_NON_COPYABLE (MainWindowContentComponent)
};

/** The primary main window's content, or null without a main window. */
MainWindowContentComponent* GetMainWindowContentComponent();

/** Opens the store on the tab and product: through the server when the web-service client holds a
    session, else "Store is offline". Message thread. */
void ShowStore (const juce::String& tab, const juce::String& product);

/** Saves the current song from a button or key: nothing in kiosk mode, only a warning while
    recording; a song never saved or read-only asks for its name first. Message thread. */
void SaveSongCommand();

/** The file a mixdown of the song gets in Mixdowns: the name made a legal file name, so that
    whatever it holds the file lies inside the folder. */
juce::File MakeSongMixdownFile (const juce::String& songName, const juce::String& extension);

/** Mixes the song down to an Ogg file in Mixdowns and opens the upload dialog. Message thread. */
void ShareSongMixdown();

/** Switches the interface language; nothing, not even a web-service request, when it is the
    current one. Message thread. */
void ApplyLanguageChange (const juce::String& language);
