#pragma once

#include "server/SafemodeConfirmationCallback.h"
#include "ui/ButtonControl.h"
#include "ui/CommonDialog.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/ModalDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class TabletMenu;

/** The main menu button of the home screens (kind 1, the home menu) and of the transport bar
    (kind 2, the song menu). A click, or (DT_SONG, DF_SHOW_MENU) with true while showing, builds
    the menu on a later turn of the message loop, with the state of that moment, and shows it in
    the shared popup window. Every chosen id comes back to one result handler, which calls the
    server, opens a dialog or first asks in an Ok/Cancel question whose answer comes back to
    DialogFinished. It also answers the plug-in safe mode's question. Message thread. */
class MainMenuButton : public ButtonControl,
                       public SafemodeConfirmationCallback,
                       public ModalDialogListener,
                       public juce::MessageListener
{
public:
    enum Kind { noMenu = 0, homeMenu = 1, songMenu = 2 };
    static constexpr int showMenuMessage = 49;

    /** The menu ids this button builds or answers; the same numbers mean the same command in
        every menu of the program. */
    enum ItemIds
    {
        importMidiItem = 1833, midiLearnItem = 1844, ccMappingsItem = 1857, homeItem = 1864, fullscreenItem = 1868,
        newSongItem = 1901, openSongItem = 1902, openTemplateItem = 1903, saveSongItem = 1905, saveSongAsItem = 1906,
        saveTemplateItem = 1907, mixdownSongItem = 1934, mixdownVerifiedItem = 1935, mixdownVerifiedAllItem = 1936,
        mixdownTracksItem = 1937, soundCloudItem = 1938, transferSongItem = 1939, exitItem = 1940, settingsItem = 1950,
        openHelpItem = 1968, privacyItem = 1969, lessonsItem = 1970, aboutItem = 1971, forumItem = 1972,
        renderTestItem = 1980, storeItem = 1981, editLanguagesItem = 1982, editTranslationsItem = 1983,
        editStoreTranslationsItem = 1984, skipStyleLessonsItem = 1985, firstLanguageItem = 67000, firstRecentSongItem = 68000
    };

    explicit MainMenuButton (int kind);
    ~MainMenuButton() override;

    int GetKind() const noexcept { return kind; }

    /** Builds the menu of the button's kind and shows it. */
    virtual void ShowMenu();

    juce::PopupMenu BuildHomeMenu();
    juce::PopupMenu BuildSongMenu();
    /** The share items: the share button's menu and the song menu's "Share" submenu. */
    static juce::PopupMenu BuildShareMenu();

    /** What the menus read of their surroundings that tests replace: whether a debugger is
        attached, and the user's region (the system's ISO 3166 code, "US" when it gives none). */
    static void SetDebuggerQuery (std::function<bool()> query);
    static void SetRegionQuery (std::function<juce::String()> query);
    static bool IsDebuggerAttached();
    static juce::String GetUserRegion();

    /** Whether the address may be opened in the browser: http and https only. */
    static bool IsBrowsableAddress (const juce::String& address);
    /** The separate-tracks mixdown's folder for the song name: a new, numbered folder inside
        Mixdowns whatever the name holds. */
    static juce::File MakeTrackMixdownFolder (const juce::String& songName);

    // The result handler and the dialogs' answers.
    void modalStateFinished (int result) override;
    void DialogFinished (CommonDialog* dialog, int result) override;
    bool Confirm (const juce::String& pluginName) override;

    void mouseDown (const juce::MouseEvent& event) override;
    void handleMessage (const juce::Message& message) override;
    void ServerValueChanged (const ServerNotification& notification) override;

    const juce::File& GetTrackMixdownFolder() const noexcept { return trackMixdownFolder; }
    /** The touch panel the main menus show in while show_tablet_main_menu is on. */
    TabletMenu& GetTabletMenu() noexcept { return *tabletMenu; }

protected:
    /** Shows the menu anchored to this button: the main menus (with the menu look-and-feel) in
        the tablet panel while show_tablet_main_menu is on, else in the shared popup window. */
    void PresentMenu (const juce::PopupMenu& menu, bool withMenuLookAndFeel);

private:
    class MenuLookAndFeel : public CustomLookAndFeel
    {
    public:
        MenuLookAndFeel();
    };

    void AddLanguageMenu (juce::PopupMenu& menu);
    juce::PopupMenu BuildSongSubmenu();
    static juce::PopupMenu BuildHelpMenu();
    void AddRecentSongs (juce::PopupMenu& menu, int limit);
    CommonDialog* Confirmation (const juce::String& question);
    void OpenSongMixdownDialog();
    void OpenTrackMixdownDialog();
    void StopIfPlaying (int first);

    const int kind;
    MenuLookAndFeel menuLookAndFeel;
    juce::Component::SafePointer<CommonDialog> goHomeConfirm, lessonsConfirm, newSongConfirm, loadRecentConfirm;
    juce::String pendingRecentSong;
    juce::Component::SafePointer<CommonDialog> mixdownDialog, trackMixdownDialog, exitDialog;
    juce::File trackMixdownFolder;
    juce::ReferenceCountedArray<juce::PopupMenu::CustomComponent> languageItems;
    std::unique_ptr<TabletMenu> tabletMenu;

    JUCE_DECLARE_NON_COPYABLE (MainMenuButton)
};
