/*
 * Runs the program's main windows: a primary one, which owns the stored window rectangle and the
 * links to the rest of the program, and a secondary one built while the primary exists. File-level
 * pointers to both let the free functions and hooks find the current window or see that there is
 * none. Switches between windowed, maximised, kiosk and tablet states go through the shared
 * options, so those flags must be set before the code that reads them runs. Content is rebuilt as
 * a whole by CreateContent, and posted messages reach it through handleMessage, which also toggles
 * kiosk mode.
 */
#include "app/MainWindow.h"

#include "app/AppState.h"
#include "online/client/ClientServer.h"
#include "app/ApplicationHelpers.h"
#include "app/BuildInfo.h"
#include "app/CustomMessage.h"
#include "app/InterfaceScaler.h"
#include "app/MainWindowContentComponent.h"
#include "app/OpenGLSelfTest.h"
#include "app/OptionsDialog.h"
#include "app/OptionsData.h"
#include "app/Profiler.h"
#include "app/WindowScheme.h"
#include "platform/Log.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CommonDialog.h"
#include "ui/SaveDialogs.h"

namespace
{
// Set in the constructor and cleared in the destructor. Whether this one is null when a window is
// built decides which role the new window takes.
MainWindow* primaryWindow = nullptr;
MainWindow* secondaryWindow = nullptr;

MainWindow::TabletMetricProvider tabletMetricProvider;

// Without a provider every query reads 1, the same as the initial lastMetric, so SetTabletMode
// then sees no change.
int ReadTabletMetric (MainWindow::TabletQuery query)
{
    return tabletMetricProvider ? tabletMetricProvider (query) : 1;
}

// The state from before tablet mode, taken on entry and put back on leaving. It is shared by both
// windows and its saved fields mean something only while active is true.
struct TabletRecord
{
    bool active = false;
    juce::Rectangle<int> savedRectangle;
    double savedScale = 1.0;
    bool keyboardWasShown = false;
    bool savedQwerty = false;
    // The last reading from either query; a new reading counts only when it differs from this one.
    int lastMetric = 1;
    bool savedFullScreen = false, savedFullWindow = false;
};
TabletRecord tablet;

const SchemeMetrics* GetSchemeMetrics()
{
    auto* scheme = WindowScheme::GetInstance();
    return scheme != nullptr ? &scheme->GetMetrics() : nullptr;
}

// Capped at the display area so that the lower resize limit can't exceed the upper one: a scheme
// minimum of 1000 on an 800 wide display gives 800. Without a scheme the minimum is 0.
int MinimumWidth()
{
    const auto* metrics = GetSchemeMetrics();
    return juce::jmin (metrics != nullptr ? metrics->minimumWindowWidth : 0, GetDisplayFigures().totalArea.getWidth());
}

int MinimumHeight()
{
    const auto* metrics = GetSchemeMetrics();
    // The title bar is added before the cap, since the scheme's height does not include it.
    return juce::jmin ((metrics != nullptr ? metrics->minimumWindowHeight : 0) + GetSystemTitleBarHeight(),
                       GetDisplayFigures().totalArea.getHeight());
}
}

// The role is fixed in the initialiser list, before the body stores this window in the matching
// pointer. The bounds are set before CreateContent because the content takes its size from the
// window.
MainWindow::MainWindow (bool startHidden)
    : DocumentWindow (BuildInfo::applicationName, juce::Colours::black, DocumentWindow::allButtons, true),
      isPrimary (primaryWindow == nullptr)
{
    TB_ASSERT_MESSAGE_THREAD;
    const Profiler profiler ("MainWindow::MainWindow");
    (isPrimary ? primaryWindow : secondaryWindow) = this;
    auto& options = GetOptions();

    setUsingNativeTitleBar (false);
    setTitleBarTextCentred (true);
    setTitleBarHeight (GetSystemTitleBarHeight());
    setResizable (true, false);
    if (auto* scheme = WindowScheme::GetInstance())
        setIcon (scheme->GetWindowIcon());

    ApplyStoredRectangle();
    const auto total = GetDisplayFigures().totalArea;
    setResizeLimits (MinimumWidth(), MinimumHeight(), total.getWidth(), total.getHeight());

    CreateContent();
    setOpaque (true);
    if (! startHidden)
        setVisible (true);

    if (options.use_open_gl)
        SetOpenGLRendering (true);

    if (options.full_screen || options.kiosk_mode)
    {
        // Gives the window its normal rectangle before kiosk mode takes over the screen.
        // SetKioskMode also sets full_screen, even when only kiosk_mode led here.
        setBounds (options.GetWindowBounds());
        SetKioskMode (true);
    }
    else if (options.full_window)
    {
        // The user area is the maximised size, not a rectangle to remember.
        switchingFullScreen = true;
        setBounds (GetDisplayFigures().userArea);
        setFullScreen (true);
        switchingFullScreen = false;
    }
    else
    {
        ApplyStoredRectangle();
    }

    if (isPrimary)
    {
        SetMainWindowMessageTarget (this);
        // The query looks up primaryWindow at each call instead of capturing this window, so with
        // no primary it returns a default state.
        SetMainWindowStateQuery ([] {
            MainWindowState state;
            if (auto* window = primaryWindow)
            {
                state.exists = true;
                state.desktopHasKioskComponent = juce::Desktop::getInstance().getKioskModeComponent() != nullptr;
                state.isFullScreen = window->isFullScreen();
                state.bounds = window->getBounds();
            }
            return state;
        });
        if (auto* scaler = InterfaceScaler::GetInstance())
            scaler->SetRebuildHook ([] (bool reopenOptions) {
                auto* window = primaryWindow;
                if (window == nullptr)
                    return;
                // Read before SetKioskMode (false) clears full_screen; otherwise the rebuilt
                // window might not return to kiosk mode.
                const bool wasKiosk = GetOptions().full_screen || GetOptions().kiosk_mode;
                if (wasKiosk)
                    window->SetKioskMode (false);
                window->CreateContent();
                if (wasKiosk)
                    window->SetKioskMode (true);
                // The new content has not seen earlier session messages, so the present state is
                // posted to it again and arrives through handleMessage.
                PostCustomMessage (window, IsClientServerOnline() ? MessageId::SessionUp : MessageId::ServiceOffline, 0, {});
                if (CallServerDirect (DT_GLOBAL, DF_SHOW_HOME_SCREEN).GetBool())
                    window->GetContent().ShowHomeScreen();
                else
                    CallServer (DT_SONG, DF_SHOW_SONG, {}, ServerValue::FromBool (true));
                if (reopenOptions)
                    ShowDialog (new OptionsDialog (5));
            });
    }
}

// Undoes the constructor's links first, so nothing calls into a window being taken apart.
// Rendering is detached before the content is deleted, and the window's pointer is cleared last.
MainWindow::~MainWindow()
{
    stopTimer();
    if (isPrimary)
    {
        if (auto* scaler = InterfaceScaler::GetInstance())
            scaler->SetRebuildHook ({});
        SetMainWindowStateQuery ({});
        SetMainWindowMessageTarget (nullptr);
    }
    // Kiosk mode belongs to one window at a time, so closing the other one must not end it.
    if (juce::Desktop::getInstance().getKioskModeComponent() == this)
        juce::Desktop::getInstance().setKioskModeComponent (nullptr, false);
    if (openGL != nullptr)
    {
        juce::OpenGLContext::deactivateCurrentContext();
        openGL->Detach();
        openGL.reset();
    }
    // The window doesn't own its content, so it has to let go of the pointer before the object is
    // deleted.
    clearContentComponent();
    content.reset();
    (isPrimary ? primaryWindow : secondaryWindow) = nullptr;
}

MainWindow* MainWindow::GetPrimary() noexcept { return primaryWindow; }
MainWindow* MainWindow::GetSecondary() noexcept { return secondaryWindow; }

// Replaces the content with a newly built one; pointers to the old content are invalid afterwards.
void MainWindow::CreateContent()
{
    auto& options = GetOptions();
    // In the full-screen and maximised states the window keeps its present size, as the stored
    // rectangle describes the normal window only.
    if (! options.full_screen && ! options.kiosk_mode && ! options.full_window)
        ApplyStoredRectangle();
    clearContentComponent();
    content.reset();
    content = std::make_unique<MainWindowContentComponent> (isPrimary);
    content->SetSecondaryContent (! isPrimary);
    const auto border = getBorderThickness();
    // Takes off the frame and title bar, because setContentNonOwned then sizes the window around
    // the content. With a 1000 by 700 window, a border of 2 and a title bar of 30, the content is
    // 996 by 666.
    content->setSize (getWidth() - border.getLeftAndRight(), getHeight() - border.getTopAndBottom() - getTitleBarHeight());
    setContentNonOwned (content.get(), true);
    if (CallServerDirect (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR).GetBool())
        CallServer (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR, {}, ServerValue::FromBool (true));
}

// Grows the rectangle to the minimum size, then moves or shrinks it into the user area, which has
// the last word. With a minimum width of 800 and a user area 1920 wide from 0, a stored width of
// 500 at x 1500 becomes 800 at x 1120.
void MainWindow::ConstrainStoredRectangle()
{
    auto& options = GetOptions();
    auto stored = options.GetWindowBounds();
    stored.setWidth (juce::jmax (stored.getWidth(), MinimumWidth()));
    stored.setHeight (juce::jmax (stored.getHeight(), MinimumHeight()));
    options.SetWindowBounds (stored.constrainedWithin (GetDisplayFigures().userArea));
}

void MainWindow::ApplyStoredRectangle()
{
    ConstrainStoredRectangle();
    setBounds (GetOptions().GetWindowBounds());
}

int MainWindow::GetMinimumWidth() const { return MinimumWidth(); }
int MainWindow::GetMinimumHeight() const { return MinimumHeight(); }

void MainWindow::StoreBoundsInOptions()
{
    // The second screen's window is placed from the primary's rectangle, never stored.
    if (! isPrimary || switchingFullScreen || juce::Desktop::getInstance().getKioskModeComponent() != nullptr || isFullScreen())
        return;
    // Reached only in the normal state, so the options keep the rectangle to return to and never a
    // maximised or kiosk size.
    GetOptions().SetWindowBounds (getBounds());
}

// True only for the window that is the kiosk component; StoreBoundsInOptions and resized ask
// instead whether any component is.
bool MainWindow::IsInKioskMode() const
{
    return juce::Desktop::getInstance().getKioskModeComponent() == this;
}

void MainWindow::SetKioskMode (bool on)
{
    TB_ASSERT_MESSAGE_THREAD;
    auto& options = GetOptions();
    // Stays set during the whole switch. Without it moved could store passing bounds, and resized
    // would take the native title bar away again before the kiosk component is set.
    switchingFullScreen = true;
    if (on)
    {
        setUsingNativeTitleBar (true);
        options.full_screen = true;
        juce::Desktop::getInstance().setKioskModeComponent (this, false);
        switchingFullScreen = false;
        return;
    }
    options.full_screen = false;
    juce::Desktop::getInstance().setKioskModeComponent (nullptr, false);
    setUsingNativeTitleBar (false);
    // Leaving kiosk mode returns to the state that full_window remembers: maximised, or the stored
    // rectangle fitted to the present user area.
    if (options.full_window)
    {
        setFullScreen (true);
    }
    else
    {
        ConstrainStoredRectangle();
        setFullScreen (false);
        setBounds (options.GetWindowBounds());
        resized();
    }
    switchingFullScreen = false;
    lookAndFeelChanged();
}

bool MainWindow::IsPluginEditorWindowOpen()
{
    return primaryWindow != nullptr && primaryWindow->content->IsPluginEditorWindowOpen();
}

void MainWindow::SetPluginEditorWindowOpen (bool open)
{
    if (primaryWindow != nullptr)
        primaryWindow->content->SetPluginEditorWindowOpen (open);
}

//==================================================================================================
// Tablet mode.

void MainWindow::SetTabletMetricProvider (TabletMetricProvider provider)
{
    tabletMetricProvider = std::move (provider);
    // Drops any saved state without restoring it, then takes the new provider's reading as the
    // baseline, so only a later change switches the mode.
    tablet = {};
    tablet.lastMetric = ReadTabletMetric (TabletQuery::slate);
}

bool MainWindow::IsTabletModeActive() noexcept { return tablet.active; }

// Puts back only the option's value; it doesn't rescale the interface itself.
void MainWindow::RestoreTabletScale()
{
    if (tablet.active)
        GetOptions().ui_scale = tablet.savedScale;
}

// Returns true for the two known setting names even when no switch follows, and false for other
// names.
bool MainWindow::HandleSystemSettingChange (const juce::String& name)
{
    if (name != "ConvertibleSlateMode" && name != "SystemDockMode")
        return false;
    // During a lesson the change is passed over without updating lastMetric, so a later
    // notification can still act on it.
    if (CallServerDirect (DT_LESSON, DF_ACTIVE).GetBool())
        return true;
    if (content->GetStoreView() == nullptr)
        SetTabletMode (name == "ConvertibleSlateMode" ? TabletQuery::slate : TabletQuery::dock);
    return true;
}

// A reading of 0 enters tablet mode and 1 leaves it; other values are only recorded. As both
// queries share lastMetric, a slate reading that falls from 1 to 0 enters the mode, and a dock
// reading of 0 after it does nothing.
void MainWindow::SetTabletMode (TabletQuery query)
{
    const int v = ReadTabletMetric (query);
    if (v == tablet.lastMetric)
        return;
    tablet.lastMetric = v;
    auto& options = GetOptions();
    const bool homeVisible = content->IsHomeScreenVisible();

    if (v == 0)
    {
        if (tablet.active)
            return;
        // Everything is saved before the options below are overwritten, or leaving would restore
        // the tablet values.
        tablet.savedRectangle = getScreenBounds();
        tablet.savedScale = options.ui_scale;
        // On the home screen this is false without asking the server, and the on-screen keyboard
        // is not requested either.
        tablet.keyboardWasShown = ! homeVisible && CallServerDirect (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT).GetBool();
        tablet.savedQwerty = options.onscreen_qwerty;
        tablet.savedFullScreen = options.full_screen;
        tablet.savedFullWindow = options.full_window;
        tablet.active = true;
        options.onscreen_qwerty = true;
        options.full_screen = true;
        if (! homeVisible && ! tablet.keyboardWasShown)
            CallServer (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, {}, ServerValue::FromBool (true));
        // WindowAction toggles kiosk mode, so it is posted only when the window is not in it yet;
        // otherwise it would switch it off.
        if (! tablet.savedFullScreen && ! IsInKioskMode())
            PostCustomMessage (this, MessageId::WindowAction, 0, {});
    }
    else if (v == 1 && tablet.active)
    {
        options.onscreen_qwerty = tablet.savedQwerty;
        // Only in the normal state is the saved rectangle a window size worth keeping; from full
        // screen or maximised it would replace the one to return to.
        if (! tablet.savedFullScreen && ! tablet.savedFullWindow)
            options.SetWindowBounds (tablet.savedRectangle);
        // Restored before the posted WindowAction runs, because SetKioskMode (false) reads
        // full_window to choose between maximising and the stored rectangle.
        options.full_screen = tablet.savedFullScreen;
        options.full_window = tablet.savedFullWindow;
        if (! homeVisible && ! tablet.keyboardWasShown)
            CallServer (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, {}, ServerValue::FromBool (false));
        if (! tablet.savedFullScreen && IsInKioskMode())
            PostCustomMessage (this, MessageId::WindowAction, 0, {});
        tablet.active = false;
    }
}

//==================================================================================================
// OpenGL.

void MainWindow::timerCallback()
{
    bool passed = false;
    // Polled on each tick until the test has a result; HandleOpenGLResult then stops the timer.
    if (openGL != nullptr && openGL->getTestResult (passed))
        HandleOpenGLResult (passed);
}

// A pass leaves the context attached and only ends the polling. A failure removes it, and the
// window goes on in software.
void MainWindow::HandleOpenGLResult (bool passed)
{
    stopTimer();
    if (openGL == nullptr)
        return;
    if (passed)
    {
        LogLine ("OpenGL self-test passed: the window renders through OpenGL");
        return;
    }
    LogLine ("OpenGL self-test failed: the window renders in software");
    openGL->Detach();
    openGL.reset();
    content->SetOpenGLInUse (false);
    repaint();
}

// Does nothing when the state already matches. Turning it on is provisional: rendering starts at
// once, and the timer asks every 1000 ms whether the self-test passed.
void MainWindow::SetOpenGLRendering (bool on)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (on == (openGL != nullptr))
        return;
    if (on)
    {
        openGL = std::make_unique<OpenGLSelfTest> (*this);
        openGL->Attach();
        content->SetOpenGLInUse (true);
        startTimer (1000);
        return;
    }
    stopTimer();
    juce::OpenGLContext::deactivateCurrentContext();
    openGL->Detach();
    openGL.reset();
    content->SetOpenGLInUse (false);
    repaint();
}

bool MainWindow::IsOpenGLAttached() const
{
    return openGL != nullptr && openGL->IsAttached();
}

//==================================================================================================

void MainWindow::HideTopLevelWindows()
{
    for (auto* window : { primaryWindow, secondaryWindow })
        if (window != nullptr)
        {
            window->content->HideDesktopDialogs();
            window->setVisible (false);
        }
}

// Closing the window only opens the exit dialog; the window stays until something else removes it.
void MainWindow::userTriedToCloseWindow() { content->ShowExitDialog(); }
void MainWindow::closeButtonPressed() { content->ShowExitDialog(); }

// Records the choice in full_window, which the constructor and SetKioskMode read later. Going
// back, the stored rectangle is fitted to the display before it is applied.
void MainWindow::maximiseButtonPressed()
{
    auto& options = GetOptions();
    if (isFullScreen())
    {
        options.full_window = false;
        ConstrainStoredRectangle();
        setFullScreen (false);
        setBounds (options.GetWindowBounds());
        resized();
    }
    else
    {
        options.full_window = true;
        setFullScreen (true);
    }
    lookAndFeelChanged();
}

void MainWindow::paintOverChildren (juce::Graphics& g)
{
    if (auto* scheme = WindowScheme::GetInstance())
        g.setColour (scheme->GetColour (42));
    g.drawRect (getLocalBounds(), 1);
    // The pattern goes last: the read-back checks it up to the window's edges, where the frame
    // line would otherwise fail it on every driver.
    if (openGL != nullptr)
        openGL->PaintPattern (g);
}

// Kiosk mode has no frame, so the content can fill the screen; without a scheme the width is 0 as
// well.
juce::BorderSize<int> MainWindow::getBorderThickness()
{
    if (IsInKioskMode())
        return juce::BorderSize<int> (0);
    const auto* metrics = GetSchemeMetrics();
    return juce::BorderSize<int> (metrics != nullptr ? metrics->windowBorderWidth : 0);
}

void MainWindow::resized()
{
    DocumentWindow::resized();
    // The native title bar is used only in kiosk mode, so a resize outside it brings back the
    // program's own.
    if (! switchingFullScreen && juce::Desktop::getInstance().getKioskModeComponent() == nullptr && isUsingNativeTitleBar())
        setUsingNativeTitleBar (false);
}

void MainWindow::moved()
{
    DocumentWindow::moved();
    StoreBoundsInOptions();
    // The constructor sets the bounds before there is any content, so moved can run while it is
    // null.
    if (content != nullptr && isShowing())
        content->grabKeyboardFocus();
}

// The content gets every message first, WindowAction included. That message is a toggle, so two in
// a row cancel out.
void MainWindow::handleMessage (const juce::Message& message)
{
    if (content != nullptr)
        content->handleMessage (message);
    const auto* custom = dynamic_cast<const CustomMessage*> (&message);
    if (custom != nullptr && custom->id == MessageId::WindowAction)
        SetKioskMode (! IsInKioskMode());
}

//==================================================================================================
// Keys from other windows.

std::unique_ptr<MainWindow> CreateSecondMainWindow (bool startHidden)
{
    // Without a primary window the constructor would give this one the primary role.
    jassert (primaryWindow != nullptr);
    auto window = std::make_unique<MainWindow> (startHidden);
    // Shifts the window so that it doesn't cover the primary exactly: a start at 50, 60 becomes
    // 150, 160. The move is not stored, as this window isn't primary.
    window->setTopLeftPosition (window->getPosition() + juce::Point<int> (100, 100));
    return window;
}

bool SendKeyToMainWindow (const juce::KeyPress& key, bool isDown)
{
    return primaryWindow != nullptr && primaryWindow->GetContent().HandleKey (key, isDown);
}

namespace
{
// Listens for keys in the program's other windows and passes them to the primary window. Its
// destructor removes the listener from each window that still exists.
class KeyboardHook : public juce::FocusChangeListener,
                     public juce::KeyListener
{
public:
    KeyboardHook() { juce::Desktop::getInstance().addFocusChangeListener (this); }
    ~KeyboardHook() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        for (auto& window : hooked)
            if (window != nullptr)
                window->removeKeyListener (this);
    }

    /** Hooks every top-level window that is not a main window. */
    void HookWindows()
    {
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            Hook (juce::TopLevelWindow::getTopLevelWindow (i));
    }

    // Catches windows that opened after the last HookWindows call, as soon as something in them
    // gets the focus.
    void globalFocusChanged (juce::Component* focused) override
    {
        if (focused != nullptr)
            Hook (focused->getTopLevelComponent());
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        SendKeyToMainWindow (key, juce::KeyPress::isKeyCurrentlyDown (key.getKeyCode()));
        // Reports the key as unused even if the main window handled it, so the window it was typed
        // in can still act on it.
        return false;
    }

private:
    void Hook (juce::Component* window)
    {
        if (window == nullptr || dynamic_cast<MainWindow*> (window) != nullptr)
            return;
        for (auto& w : hooked)
            if (w == window)
                return;
        // Entries turn null when their window is deleted; clearing them here keeps the list from
        // growing as windows come and go.
        hooked.removeIf ([] (const juce::Component::SafePointer<juce::Component>& w) { return w == nullptr; });
        window->addKeyListener (this);
        hooked.add (window);
    }

    juce::Array<juce::Component::SafePointer<juce::Component>> hooked;
};

std::unique_ptr<KeyboardHook> keyboardHook;
}

// May be called repeatedly: the hook is created once, and each call also picks up windows opened
// since, without hooking one twice.
void InstallKeyboardHook()
{
    if (keyboardHook == nullptr)
        keyboardHook = std::make_unique<KeyboardHook>();
    keyboardHook->HookWindows();
}

void RemoveKeyboardHook() { keyboardHook.reset(); }

// Null while there is no primary window, so callers have to check.
MainWindowContentComponent* GetMainWindowContentComponent()
{
    return primaryWindow != nullptr ? &primaryWindow->GetContent() : nullptr;
}

// The flag is not kept in the window; both windows read and set the same value through these two
// methods.
bool MainWindow::IsTransferAfterSave() const noexcept
{
    return GetContinueAfterSave();
}

void MainWindow::SetTransferAfterSave (bool transfer) noexcept
{
    SetContinueAfterSave (transfer);
}
