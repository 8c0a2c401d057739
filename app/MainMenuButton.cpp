/*
 * Builds the home and song menus and carries out what is picked in them. A click or a server
 * notification posts a message, whose handler builds the menu afresh from the current options,
 * server state and web session and shows it as a popup or in the tablet form. modalStateFinished
 * receives the picked item id and acts on it at once or opens a dialog. Dialogs that need an
 * answer are remembered in a pointer of their own, and DialogFinished finds the waiting command by
 * comparing the finished dialog with these pointers.
 */
#include "app/MainMenuButton.h"

#include "app/AppState.h"
#include "online/client/ClientServer.h"
#include "online/transfer/TransferSongDialog.h"
#include "app/CustomMessage.h"
#include "app/DrawingHelpers.h"
#include "app/FileNames.h"
#include "app/MainWindow.h"
#include "app/MainWindowContentComponent.h"
#include "app/OptionsData.h"
#include "app/OptionsDialog.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/ShellQuit.h"
#include "app/TabletMenu.h"
#include "app/TextHelpers.h"
#include "home/editors/EditLanguagesDialog.h"
#include "home/editors/EditStoreTranslationsDialog.h"
#include "home/editors/EditTranslationsDialog.h"
#include "home/languages/LanguageManager.h"
#include "home/screen/OpenSongListDialog.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/AboutDialog.h"
#include "ui/ClickTests.h"
#include "ui/ControllerMapDialog.h"
#include "ui/FileDialogs.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "ui/SaveDialogs.h"
#include "ui/SmallDialogs.h"
#include "ui/UiScheme.h"

namespace
{
ServerValue MenuInt (int value) { return ServerValue::FromInt (value); }
ServerValue MenuBool (bool value) { return ServerValue::FromBool (value); }
ServerValue MenuText (const juce::String& text) { return ServerValue::FromString (text); }

// Used here for queries alone; commands that change something go through CallServer.
ServerValue MenuRead (int target, int function, ServerValue a1 = {}) { return CallServerDirect (target, function, a1); }

constexpr int menuPlacement = 16;
constexpr int fullScreenMessage = 48;
constexpr int mixdownRequest = 16;
// Limits the home menu's list; the song menu's recent submenu passes no such limit.
constexpr int homeMenuRecentSongs = 4;

// The static is made on first use, so a query can be set before any button exists. An empty
// function means that the framework's own answer is used; the region query below works the same
// way.
std::function<bool()>& DebuggerQuery()
{
    static std::function<bool()> query;
    return query;
}

std::function<juce::String()>& RegionQuery()
{
    static std::function<juce::String()> query;
    return query;
}

// A picture missing from the scheme gives a null drawable, and the item then appears without an
// icon.
std::unique_ptr<juce::Drawable> MenuIcon (const char* name)
{
    const auto image = GetSchemeImage (name);
    if (! image.isValid())
        return nullptr;
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (image);
    return drawable;
}

// The id is what comes back to modalStateFinished, so it must not be 0, which the framework
// reserves for a menu closed without a choice.
void AddMenuItem (juce::PopupMenu& menu, int id, const juce::String& text, const char* icon = nullptr, bool enabled = true,
              bool ticked = false)
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.isEnabled = enabled;
    item.isTicked = ticked;
    if (icon != nullptr)
        item.image = MenuIcon (icon);
    menu.addItem (std::move (item));
}

void AddMenuSubmenu (juce::PopupMenu& menu, const juce::String& text, const juce::PopupMenu& submenu, const char* icon,
                 bool enabled = true)
{
    juce::PopupMenu::Item item (text);
    // The item gets its own copy of the submenu, so callers can pass a local or temporary menu.
    item.subMenu = std::make_unique<juce::PopupMenu> (submenu);
    item.isEnabled = enabled;
    if (icon != nullptr)
        item.image = MenuIcon (icon);
    menu.addItem (std::move (item));
}

// Without a main window the answer is false, and the menu then offers "Fullscreen" rather than the
// exit from it.
bool IsMainWindowFullScreen()
{
    auto* window = MainWindow::GetPrimary();
    return window != nullptr && window->IsInKioskMode();
}

// A song without a name still needs a usable stem for the mixdown's file or folder name.
juce::String SongName()
{
    const auto name = MenuRead (DT_SONG, DF_NAME).GetString();
    return name.isNotEmpty() ? name : juce::String ("Song");
}

juce::File MixdownsFolder() { return juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::Mixdowns)); }

/** A language flag in the popup form of the Language submenu; a click on it picks the item. */
class MenuImageComponent : public juce::PopupMenu::CustomComponent
{
public:
    // The true makes the framework pick the item when the component is clicked.
    explicit MenuImageComponent (const juce::Image& image) : juce::PopupMenu::CustomComponent (true)
    {
        picture.setImage (image);
        // The picture covers the whole row; if it took the clicks itself, the row would never see
        // them and the language could not be picked.
        picture.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (picture);
    }

    void getIdealSize (int& width, int& height) override
    {
        // The width follows the interface scale: 150 at 1.0 and 225 at 1.5.
        width = juce::roundToInt (150 * GetInterfaceScale());
        height = GetDrawingMetrics().menuRowHeight;
    }

    void resized() override { picture.setBounds (getLocalBounds()); }

private:
    juce::ImageComponent picture;
};
}

//==================================================================================================
MainMenuButton::MenuLookAndFeel::MenuLookAndFeel()
{
    const auto& r = GetDrawingPalette().GetRoles();
    const bool dark = GetDrawingPalette().IsDarkMode();
    setColour (juce::PopupMenu::textColourId, r.text);
    // The highlight is the menu's background shifted towards the contrasting end, with a larger
    // step in dark mode (0.2 against 0.05).
    setColour (juce::PopupMenu::highlightedBackgroundColourId, r.menuBackground.contrasting (dark ? 0.2f : 0.05f));
    setColour (juce::PopupMenu::highlightedTextColourId, dark ? juce::Colours::white : r.menuBackground);
}

//==================================================================================================
void MainMenuButton::SetDebuggerQuery (std::function<bool()> query) { DebuggerQuery() = std::move (query); }
void MainMenuButton::SetRegionQuery (std::function<juce::String()> query) { RegionQuery() = std::move (query); }

// The menus ask this to keep the exit item in kiosk mode while a debugger is attached.
bool MainMenuButton::IsDebuggerAttached()
{
    if (auto& query = DebuggerQuery())
        return query();
    return juce::juce_isRunningUnderDebugger();
}

// An unknown region counts as "US", so the region test in BuildShareMenu leaves the upload item in
// place.
juce::String MainMenuButton::GetUserRegion()
{
    const auto region = RegionQuery() ? RegionQuery()() : juce::SystemStats::getUserRegion();
    return region.isNotEmpty() ? region : juce::String ("US");
}

bool MainMenuButton::IsBrowsableAddress (const juce::String& address)
{
    // The addresses come from the web service; only web pages go to the browser.
    const juce::URL url (address.trim());
    // Case does not matter for the scheme, and surrounding spaces are cut above. An empty address
    // has neither scheme nor domain, so it is refused too.
    const auto scheme = url.getScheme().toLowerCase();
    return (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty();
}

// Chooses a folder name that is not yet taken, without creating it; OpenTrackMixdownDialog does
// that.
juce::File MainMenuButton::MakeTrackMixdownFolder (const juce::String& songName)
{
    const juce::String suffix (" Track Mixdown");
    auto folder = MakeSongMixdownFile (songName, suffix);
    // The number belongs to the song's part of the name, in front of the suffix. The suffix is
    // therefore cut off once here and put back for each try in the loop.
    auto name = folder.getFileName().dropLastCharacters (suffix.length());
    while (folder.exists())
    {
        name = MakeNextNumberedName (name);
        folder = folder.getSiblingFile (name + suffix);
    }
    return folder;
}

//==================================================================================================
MainMenuButton::MainMenuButton (int menuKind)
    : ButtonControl (juce::String()), kind (menuKind), tabletMenu (std::make_unique<TabletMenu>())
{
    setName ("MainMenuButton");
    SetTarget (DT_GLOBAL, DF_MENU, -1);
    SetImage (GetSchemeImage ("menu_icon.svg"), 0, 0);
    // Background and text are made transparent in both button states, which leaves just the icon
    // to be seen.
    for (int id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId, juce::TextButton::textColourOffId,
                    juce::TextButton::textColourOnId })
        setColour (id, juce::Colours::transparentBlack);
    const auto& m = GetDrawingMetrics();
    setSize (m.unitSize, m.buttonHeight);
}

MainMenuButton::~MainMenuButton()
{
    // Menus hold their receiver by weak reference; the posted message is dropped with the listener.
    languageItems.clear();
    tabletMenu.reset();
}

// A left click only posts a message, so the menu opens after the mouse handler has returned and
// not from inside it.
void MainMenuButton::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (IsRightClick (event))
        ShowContextMenu();
    else
        PostCustomMessage (this, showMenuMessage, 0, {});
}

void MainMenuButton::handleMessage (const juce::Message& message)
{
    // Messages of another type or id are ignored; the cast gives null for the former.
    if (auto* custom = dynamic_cast<const CustomMessage*> (&message); custom != nullptr && custom->id == showMenuMessage)
        ShowMenu();
}

void MainMenuButton::ServerValueChanged (const ServerNotification& notification)
{
    // Buttons that are not on screen ignore the request, so a hidden view's menu does not open
    // over the visible one.
    if (notification.target == DT_SONG && notification.function == DF_SHOW_MENU && notification.a2.GetBool() && isShowing())
        PostCustomMessage (this, showMenuMessage, 0, {});
}

// The menu is rebuilt for each showing, since its items, ticks and enabled states depend on values
// that change between two openings. A kind other than these two shows nothing.
void MainMenuButton::ShowMenu()
{
    if (kind == homeMenu)
        PresentMenu (BuildHomeMenu(), true);
    else if (kind == songMenu)
        PresentMenu (BuildSongMenu(), true);
}

// Shows a menu in one of two forms. The tablet form needs both the option and withMenuLookAndFeel;
// a menu presented without the latter appears as a popup even when the option is on.
void MainMenuButton::PresentMenu (const juce::PopupMenu& menu, bool withMenuLookAndFeel)
{
    if (withMenuLookAndFeel && GetOptions().show_tablet_main_menu.load())
    {
        tabletMenu->Show (this, menu, new MenuResultHandler (this));
        return;
    }
    // The look and feel is set on a copy because the menu passed in is const. The menu refers to
    // the look and feel without owning it, so that object is a member of the button and not a
    // local.
    auto shown = menu;
    if (withMenuLookAndFeel)
        shown.setLookAndFeel (&menuLookAndFeel);
    if (auto* popup = PopupWindow::GetShared())
        popup->ShowMenu (shown, this, this, menuPlacement);
}

bool MainMenuButton::Confirm (const juce::String& pluginName)
{
    ShowDialog (new SafemodeConfirmationDialog ("Load " + pluginName + " ?"));
    return true;
}

//==================================================================================================
// Building.

void MainMenuButton::AddRecentSongs (juce::PopupMenu& menu, int limit)
{
    // The smaller of the limit and the list's size counts, so a limit of the largest int lists
    // every entry and an empty list adds nothing.
    const int count = juce::jmin (limit, MenuRead (DT_RECENTLY_OPENED_SONGS, DF_LIST_SIZE).GetInt());
    for (int i = 0; i < count; ++i)
    {
        const auto path = MenuRead (DT_RECENTLY_OPENED_SONGS, DF_NAME, MenuInt (i)).GetString();
        // The id carries the list index: entry 2 becomes firstRecentSongItem + 2. The label drops
        // folder and extension; modalStateFinished asks for the full path again by that index.
        AddMenuItem (menu, firstRecentSongItem + i, juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension());
    }
}

void MainMenuButton::AddLanguageMenu (juce::PopupMenu& menu)
{
    const auto session = GetWebServiceSession();
    juce::PopupMenu submenu;
    // The languages are counted by asking until a code comes back empty, so the first empty code
    // ends the list.
    for (int i = 0; GetLanguageCode (i).isNotEmpty(); ++i)
    {
        const auto flag = GetLanguageImage (i);
        // A language without a flag is left out, but its index is still used up. If language 1 has
        // none, the rows carry firstLanguageItem + 0 and + 2, and each id still leads back to the
        // right code.
        if (! flag.isValid())
            continue;
        juce::PopupMenu::Item item;
        item.itemID = firstLanguageItem + i;
        // The tablet form shows the flag as the row's picture and keeps every language enabled.
        if (GetOptions().show_tablet_main_menu.load())
        {
            auto picture = std::make_unique<juce::DrawableImage>();
            picture->setImage (flag);
            item.image = std::move (picture);
        }
        else
        {
            // In the popup form the current language is greyed, so it cannot be picked again.
            item.isEnabled = i != GetCurrentLanguageIndex();
            auto* picture = new MenuImageComponent (flag);
            languageItems.add (picture);
            item.customComponent = picture;
        }
        submenu.addItem (std::move (item));
    }
    // The editing items need a client object, a session that is up and an account with language
    // rights.
    if (ClientServer::GetInstance() != nullptr && session.languageAdmin && session.up)
    {
        submenu.addSeparator();
        AddMenuItem (submenu, editLanguagesItem, "Edit Languages");
        AddMenuItem (submenu, editTranslationsItem, "Edit Translations");
        AddMenuItem (submenu, editStoreTranslationsItem, "Edit Store Translations");
    }
    // The whole submenu is greyed while the web session is still starting.
    AddMenuSubmenu (menu, TRANS ("Language"), submenu, "language_icon.svg", ! session.starting);
}

juce::PopupMenu MainMenuButton::BuildHomeMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto& options = GetOptions();
    // Kiosk mode leaves out the language, settings, full-screen and exit items, the last one
    // unless a debugger is attached. Songs and the store stay.
    const bool kiosk = options.kiosk_mode.load();
    juce::PopupMenu menu;
    // The rows of the previous menu are let go before new ones are added; otherwise the list would
    // grow with each opening.
    languageItems.clear();

    if (! kiosk && HasSeveralLanguages())
        AddLanguageMenu (menu);

    juce::PopupMenu song;
    AddMenuItem (song, newSongItem, "New Song");
    song.addSeparator();
    AddMenuItem (song, openSongItem, "Open Song...");
    song.addSeparator();
    AddRecentSongs (song, homeMenuRecentSongs);
    AddMenuSubmenu (menu, "Song", song, "file_icon.svg");

    if (! kiosk)
        AddMenuItem (menu, settingsItem, TRANS ("Settings"), "options_icon.svg");
    AddMenuItem (menu, storeItem, TRANS ("Store"), "store_cart_icon.svg");
    if (! kiosk)
    {
        const bool fullScreen = IsMainWindowFullScreen();
        // Caption and tick come from the same value, so they cannot disagree.
        AddMenuItem (menu, fullscreenItem, fullScreen ? TRANS ("Exit Fullscreen") : TRANS ("Fullscreen"), "fullscreen_icon.svg",
                 true, fullScreen);
    }
    if (options.render_test_mode.load())
    {
        menu.addSeparator();
        AddMenuItem (menu, renderTestItem, "Run Render Test");
        AddMenuItem (menu, mixdownVerifiedAllItem, "Batch Verified Mixdown");
        menu.addSeparator();
    }
    if (! kiosk || IsDebuggerAttached())
        AddMenuItem (menu, exitItem, TRANS ("Exit"), "exit_icon.svg");
    // Offered just while the server reports new-user mode; picking it ends that mode.
    if (MenuRead (DT_GLOBAL, DF_NEW_USER_MODE).GetBool())
        AddMenuItem (menu, skipStyleLessonsItem, "Skip Style Lessons");
    return menu;
}

juce::PopupMenu MainMenuButton::BuildSongSubmenu()
{
    juce::PopupMenu song;
    AddMenuItem (song, newSongItem, "New Song");
    song.addSeparator();
    AddMenuItem (song, openSongItem, "Open Song...");
    AddMenuItem (song, openTemplateItem, "Open Song Template...");
    juce::PopupMenu recent;
    AddRecentSongs (recent, std::numeric_limits<int>::max());
    AddMenuSubmenu (song, "Open Recent Song", recent, nullptr);
    song.addSeparator();
    // MIDI import is offered only when neither the clip view nor the pattern editor is showing.
    if (! MenuRead (DT_SONG, DF_SHOW_CLIP_VIEW).GetBool() && ! MenuRead (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool())
    {
        AddMenuItem (song, importMidiItem, "Import MIDI File...");
        song.addSeparator();
    }
    const bool recording = MenuRead (DT_SONG, DF_RECORD).GetBool();
    // Saving in place needs a writable song that already has a file name, and no recording in
    // progress. A song never saved therefore has "Save Song" greyed while "Save Song As..." stays
    // available.
    const bool canSave = ! MenuRead (DT_SONG, DF_READ_ONLY).GetBool() && MenuRead (DT_SONG, DF_FILENAME).GetString().isNotEmpty()
                         && ! recording;
    AddMenuItem (song, saveSongItem, TRANS ("Save Song"), nullptr, canSave);
    AddMenuItem (song, saveSongAsItem, TRANS ("Save Song As..."), nullptr, ! recording);
    AddMenuItem (song, saveTemplateItem, TRANS ("Save Song Template..."), nullptr, ! recording);
    song.addSeparator();
    return song;
}

juce::PopupMenu MainMenuButton::BuildHelpMenu()
{
    // The help and privacy items appear once the session knows their addresses. The forum item is
    // there regardless; without a usable address, picking it does nothing, because
    // modalStateFinished checks the address before opening it.
    const auto session = GetWebServiceSession();
    juce::PopupMenu help;
    AddMenuItem (help, lessonsItem, "Lessons...");
    if (session.helpUrl.isNotEmpty())
        AddMenuItem (help, openHelpItem, "Open Help...");
    if (session.privacyUrl.isNotEmpty())
        AddMenuItem (help, privacyItem, "Privacy Policy...");
    AddMenuItem (help, forumItem, "Open Forum...");
    AddMenuItem (help, aboutItem, "About Tinderbolt...");
    return help;
}

juce::PopupMenu MainMenuButton::BuildSongMenu()
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto& options = GetOptions();
    const bool kiosk = options.kiosk_mode.load();
    juce::PopupMenu menu;
    AddMenuItem (menu, homeItem, TRANS ("Home"), "home_icon.svg");
    // In kiosk mode the menu shrinks to "Home", plus the render test in test mode and the exit
    // item under a debugger.
    if (! kiosk)
    {
        AddMenuSubmenu (menu, TRANS ("Song"), BuildSongSubmenu(), "file_icon.svg");
        AddMenuSubmenu (menu, TRANS ("Share"), BuildShareMenu(), "share_icon.svg");
        AddMenuItem (menu, settingsItem, TRANS ("Settings"), "options_icon.svg");
        AddMenuItem (menu, storeItem, TRANS ("Store"), "store_cart_icon.svg");
        const bool fullScreen = IsMainWindowFullScreen();
        AddMenuItem (menu, fullscreenItem, fullScreen ? TRANS ("Exit Fullscreen") : TRANS ("Fullscreen"), "fullscreen_icon.svg",
                 true, fullScreen);
        AddMenuSubmenu (menu, TRANS ("Help"), BuildHelpMenu(), "help_icon.svg");
        // The same item starts and stops learning, so its caption is chosen from the current
        // state; modalStateFinished reads that state again when the item is picked.
        const bool learning = MenuRead (DT_CONTROLLER_ACTION, DF_LEARN_UI).GetBool();
        AddMenuItem (menu, midiLearnItem, learning ? TRANS ("Stop MIDI Learn") : TRANS ("MIDI Learn"), "midi_learn_icon.svg");
        // The mappings item would open an empty list when nothing is mapped, so it is left out
        // then.
        if (MenuRead (DT_CONTROLLER_ACTION, DF_LIST_SIZE).GetInt() > 0)
            AddMenuItem (menu, ccMappingsItem, TRANS ("MIDI CC Mappings"));
    }
    if (options.render_test_mode.load())
        AddMenuItem (menu, renderTestItem, "Run Render Test");
    if (! kiosk || IsDebuggerAttached())
        AddMenuItem (menu, exitItem, TRANS ("Exit"), "exit_icon.svg");
    return menu;
}

juce::PopupMenu MainMenuButton::BuildShareMenu()
{
    juce::PopupMenu menu;
    AddMenuItem (menu, mixdownSongItem, TRANS ("Mixdown Song"));
    AddMenuItem (menu, mixdownTracksItem, TRANS ("Mixdown Tracks Separately"));
    // The upload item is left out for the region "CN".
    if (GetUserRegion() != "CN")
        AddMenuItem (menu, soundCloudItem, TRANS ("Mixdown to SoundCloud.com"));
    AddMenuItem (menu, transferSongItem, TRANS ("Transfer Song"));
    if (GetOptions().render_test_mode.load())
    {
        menu.addSeparator();
        // The verified mixdown of the current song needs a song with a file name; the one for all
        // songs does not depend on it.
        AddMenuItem (menu, mixdownVerifiedItem, TRANS ("Mixdown Verified"), nullptr,
                 MenuRead (DT_SONG, DF_FILENAME).GetString().isNotEmpty());
        AddMenuItem (menu, mixdownVerifiedAllItem, TRANS ("Mixdown Verified All Songs"));
    }
    return menu;
}

//==================================================================================================
// Results.

CommonDialog* MainMenuButton::Confirmation (const juce::String& question)
{
    // Returns before the user has answered. The caller must keep the returned dialog in the
    // pointer that belongs to its command, or DialogFinished will not recognise the answer. The
    // question is passed untranslated, as it is the key for TRANS.
    auto* dialog = new OkCancelDialog (TRANS (question) + "\n\n" + TRANS ("You will lose any unsaved changes."), {});
    dialog->SetDialogListener (this);
    ShowDialog (dialog);
    return dialog;
}

// A negative value is sent on as the stop call's first argument, while 0 sends an empty value
// instead. Saving a template passes -1; "Save Song As..." and the song transfer pass 0.
void MainMenuButton::StopIfPlaying (int first)
{
    if (MenuRead (DT_SONG, DF_PLAY).GetBool())
        CallServer (DT_SONG, DF_STOP, first < 0 ? MenuInt (first) : ServerValue(), MenuBool (true));
}

void MainMenuButton::OpenSongMixdownDialog()
{
    // Only the name is taken from the proposed path; the dialog receives the mixdowns folder
    // separately.
    const auto name = MakeSongMixdownFile (SongName(), " " + TRANS ("Mixdown") + ".wav").getFileName();
    auto* dialog = new MixdownSongDialog (TRANS ("Mixdown Song"), 4, MixdownsFolder(), ".wav", TRANS ("Audio File"), name);
    dialog->SetDialogListener (this);
    // Remembered before the dialog is shown, so the pointer is in place whenever the answer comes.
    mixdownDialog = dialog;
    ShowDialog (dialog);
}

void MainMenuButton::OpenTrackMixdownDialog()
{
    trackMixdownFolder = MakeTrackMixdownFolder (SongName());
    // The folder exists from here on, before the user has confirmed anything. This is why
    // DialogFinished has to remove it after a cancel, and why its path is kept in a member.
    trackMixdownFolder.createDirectory();
    auto* dialog = new MixdownSongDialog (TRANS ("Mixdown Tracks Separately"), 2, MixdownsFolder(), {}, {},
                                          trackMixdownFolder.getFileName());
    dialog->SetDialogListener (this);
    trackMixdownDialog = dialog;
    ShowDialog (dialog);
}

// Carries out the picked item. The two id ranges for recent songs and languages come first and the
// fixed items follow in the switch, so a new fixed id must lie outside both ranges. A closed menu
// matches nothing and ends in the default case.
void MainMenuButton::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    BaseGuiControl::modalStateFinished (result);
    const auto session = GetWebServiceSession();

    if (result >= firstRecentSongItem && result < firstRecentSongItem + 999)
    {
        // The path is fetched now and kept, because the list may have changed by the time the
        // confirmation is answered.
        pendingRecentSong = CallServer (DT_RECENTLY_OPENED_SONGS, DF_NAME, MenuInt (result - firstRecentSongItem)).GetString();
        // A question is asked only if the server reports a song list that is not empty; otherwise
        // there is nothing to lose and the load starts at once.
        if (MenuRead (DT_SONG, DF_LIST_SIZE).GetInt() > 0)
            loadRecentConfirm = Confirmation ("Are you sure you want to load a new song?");
        else
            CallServer (DT_SONG, DF_LOAD, MenuText (pendingRecentSong));
        return;
    }
    if (result >= firstLanguageItem && result < firstLanguageItem + 999)
    {
        // Subtracting the base gives back the index that AddLanguageMenu put into the id.
        ApplyLanguageChange (GetLanguageCode (result - firstLanguageItem));
        return;
    }

    switch (result)
    {
        case importMidiItem:
            ShowLoadFileDialog (juce::String ("*") + FileNames::midiPatternExtension + ";*" + FileNames::midiFileExtension,
                                TRANS ("MIDI Files"), TRANS ("Import MIDI File"),
                                juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::MIDIPatterns)), DT_MIDI_FILE);
            break;
        case midiLearnItem:
        {
            const bool learning = MenuRead (DT_CONTROLLER_ACTION, DF_LEARN_UI).GetBool();
            // The explanation appears when learning is about to start, never when it is being
            // stopped. In that case the mode is not switched here.
            if (! learning && GetOptions().show_midi_mode_info_dialog.load())
                ShowDialog (new LearnModeInfoDialog());
            else
                CallServer (DT_CONTROLLER_ACTION, DF_LEARN_UI, {}, MenuBool (! learning));
            break;
        }
        case ccMappingsItem:
            ShowDialog (new ControllerMapDialog());
            break;
        case homeItem:
            // Nothing is removed yet; the song goes in DialogFinished after an OK.
            goHomeConfirm = Confirmation ("Are you sure you want to return to the home screen?");
            break;
        case fullscreenItem:
            PostMainWindowMessage (fullScreenMessage, 0, {});
            break;
        case newSongItem:
            if (MenuRead (DT_SONG, DF_LIST_SIZE).GetInt() > 0)
                newSongConfirm = Confirmation ("Are you sure you want to create a new Song?");
            else
                CallServer (DT_SONG, DF_LOAD, MenuText ({}));
            break;
        case openSongItem:
            ShowDialog (new OpenSongListDialog (TRANS ("Open Song"), false));
            break;
        case openTemplateItem:
            ShowDialog (new OpenSongListDialog (TRANS ("Open Song Template"), true));
            break;
        case saveSongItem:
            SaveSongCommand();
            break;
        case saveSongAsItem:
            // Playback is stopped before the save begins; "Save Song" leaves that to
            // SaveSongCommand.
            StopIfPlaying (0);
            SaveSong();
            break;
        case saveTemplateItem:
            StopIfPlaying (-1);
            ShowSaveDialog (FileNames::songExtension, TRANS ("Enter the song template's name:"), TRANS ("Save Song Template"),
                            juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::Templates)), DT_SONG, {}, 0, true);
            break;
        case mixdownSongItem:
            OpenSongMixdownDialog();
            break;
        case mixdownVerifiedItem:
            CallServer (DT_SONG, DF_MIXDOWN, MenuInt (16));
            break;
        case mixdownVerifiedAllItem:
            CallServer (DT_SONG, DF_BATCH_VERIFIED_MIXDOWN);
            break;
        case mixdownTracksItem:
            OpenTrackMixdownDialog();
            break;
        case soundCloudItem:
            ShareSongMixdown();
            break;
        case transferSongItem:
            StopIfPlaying (0);
            // There are three cases. A song never saved goes through the save dialog first, with
            // the wish to continue noted beforehand. A saved read-only song has nothing to write,
            // so the transfer dialog opens directly. Other songs are saved in place, and the main
            // window is told to go on with the transfer.
            if (! MenuRead (DT_SONG, DF_HAS_BEEN_SAVED).GetBool())
            {
                SetContinueAfterSave (true);
                SaveSong();
            }
            else if (MenuRead (DT_SONG, DF_READ_ONLY).GetBool())
                ShowDialog (new TransferSongDialog());
            else
            {
                // The flag must be set before the save starts, or a save that finishes at once
                // would not lead on to the transfer.
                if (auto* window = MainWindow::GetPrimary())
                    window->SetTransferAfterSave (true);
                SaveSongCommand();
            }
            break;
        case exitItem:
        {
            auto* dialog = new ExitDialog();
            dialog->SetDialogListener (this);
            exitDialog = dialog;
            ShowDialog (dialog);
            break;
        }
        case settingsItem:
            CallServer (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, {}, MenuBool (true));
            ShowDialog (new OptionsDialog (5));
            break;
        case openHelpItem:
        case privacyItem:
        case forumItem:
        {
            // The three web items differ in their address alone. It comes from the session as read
            // at the top of this method, not from when the menu was built.
            const auto address = result == openHelpItem ? session.helpUrl : result == privacyItem ? session.privacyUrl : session.forumUrl;
            if (IsBrowsableAddress (address))
                juce::URL (address.trim()).launchInDefaultBrowser();
            break;
        }
        case lessonsItem:
            // The question is the same as for "Home", but the separate pointer makes
            // DialogFinished open the lesson screen instead.
            lessonsConfirm = Confirmation ("Are you sure you want to return to the home screen?");
            break;
        case aboutItem:
            ShowDialog (new AboutDialog());
            break;
        case renderTestItem:
            CallServer (DT_SONG, DF_RENDER_TEST);
            break;
        case storeItem:
            ShowStore ({}, {});
            break;
        case editLanguagesItem:
            ShowDialog (new EditLanguagesDialog());   // it registers itself with the client
            break;
        case editTranslationsItem:
            ShowDialog (new EditTranslationsDialog());
            break;
        case editStoreTranslationsItem:
            ShowDialog (new EditStoreTranslationsDialog());
            break;
        case skipStyleLessonsItem:
            // New-user mode is switched off first, so the home screen is requested with the mode
            // already ended.
            CallServer (DT_GLOBAL, DF_NEW_USER_MODE, MenuBool (false));
            CallServer (DT_GLOBAL, DF_SHOW_HOME_SCREEN, MenuBool (true));
            break;
        default:
            break;
    }
}

// Receives the answer of each dialog that this button listens to and runs the command waiting for
// it. A dialog that matches none of the remembered pointers is ignored.
void MainMenuButton::DialogFinished (CommonDialog* dialog, int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    const bool ok = result >= 1;
    // A match also clears the pointer, so one answer cannot run its command twice. The null test
    // matters because an empty remembered pointer would otherwise equal a null dialog.
    auto matches = [dialog] (juce::Component::SafePointer<CommonDialog>& remembered) {
        if (dialog == nullptr || remembered.getComponent() != dialog)
            return false;
        remembered = nullptr;
        return true;
    };

    if (matches (goHomeConfirm))
    {
        if (ok)
        {
            // The song is removed before the home screen is requested; the lesson branch keeps the
            // same order.
            CallServer (DT_SONG, DF_REMOVE);
            CallServer (DT_GLOBAL, DF_SHOW_HOME_SCREEN, MenuBool (true));
        }
    }
    else if (matches (lessonsConfirm))
    {
        if (ok)
        {
            CallServer (DT_SONG, DF_REMOVE);
            CallServer (DT_GLOBAL, DF_SHOW_LESSON_SCREEN, MenuBool (true));
        }
    }
    else if (matches (newSongConfirm))
    {
        if (ok)
            CallServer (DT_SONG, DF_LOAD, MenuText ({}));
    }
    else if (matches (loadRecentConfirm))
    {
        if (ok)
            CallServer (DT_SONG, DF_LOAD, MenuText (pendingRecentSong));
    }
    else if (const bool song = matches (mixdownDialog), tracks = ! song && matches (trackMixdownDialog); song || tracks)
    {
        // The remembered pointer has the general dialog type, so the cast is needed to read the
        // mixdown's own settings. A failed cast is treated like a cancel.
        auto* mixdown = dynamic_cast<MixdownSongDialog*> (dialog);
        if (! ok || mixdown == nullptr)
        {
            // Only an empty folder goes: whatever was written into it stays.
            if (tracks)
                trackMixdownFolder.deleteFile();
            return;
        }
        const bool entire = mixdown->IsEntireSong();
        const auto path = mixdown->GetFileName();
        // The mode combines both choices: 5 for the entire song and 6 for a part of it in one
        // file, 9 and 10 for the same with separate tracks. Separate tracks of a part therefore
        // send 10.
        CallServer (DT_SONG, DF_MIXDOWN, MenuInt (tracks ? (entire ? 9 : 10) : (entire ? 5 : 6)), MenuText (path));
        // The mixdown does not depend on the web client; without one, just this report is left
        // out.
        if (auto* client = ClientServer::GetInstance())
            client->QueueRequest (mixdownRequest, path, entire ? "1" : "0", tracks ? "1" : "0", {});
    }
    else if (matches (exitDialog))
    {
        if (ok)
            RequestShellQuit();
    }
}
