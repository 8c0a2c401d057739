#pragma once

#include "server/TopLevelWindowCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MainWindowContentComponent;
class OpenGLSelfTest;

/** The program's top-level window, with the skin's title bar and one content. It keeps its
    normal-mode rectangle in the options, switches between a normal window, a maximised one
    (full_window) and a borderless kiosk screen (full_screen, message 48), follows the tablet
    mode of convertible machines and checks once that OpenGL renders. The first window made is
    the primary one; a second one (dual_screen) is the secondary. Message thread. */
class MainWindow : public juce::DocumentWindow,
                   public juce::MessageListener,
                   public TopLevelWindowCallback,
                   private juce::Timer
{
public:
    explicit MainWindow (bool startHidden);
    ~MainWindow() override;

    static MainWindow* GetPrimary() noexcept;
    static MainWindow* GetSecondary() noexcept;

    MainWindowContentComponent& GetContent() const noexcept { return *content; }
    /** Replaces the content by a new one sized to the window (also the scaler's rebuild). */
    void CreateContent();

    void SetKioskMode (bool on);
    bool IsInKioskMode() const;
    bool IsSwitchingFullScreen() const noexcept { return switchingFullScreen; }

    /** The options' stored rectangle, enlarged to the minimum size and moved into the display's
        user area, written back. */
    static void ConstrainStoredRectangle();
    /** Writes the window's bounds into the options while it is a normal window. */
    void StoreBoundsInOptions();

    static bool IsPluginEditorWindowOpen();
    static void SetPluginEditorWindowOpen (bool open);

    /** The transfer waiting for a save: the toolkit's continue-after-save flag, one flag, so that
        the save dialog's Cancel also drops the transfer that waited for it. */
    bool IsTransferAfterSave() const noexcept;
    void SetTransferAfterSave (bool transfer) noexcept;

    // Tablet mode: the machine's slate or dock metric comes from a provider (tests replace it;
    // the desktop reports none, so the default answers 1, a laptop that is docked).
    enum class TabletQuery { slate, dock };
    using TabletMetricProvider = std::function<int (TabletQuery)>;
    static void SetTabletMetricProvider (TabletMetricProvider provider);
    static bool IsTabletModeActive() noexcept;
    /** The quit request puts the scale from before tablet mode back into ui_scale. */
    static void RestoreTabletScale();
    /** The system's setting-change report; true when handled. */
    bool HandleSystemSettingChange (const juce::String& name);
    void SetTabletMode (TabletQuery query);

    /** The OpenGL self-test's verdict, as the one-second poll reads it: a failure detaches the
        context and the window paints in software. */
    void HandleOpenGLResult (bool passed);
    bool IsOpenGLAttached() const;
    /** Switches OpenGL rendering on (with the self-test's poll) or off, as the option changed. */
    void SetOpenGLRendering (bool on);

    /** Hides the dialogs this window put on the desktop and the main windows. */
    void HideTopLevelWindows() override;

    void userTriedToCloseWindow() override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    juce::BorderSize<int> getBorderThickness() override;
    void closeButtonPressed() override;
    void maximiseButtonPressed() override;
    void handleMessage (const juce::Message& message) override;

private:
    void timerCallback() override;
    void ApplyStoredRectangle();
    int GetMinimumWidth() const;
    int GetMinimumHeight() const;

    std::unique_ptr<OpenGLSelfTest> openGL;
    std::unique_ptr<MainWindowContentComponent> content;
    bool switchingFullScreen = false;
    const bool isPrimary;

    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};

/** The second screen's window (dual_screen): its content is marked as the secondary one, and it
    opens 100 pixels right of and below its own place. The primary window must exist. */
std::unique_ptr<MainWindow> CreateSecondMainWindow (bool startHidden);

/** The key handler of the primary window's content, for keys that reach other windows. */
bool SendKeyToMainWindow (const juce::KeyPress& key, bool isDown);

/** Gives every other top-level window of the program a key listener that hands its keys to the
    main window's content; the desktop has no global key hook. It never swallows a key that the
    content does not consume. Message thread. */
void InstallKeyboardHook();
void RemoveKeyboardHook();
