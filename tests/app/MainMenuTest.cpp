// The main, song and share menus on the real server: their items over the options and the
// server's state, what each chosen id does (calls in order, dialogs and their answers), the
// mixdown folders, the addresses the browser may open, the safe-mode question and the save
// command; goldens of the home and song menus in the shared popup window.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/MainMenuButton.h"
#include "online/client/ClientServer.h"
#include "online/store/StorePackageList.h"
#include "app/SchemeMetrics.h"
#include "app/TabletMenu.h"
#include "app/MainWindowContentComponent.h"
#include "app/ShareMenuButton.h"
#include "app/OptionsData.h"
#include "app/OptionsDialog.h"
#include "app/ShellQuit.h"
#include "home/languages/LanguageManager.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "tests/common/TestSupport.h"
#include "ui/AboutDialog.h"
#include "ui/DialogStack.h"
#include "ui/FileDialogs.h"
#include "ui/NameDialogs.h"
#include "ui/PopupWindow.h"
#include "ui/SaveDialogs.h"
#include "ui/SmallDialogs.h"
#include "tests/home/LanguagePacks.h"

namespace
{
/** A menu as lines: "id text" with [off], [ticked] and [icon] marks, "---" for a separator and
    "> " before the items of a submenu. */
juce::StringArray Describe (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add (indent + "---");
            continue;
        }
        // A row with a submenu shows "sub" in place of its id. A language row has no text, so only
        // its id and marks appear, as in "67002 [picture]".
        juce::StringArray parts { item.subMenu != nullptr ? juce::String ("sub") : juce::String (item.itemID) };
        if (item.text.isNotEmpty())
            parts.add (item.text);
        if (! item.isEnabled)
            parts.add ("[off]");
        if (item.isTicked)
            parts.add ("[ticked]");
        if (item.image != nullptr)
            parts.add ("[icon]");
        if (item.customComponent != nullptr)
            parts.add ("[picture]");
        const auto line = indent + parts.joinIntoString (" ");
        lines.add (line.trimEnd());
        // The indent grows with each level, so an item two submenus deep starts with "> > ".
        if (item.subMenu != nullptr)
            lines.addArray (Describe (*item.subMenu, indent + "> "));
    }
    return lines;
}

// Turns a braced list of literals into a StringArray, so that expected menus can be written inline
// in the case tables.
juce::StringArray Lines (std::initializer_list<const char*> lines)
{
    juce::StringArray result;
    for (auto* line : lines)
        result.add (line);
    return result;
}

// Holds a home button and a song button over the harness and its server. Work on components goes
// through ui.Run, and Flush follows where the result arrives on a later turn, such as a dialog
// opening. Tests either build a menu and read its lines, or hand an id to the buttons and look at
// the recorded calls and the top dialog.
class MainMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& options = GetOptions();
        // The options are shared by the whole process, so those that change the menus are set here
        // and do not carry over from another test. With the MIDI information dialog off, the learn
        // item acts at once.
        options.kiosk_mode = false;
        options.render_test_mode = false;
        options.show_midi_mode_info_dialog = false;
        options.show_tablet_main_menu = false;
        // These hooks capture the fixture and read its members at each call, so a test changes the
        // answer by assigning debugger or region. TearDown has to clear them before the fixture
        // goes.
        MainMenuButton::SetDebuggerQuery ([this] { return debugger; });
        MainMenuButton::SetRegionQuery ([this] { return region; });
        // An empty device list keeps the options dialog independent of the MIDI hardware on the
        // machine.
        OptionsDialog::SetMidiDeviceProvider ([] (bool) { return juce::StringArray(); });
        // An exit is counted here and does not end the test program.
        SetQuitRequestHandler ([this] { ++quitRequests; });
        client.RecordRequestsForTest();
        ui.Run ([&] { ClientServer::SetInstance (&client); });
        // Rendering runs are the render test's and the mixdown's own tests; here only their calls.
        ui.AddTestHandlers ({ DF_RENDER_TEST, DF_BATCH_VERIFIED_MIXDOWN, DF_MIXDOWN });
        // Recording starts before the buttons are made; Choose therefore throws away whatever was
        // called earlier.
        ui.RecordEveryCall();
        home = ui.Make<MainMenuButton> (MainMenuButton::homeMenu);
        song = ui.Make<MainMenuButton> (MainMenuButton::songMenu);
        ui.Run ([&] {
            // The two buttons are placed apart so that a click at one cannot land on the other.
            ui.Show (*home, { 20, 20, 65, 40 });
            ui.Show (*song, { 100, 20, 65, 40 });
        });
    }

    void TearDown() override
    {
        // Popup and dialogs close first and their queued work is flushed while the buttons still
        // exist, because a closing menu or dialog reports its result to a button.
        ui.Run ([&] {
            PopupWindow::GetShared()->Hide();
            ui.GetDialogs().CloseAllDialogs();
        });
        ui.Flush();
        home.reset();
        song.reset();
        // The instance is a plain pointer to a member of the fixture, so it is cleared before that
        // member is destroyed.
        ui.Run ([&] { ClientServer::SetInstance (nullptr); });
        MainMenuButton::SetDebuggerQuery ({});
        MainMenuButton::SetRegionQuery ({});
        OptionsDialog::SetMidiDeviceProvider ({});
        SetQuitRequestHandler ({});
        SetWebServiceSessionForTest ({});
        ui.Run ([&] { languages.reset(); });
        // Packs written by one test must not be scanned by the next.
        LibraryRoot().getChildFile ("locales").deleteRecursively();
    }

    static juce::File LibraryRoot() { return juce::File (GetOptions().library_root.Get()); }

    /** The library's language packs, scanned by a new manager. */
    void InstallLanguages (const std::vector<LanguagePacks::Pack>& packs)
    {
        ui.Run ([&] {
            // The old manager goes before its files are deleted. The new one is made last, once
            // every pack is on disk, because it scans as it is constructed.
            languages.reset();
            LibraryRoot().getChildFile ("locales").deleteRecursively();
            for (const auto& pack : packs)
                LanguagePacks::Write (LibraryRoot(), pack);
            languages = std::make_unique<LanguageManager> (LibraryRoot());
        });
    }

    juce::StringArray HomeMenu()
    {
        juce::StringArray lines;
        // Builds the menu without showing it, so the lines can be read with no popup window
        // involved.
        ui.Run ([&] { lines = Describe (home->BuildHomeMenu()); });
        return lines;
    }

    juce::StringArray SongMenu()
    {
        juce::StringArray lines;
        ui.Run ([&] { lines = Describe (song->BuildSongMenu()); });
        return lines;
    }

    /** The id chosen, as the popup window hands it over; then what was called, without reads. */
    juce::StringArray Choose (int id)
    {
        // Calls left from earlier steps are dropped first, so the result holds only what this id
        // caused. The song button receives ids of both menus, as one handler serves them.
        ui.TakeServerCalls();
        ui.Run ([&] { song->modalStateFinished (id); });
        ui.Flush();
        return Actions();
    }

    juce::StringArray Actions()
    {
        juce::StringArray actions;
        for (const auto& line : ui.TakeServerCalls())
        {
            // A line has the form "type function parameter value parameter", so words[1] is the
            // function, words[2] the first parameter and words[3] the value.
            const auto words = juce::StringArray::fromTokens (line, " ", {});
            if (words[1] == "DF_AUDITION")
                continue; // the file browser's preview stopping as it closes
            static const juce::StringArray reads { "DF_NAME", "DF_VST_SCAN_DIRECTORY", "DF_MIDI_INPUT_DEVICE_NAME",
                                                   "DF_MIDI_OUTPUT_DEVICE_NAME", "DF_SIZE" };
            // A call counts as an action when it carries a value, when it has a first parameter
            // and is not a listed read, or when it is one of the named functions that take
            // nothing. Thus "DT_SONG DF_LOAD str: - -" is kept and "DT_SONG DF_SAVE - - -" is
            // dropped. A new action without value or parameter has to be named here to be seen.
            if (words[3] != "-" || words[2] != "-" && ! reads.contains (words[1]) || words[1] == "DF_REMOVE" || words[1] == "DF_RENDER_TEST"
                || words[1] == "DF_BATCH_VERIFIED_MIXDOWN")
                actions.add (line);
        }
        return actions;
    }

    /** The top dialog as "class-or-message:title", empty when none. */
    juce::String TopDialog()
    {
        juce::String text;
        ui.Run ([&] {
            if (auto* top = ui.GetDialogs().GetTop())
            {
                auto& dialog = top->GetDialog();
                auto* message = dynamic_cast<OkCancelDialog*> (&dialog);
                // A dialog name equal to the title tells nothing new, so a message dialog then
                // shows its text. The load question has no title and reads as its message followed
                // by a bare colon; the options dialog reads "OptionsDialog:Tinderbolt Settings".
                const bool named = dialog.getName().isNotEmpty() && dialog.getName() != dialog.GetTitle();
                text = (named || message == nullptr ? dialog.getName() : message->GetMessageLabel().getText()) + ":" + dialog.GetTitle();
            }
        });
        return text;
    }

    void Answer (int result)
    {
        // A dialog must be open, since the top one is used without a check. In these tests 1
        // confirms and 0 cancels; the flush lets the answer's handler run.
        ui.Run ([&] { ui.GetDialogs().GetTop()->GetDialog().CloseDialog (result); });
        ui.Flush();
    }

    SongData* AddSong (const juce::String& name)
    {
        SongData* made = nullptr;
        ui.Run ([&] {
            made = ui.GetServer().AddSong (name);
            // The current song belongs to the server's set, so it is changed under the server
            // lock.
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            ui.GetServer().GetSet().SetCurrentSong (made);
        });
        return made;
    }

    // The harness is declared first and so destroyed last, after the language manager, the client
    // and the buttons that were used with it.
    UiHarness ui;
    std::unique_ptr<LanguageManager> languages;
    ClientServer client;
    std::shared_ptr<MainMenuButton> home, song;
    bool debugger = false;
    juce::String region { "DE" };
    // Atomic, so the quit handler and the test body may touch the count from different threads.
    std::atomic<int> quitRequests { 0 };
};
}

TEST_F (MainMenu, TheHomeMenuFollowsKioskRenderTestDebuggerLanguagesAndNewUserMode)
{
    struct Case
    {
        const char* name;
        bool kiosk, renderTest, debugger, threeLanguages, newUser;
        juce::StringArray expected;
    };
    // The home menu offers only these two song items. With no recent songs the submenu ends in its
    // second separator.
    const auto song = Lines ({ "sub Song [icon]", "> 1901 New Song", "> ---", "> 1902 Open Song...", "> ---" });
    auto with = [] (juce::StringArray first, const juce::StringArray& more) { first.addArray (more); return first; };
    // The kiosk row also installs three languages, which shows that kiosk mode hides the Language
    // submenu as well as Settings and Fullscreen.
    const Case cases[] = {
        { "plain", false, false, false, false, false,
          with (song, Lines ({ "1950 Settings [icon]", "1981 Store [icon]", "1868 Fullscreen [icon]", "1940 Exit [icon]" })) },
        { "kiosk", true, false, false, true, false, with (song, Lines ({ "1981 Store [icon]" })) },
        { "kiosk under a debugger", true, false, true, false, false, with (song, Lines ({ "1981 Store [icon]", "1940 Exit [icon]" })) },
        { "render test mode", false, true, false, false, false,
          with (song, Lines ({ "1950 Settings [icon]", "1981 Store [icon]", "1868 Fullscreen [icon]", "---", "1980 Run Render Test",
                               "1936 Batch Verified Mixdown", "---", "1940 Exit [icon]" })) },
        { "three languages", false, false, false, true, false,
          with (with (Lines ({ "sub Language [icon]", "> 67000 [off] [picture]", "> 67002 [picture]" }), song),
                Lines ({ "1950 Settings [icon]", "1981 Store [icon]", "1868 Fullscreen [icon]", "1940 Exit [icon]" })) },
        { "new user", false, false, false, false, true,
          with (song, Lines ({ "1950 Settings [icon]", "1981 Store [icon]", "1868 Fullscreen [icon]", "1940 Exit [icon]",
                               "1985 Skip Style Lessons" })) },
    };
    for (const auto& c : cases)
    {
        // Each row sets every condition, on or off, so no row depends on the one before it.
        GetOptions().kiosk_mode = c.kiosk;
        GetOptions().render_test_mode = c.renderTest;
        debugger = c.debugger;
        // The second language's flag is no picture, so it has no item.
        if (c.threeLanguages)
        {
            // Language ids are 67000 plus the pack's index. Spanish at index 1 is left out but
            // keeps its number, so French stays 67002. English is the active language, hence the
            // [off] on 67000.
            LanguagePacks::Pack damaged ("es");
            damaged.damagedFlag = true;
            InstallLanguages ({ LanguagePacks::Pack ("en"), damaged, LanguagePacks::Pack ("fr", juce::Colours::blue) });
        }
        else
        {
            InstallLanguages ({ LanguagePacks::Pack ("en") });
        }
        // The new-user mode is the marker file's presence in the User folder.
        const auto marker = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::User)).getChildFile ("new_user");
        if (c.newUser)
            marker.create();
        else
            marker.deleteFile();
        EXPECT_EQ (HomeMenu(), c.expected) << c.name;
    }
}

TEST_F (MainMenu, TheHomeMenuListsTheFirstFourRecentSongsByName)
{
    // The song opened last comes first in the list, so the names are added backwards to end up as
    // One, Two, Three, Four, Five.
    ui.Run ([&] {
        auto& recent = ui.GetServer().GetServer().GetSetManager();
        for (auto* name : { "/songs/Five.song", "/songs/Four.song", "/songs/Three.song", "/songs/Two.song", "/songs/One.song" })
            recent.AddRecentlyOpened (name);
    });
    const auto menu = HomeMenu();
    EXPECT_EQ (menu[5], "> 68000 One");
    EXPECT_EQ (menu[8], "> 68003 Four");
    EXPECT_EQ (menu[9], "1950 Settings [icon]") << "four at most";

    // Choosing one with no song open loads it at once; with a song open it asks first.
    EXPECT_EQ (Choose (68001), juce::StringArray ("DT_SONG DF_LOAD str:/songs/Two.song - -"));
    AddSong ("Open");
    // Nothing may reach the server until the question has been answered.
    EXPECT_EQ (Choose (68002), juce::StringArray());
    EXPECT_EQ (TopDialog(), "Are you sure you want to load a new song?\n\nYou will lose any unsaved changes.:");
    Answer (1);
    EXPECT_EQ (Actions(), juce::StringArray ("DT_SONG DF_LOAD str:/songs/Three.song - -"));
}

TEST_F (MainMenu, TheSongMenuFollowsKioskLearnModeMappingsAndTheSongsState)
{
    AddSong ("Take");
    // This song is new and has no file, so Save Song is off while both "as" forms are on. Open
    // Recent Song is an empty submenu, as nothing has been opened yet.
    const auto full = Lines ({
        "1864 Home [icon]",
        "sub Song [icon]", "> 1901 New Song", "> ---", "> 1902 Open Song...", "> 1903 Open Song Template...",
        "> sub Open Recent Song", "> ---", "> 1833 Import MIDI File...", "> ---", "> 1905 Save Song [off]",
        "> 1906 Save Song As...", "> 1907 Save Song Template...", "> ---",
        "sub Share [icon]", "> 1934 Mixdown Song", "> 1937 Mixdown Tracks Separately", "> 1938 Mixdown to SoundCloud.com",
        "> 1939 Transfer Song",
        "1950 Settings [icon]", "1981 Store [icon]", "1868 Fullscreen [icon]",
        "sub Help [icon]", "> 1970 Lessons...", "> 1972 Open Forum...", "> 1971 About Tinderbolt...",
        "1844 MIDI Learn [icon]", "1940 Exit [icon]" });
    EXPECT_EQ (SongMenu(), full);

    // Kiosk mode keeps Home, and Exit only under a debugger; render-test mode adds its item.
    GetOptions().kiosk_mode = true;
    EXPECT_EQ (SongMenu(), Lines ({ "1864 Home [icon]" }));
    GetOptions().render_test_mode = true;
    debugger = true;
    // Three conditions meet here: kiosk mode removes most items, render-test mode adds its run and
    // the debugger brings Exit back.
    EXPECT_EQ (SongMenu(), Lines ({ "1864 Home [icon]", "1980 Run Render Test", "1940 Exit [icon]" }));
    GetOptions().kiosk_mode = false;
    GetOptions().render_test_mode = false;

    // Learning, a learned action, the help addresses: their items change or appear.
    ui.Run ([&] { CallServer (DT_CONTROLLER_ACTION, DF_LEARN_UI, {}, ServerValue::FromBool (true)); });
    // The help and privacy items depend on the session having their addresses, so this session
    // fills both.
    WebServiceSession session;
    session.helpUrl = "https://help.example.org";
    session.privacyUrl = "https://privacy.example.org";
    SetWebServiceSessionForTest (session);
    const auto learning = SongMenu();
    EXPECT_TRUE (learning.contains ("1844 Stop MIDI Learn [icon]"));
    EXPECT_TRUE (learning.contains ("> 1968 Open Help..."));
    EXPECT_TRUE (learning.contains ("> 1969 Privacy Policy..."));
    // Learning is server state and is switched off again before the save items are checked.
    ui.Run ([&] { CallServer (DT_CONTROLLER_ACTION, DF_LEARN_UI, {}, ServerValue::FromBool (false)); });

    // With a song that has a file, Save Song is enabled; while recording no save item is.
    // The song's file name comes from a test handler: a saved song is the save tests' work.
    ui.AddTestHandlers ({ DF_FILENAME });
    ui.SetState (DT_SONG, DF_FILENAME, ServerValue::FromString ("/songs/Take.song"));
    EXPECT_TRUE (SongMenu().contains ("> 1905 Save Song"));
    ui.AddTestHandlers ({ DF_RECORD });
    // The file name set above stays, so recording alone is what turns Save Song off here.
    ui.SetState (DT_SONG, DF_RECORD, ServerValue::FromBool (true));
    const auto recording = SongMenu();
    for (auto* line : { "> 1905 Save Song [off]", "> 1906 Save Song As... [off]", "> 1907 Save Song Template... [off]" })
        EXPECT_TRUE (recording.contains (line)) << line;
}

TEST_F (MainMenu, TheShareMenuLeavesSoundCloudOutInChinaAndOffersTheVerifiedMixdownsInRenderTestMode)
{
    struct Case { const char* region; bool renderTest; bool fileName; juce::StringArray expected; };
    // Only the region "CN" drops the SoundCloud item; an empty region keeps it. The last two rows
    // differ only in the file name, which is what enables Mixdown Verified.
    const Case cases[] = {
        { "DE", false, false, Lines ({ "1934 Mixdown Song", "1937 Mixdown Tracks Separately", "1938 Mixdown to SoundCloud.com",
                                       "1939 Transfer Song" }) },
        { "CN", false, false, Lines ({ "1934 Mixdown Song", "1937 Mixdown Tracks Separately", "1939 Transfer Song" }) },
        { "", false, false, Lines ({ "1934 Mixdown Song", "1937 Mixdown Tracks Separately", "1938 Mixdown to SoundCloud.com",
                                     "1939 Transfer Song" }) },
        { "DE", true, false, Lines ({ "1934 Mixdown Song", "1937 Mixdown Tracks Separately", "1938 Mixdown to SoundCloud.com",
                                      "1939 Transfer Song", "---", "1935 Mixdown Verified [off]", "1936 Mixdown Verified All Songs" }) },
        { "DE", true, true, Lines ({ "1934 Mixdown Song", "1937 Mixdown Tracks Separately", "1938 Mixdown to SoundCloud.com",
                                     "1939 Transfer Song", "---", "1935 Mixdown Verified", "1936 Mixdown Verified All Songs" }) },
    };
    AddSong ("Take");
    ui.AddTestHandlers ({ DF_FILENAME });
    for (const auto& c : cases)
    {
        region = c.region;
        GetOptions().render_test_mode = c.renderTest;
        // An empty name stands for a song without a file. It is set for each row, since the
        // handler keeps its last value.
        ui.SetState (DT_SONG, DF_FILENAME, ServerValue::FromString (c.fileName ? "/songs/Take.song" : ""));
        juce::StringArray lines;
        // The share menu is built by a static function, so neither of the fixture's buttons takes
        // part.
        ui.Run ([&] { lines = Describe (MainMenuButton::BuildShareMenu()); });
        EXPECT_EQ (lines, c.expected) << c.region << " " << c.renderTest;
    }
}

TEST_F (MainMenu, ChosenIdsCallTheServerOrOpenTheirDialogs)
{
    struct Case
    {
        int id;
        juce::StringArray calls;
        const char* dialog;      // the dialog on top afterwards ("" none)
        int answer;              // -1 leaves it open
        juce::StringArray afterAnswer;
    };
    // The colon at the end belongs to the form of TopDialog: these questions have an empty title
    // after it.
    const auto lose = juce::String ("\n\nYou will lose any unsaved changes.:");
    // The order of the rows counts. The first 1844 turns learning on and the second turns it off
    // again. Exit stops both kinds of learning before it asks, so its two calls are there even
    // when the answer is no. An unknown id such as 4242 and the 0 of a dismissed menu do nothing.
    const Case cases[] = {
        { 1864, {}, "Are you sure you want to return to the home screen?", 0, {} },
        { 1844, Lines ({ "DT_CONTROLLER_ACTION DF_LEARN_UI - bool:true -" }), "", -1, {} },
        { 1844, Lines ({ "DT_CONTROLLER_ACTION DF_LEARN_UI - bool:false -" }), "", -1, {} },
        { 1901, {}, "Are you sure you want to create a new Song?", 1, Lines ({ "DT_SONG DF_LOAD str: - -" }) },
        { 1864, {}, "Are you sure you want to return to the home screen?", 1,
          Lines ({ "DT_SONG DF_REMOVE - - -", "DT_GLOBAL DF_SHOW_HOME_SCREEN bool:true - -" }) },
        { 1970, {}, "Are you sure you want to return to the home screen?", 1,
          Lines ({ "DT_SONG DF_REMOVE - - -", "DT_GLOBAL DF_SHOW_LESSON_SCREEN bool:true - -" }) },
        { 1950, Lines ({ "DT_GLOBAL DF_HIDE_PLUGIN_EDITOR - bool:true -" }), "OptionsDialog:Tinderbolt Settings", -1, {} },
        { 1971, {}, "AboutDialog", -1, {} },
        { 1857, {}, "ControllerMapDialog:MIDI Controller Map", -1, {} },
        { 1902, {}, "OpenSongListDialog:Open Song", -1, {} },
        { 1903, {}, "OpenSongListDialog:Open Song Template", -1, {} },
        { 1980, Lines ({ "DT_SONG DF_RENDER_TEST - - -" }), "", -1, {} },
        { 1935, Lines ({ "DT_SONG DF_MIXDOWN int:16 - -" }), "", -1, {} },
        { 1936, Lines ({ "DT_SONG DF_BATCH_VERIFIED_MIXDOWN - - -" }), "", -1, {} },
        { 1985, Lines ({ "DT_GLOBAL DF_NEW_USER_MODE bool:false - -", "DT_GLOBAL DF_SHOW_HOME_SCREEN bool:true - -" }), "", -1, {} },
        { 1981, {}, ":Store is offline", -1, {} },
        { 1940, Lines ({ "DT_GLOBAL DF_LEARN - bool:false -", "DT_CONTROLLER_ACTION DF_LEARN_UI - bool:false -" }),
          "Do you really want to exit?", 0, {} },
        { 1906, {}, "Save Song:Save Song", -1, {} },
        { 1907, {}, "Save Song Template:Save Song Template", -1, {} },
        { 1833, {}, "Import MIDI File:Import MIDI File", -1, {} },
        { 1934, {}, "Mixdown Song:Mixdown Song", -1, {} },
        // A song never saved is named and saved first; the transfer follows the save.
        { 1939, {}, "Save Song:Save Song", -1, {} },
        { 4242, {}, "", -1, {} },
        { 0, {}, "", -1, {} },
    };
    // With no song open, "New Song" loads one at once.
    EXPECT_EQ (Choose (1901), juce::StringArray ("DT_SONG DF_LOAD str: - -"));
    EXPECT_EQ (TopDialog(), "");
    for (const auto& c : cases)
    {
        // A confirmed return to the home screen removes the song, as the 1864 and 1970 rows do.
        // The rows after them expect the questions that need an open song, so one is added
        // whenever the list is empty.
        bool noSong = false;
        ui.Run ([&] { noSong = CallServerDirect (DT_SONG, DF_LIST_SIZE).GetInt() == 0; });
        if (noSong)
            AddSong ("Open");
        EXPECT_EQ (Choose (c.id), c.calls) << c.id;
        auto top = TopDialog();
        const juce::String expected (c.dialog);
        // The table holds only the start of these questions; the shared ending is added here. The
        // about dialog is known by its type, not by name or title.
        if (expected.startsWith ("Are you sure"))
            EXPECT_EQ (top, expected + lose) << c.id;
        else if (expected == "AboutDialog")
            ui.Run ([&] { EXPECT_NE (dynamic_cast<AboutDialog*> (&ui.GetDialogs().GetTop()->GetDialog()), nullptr); });
        else if (expected == "Do you really want to exit?")
            EXPECT_EQ (top, expected + ":") << c.id;
        else
            EXPECT_EQ (top, expected) << c.id;
        if (c.answer >= 0)
        {
            Answer (c.answer);
            EXPECT_EQ (Actions(), c.afterAnswer) << c.id << " answered " << c.answer;
        }
        // A dialog left open would be taken for the next row's, so all are closed, and calls made
        // by the closing are thrown away.
        ui.Run ([&] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
        ui.TakeServerCalls();
    }
    EXPECT_EQ (quitRequests.load(), 0) << "a cancelled exit question";

    // A confirmed exit asks to quit.
    Choose (1940);
    // The quit handler set in SetUp only counts, so the test goes on after a confirmed exit.
    Answer (1);
    EXPECT_EQ (quitRequests.load(), 1);

    // The learn item shows its information first when asked to.
    GetOptions().show_midi_mode_info_dialog = true;
    // The learn call is held back while the information dialog is up; with that option off, the
    // same id calls the server directly.
    EXPECT_EQ (Choose (1844), juce::StringArray());
    ui.Run ([&] { EXPECT_NE (dynamic_cast<LearnModeInfoDialog*> (&ui.GetDialogs().GetTop()->GetDialog()), nullptr); });
}

TEST_F (MainMenu, MixdownsStayInsideMixdownsAndACancelledTrackMixdownRemovesItsEmptyFolder)
{
    const juce::File mixdowns (GetOptions().GetLibraryFolderPath (LibraryFolder::Mixdowns));
    struct Case { const char* name; const char* folder; };
    // The names contain parent steps, slashes, only dots or nothing at all, which would lead out
    // of Mixdowns or name no folder if they were joined to the path as they are.
    const Case cases[] = {
        { "Groove", "Groove Track Mixdown" },
        { "../../etc/passwd", "_.._etcpasswd Track Mixdown" },
        { "a/b", "ab Track Mixdown" },
        { "..", "_ Track Mixdown" },
        { "", "Song Track Mixdown" },
    };
    for (const auto& c : cases)
    {
        const auto folder = MainMenuButton::MakeTrackMixdownFolder (c.name);
        EXPECT_TRUE (folder.isAChildOf (mixdowns)) << c.name << " -> " << folder.getFullPathName();
        // Being somewhere below Mixdowns is not enough: the folder must lie directly in it, so no
        // part of a song name may act as a folder.
        EXPECT_EQ (folder.getParentDirectory(), mixdowns) << c.name;
        EXPECT_FALSE (folder.getFileName().contains ("/")) << c.name;
        juce::ignoreUnused (c.folder);
        // The single-file mixdown builds its path from the same song name and has to keep the same
        // rule.
        const auto ogg = MakeSongMixdownFile (c.name, ".ogg");
        EXPECT_EQ (ogg.getParentDirectory(), mixdowns) << c.name;
    }
    EXPECT_EQ (MainMenuButton::MakeTrackMixdownFolder ("Groove").getFileName(), "Groove Track Mixdown");

    // A taken folder gives the next numbered name.
    ASSERT_TRUE (mixdowns.getChildFile ("Groove Track Mixdown").createDirectory());
    // The number goes between the song's name and the suffix, so the folder still ends in "Track
    // Mixdown".
    EXPECT_EQ (MainMenuButton::MakeTrackMixdownFolder ("Groove").getFileName(), "Groove #2 Track Mixdown");

    // The dialog: its folder exists while it is open; a cancel removes it again.
    AddSong ("../Groove");
    Choose (1937);
    juce::File folder;
    // The path is kept in a local because it is needed after the dialog has closed, to see whether
    // the folder is gone.
    ui.Run ([&] { folder = song->GetTrackMixdownFolder(); });
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getParentDirectory(), mixdowns);
    EXPECT_TRUE (TopDialog().endsWith (":Mixdown Tracks Separately"));
    // The folder is still empty, so cancelling may delete it without losing any audio.
    Answer (0);
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (Actions(), juce::StringArray());

    // Confirmed, the separate-tracks mixdown of the entire song goes to the server and the client.
    Choose (1937);
    ui.Run ([&] {
        folder = song->GetTrackMixdownFolder();
        auto* dialog = dynamic_cast<MixdownSongDialog*> (&ui.GetDialogs().GetTop()->GetDialog());
        // A failed ASSERT leaves only this lambda, not the test, but it does keep the null dialog
        // from being used below.
        ASSERT_NE (dialog, nullptr);
        dialog->GetEntireSongToggle().setToggleState (true, juce::sendNotification);
        // triggerClick posts the click for a later turn, so the calls can be read only after the
        // flush that follows.
        dialog->GetOkButton().triggerClick();
    });
    ui.Flush();
    const auto actions = Actions();
    ASSERT_EQ (actions.size(), 1) << actions.joinIntoString (" | ");
    // The call carries the very folder the dialog had created, so the tracks go where the user was
    // shown.
    EXPECT_EQ (actions[0], "DT_SONG DF_MIXDOWN int:9 str:" + folder.getFullPathName() + " -");
    EXPECT_TRUE (folder.isDirectory()) << "kept for the mixdown";
    ui.Run ([&] {
        // One confirmation also leads to exactly one request to the client, apart from the server
        // call checked above.
        const auto requests = client.TakeRequests();
        ASSERT_EQ (requests.size(), 1);
        EXPECT_TRUE (requests[0].startsWith ("16 ")) << requests[0];
        EXPECT_TRUE (requests[0].endsWith ("|1|1|")) << requests[0];
    });
}

TEST_F (MainMenu, OnlyWebAddressesGoToTheBrowser)
{
    struct Case { const char* address; bool browsable; };
    const Case cases[] = {
        { "https://help.example.org/page", true }, { "http://forum.example.org", true }, { "HTTPS://Example.org", true },
        { "", false }, { "file:///etc/passwd", false }, { "javascript:alert(1)", false }, { "/usr/bin/xterm", false },
        { "ftp://example.org", false }, { "https://", false }, { "smb://share/x", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MainMenuButton::IsBrowsableAddress (c.address), c.browsable) << c.address;

    // An address that is not a web page is not opened: the item does nothing at all.
    WebServiceSession session;
    // The address comes from the session, so the item checks it when chosen. With this one it
    // gives neither a call nor a dialog.
    session.helpUrl = "file:///etc/passwd";
    SetWebServiceSessionForTest (session);
    EXPECT_EQ (Choose (1968), juce::StringArray());
    EXPECT_EQ (TopDialog(), "");
}

TEST_F (MainMenu, TheSafeModeQuestionShowsTheDialogAndAnswersYesAtOnce)
{
    bool answer = false;
    // Confirm returns true before anyone has answered. The dialog appears only after the flush, so
    // it informs the user and does not hold up the caller.
    ui.Run ([&] { answer = home->Confirm ("Big Synth"); });
    EXPECT_TRUE (answer);
    ui.Flush();
    EXPECT_EQ (TopDialog(), "Load Big Synth ?:SAFEMODE Plugin Load Confirmation");
}

TEST_F (MainMenu, TheSaveCommandWarnsWhileRecordingAndDoesNothingInKioskMode)
{
    AddSong ("Take");
    // Test handlers take over these three functions, so the test decides whether the song is
    // recording or saved, and no file is written.
    ui.AddTestHandlers ({ DF_RECORD, DF_SAVE, DF_HAS_BEEN_SAVED });
    ui.SetState (DT_SONG, DF_HAS_BEEN_SAVED, ServerValue::FromBool (true));

    ui.SetState (DT_SONG, DF_RECORD, ServerValue::FromBool (true));
    // The menu turns Save Song off while recording, but the id can still reach the handler, which
    // therefore checks for itself.
    EXPECT_EQ (Choose (1905), juce::StringArray());
    EXPECT_EQ (TopDialog(), "Cannot save while recording:Warning");
    ui.Run ([&] { ui.GetDialogs().CloseAllDialogs(); });
    ui.Flush();

    GetOptions().kiosk_mode = true;
    // Recording is ended first, so that kiosk mode is the only thing left to stop the save.
    ui.SetState (DT_SONG, DF_RECORD, ServerValue::FromBool (false));
    EXPECT_EQ (Choose (1905), juce::StringArray());
    EXPECT_EQ (TopDialog(), "");

    GetOptions().kiosk_mode = false;
    ui.TakeServerCalls();
    ui.Run ([&] { SaveSongCommand(); });
    bool saved = false;
    // The raw calls are searched because Actions drops this line: DF_SAVE has neither a parameter
    // nor a value.
    for (const auto& call : ui.TakeServerCalls())
        saved = saved || call == "DT_SONG DF_SAVE - - -";
    EXPECT_TRUE (saved) << "a saved song saves in place";

    // A song never saved asks for its name.
    ui.SetState (DT_SONG, DF_HAS_BEEN_SAVED, ServerValue::FromBool (false));
    ui.Run ([&] { SaveSongCommand(); });
    ui.Flush();
    ui.Run ([&] { EXPECT_NE (dynamic_cast<SaveDialog*> (&ui.GetDialogs().GetTop()->GetDialog()), nullptr); });
}

TEST_F (MainMenu, SwitchingToTheActiveLanguageDoesNothingAndAnotherOneSendsTheSessionRequests)
{
    // German gets index 0 and English index 1, so id 67000 chosen below means German while English
    // is active.
    InstallLanguages ({ LanguagePacks::Pack ("de", juce::Colours::gold), LanguagePacks::Pack ("en") });
    std::unique_ptr<StorePackageList> store;
    ui.Run ([&] {
        store = std::make_unique<StorePackageList>();
        StorePackageList::SetInstance (store.get());
        // Requests sent while the store list was being made are dropped, so the next check sees
        // only those of the language change.
        client.TakeRequests();
        ApplyLanguageChange ("en");
        EXPECT_EQ (client.TakeRequests(), juce::StringArray());
        // The list started its thread once when it was constructed; a count of 1 means the thread
        // was not restarted.
        EXPECT_EQ (store->GetNumThreadStarts(), 1) << "the same language keeps the store's thread";
    });
    EXPECT_EQ (Choose (67000), juce::StringArray());
    ui.Run ([&] {
        // The two requests are compared in order, so sending them the other way round fails too.
        EXPECT_EQ (client.TakeRequests(), juce::StringArray ("2 0|||", "1 |||"));
        EXPECT_EQ (GetCurrentLanguageIndex(), 0);
        EXPECT_TRUE (LibraryRoot().getChildFile ("Skins/Splash/splash_de.png").existsAsFile()) << "the pack's splash came in";
        EXPECT_EQ (store->GetNumThreadStarts(), 2) << "another language restarts the store's thread once";
        EXPECT_TRUE (store->isThreadRunning());
        store.reset();
    });
}

TEST_F (MainMenu, AClickBuildsTheMenuOnALaterTurnAndShowsItInTheSharedPopupWindow)
{
    // A click only queues the building of the menu, so the popup can be looked at after the flush
    // and not before.
    ui.Click (*home, { 10, 10 });
    ui.Flush();
    ui.Run ([&] {
        auto& popup = *PopupWindow::GetShared();
        ASSERT_TRUE (popup.isVisible());
        // The Song submenu counts as one row, beside Settings, Store, Fullscreen and Exit.
        EXPECT_EQ (popup.GetNumRows(), 5);
        EXPECT_TRUE (UiHarness::MatchesGolden (popup, "main_menu_home"));
        // The popup window is shared by both buttons; it is hidden here so that the second part
        // cannot pass on the home menu still showing.
        popup.Hide();
    });
    ui.Flush();

    // The server's show-menu notification opens the song menu while its button shows.
    ui.Run ([&] { song->ServerValueChanged (ServerNotification (DT_SONG, DF_SHOW_MENU, {}, ServerValue::FromBool (true), {})); });
    ui.Flush();
    ui.Run ([&] {
        auto& popup = *PopupWindow::GetShared();
        ASSERT_TRUE (popup.isVisible());
        // "Home" is the first row of the song menu only, so it tells the two menus apart.
        EXPECT_EQ (popup.GetRow (0)->GetText(), "Home");
        EXPECT_TRUE (UiHarness::MatchesGolden (popup, "main_menu_song"));
    });
}

TEST_F (MainMenu, TheShareButtonShowsTheShareMenuAndAnswersWithTheMainMenusHandler)
{
    auto share = ui.Make<ShareMenuButton>();
    ui.Run ([&] {
        ui.Show (*share, { 200, 20, 65, 40 });
        EXPECT_TRUE (share->isVisible());
        // The button is of no menu kind of its own, yet its click shows the share menu.
        EXPECT_EQ (share->GetKind(), MainMenuButton::noMenu);
    });
    ui.Click (*share, { 10, 10 });
    ui.Flush();
    ui.Run ([&] {
        auto& popup = *PopupWindow::GetShared();
        ASSERT_TRUE (popup.isVisible());
        juce::StringArray rows;
        // The fixture's region is "DE", so the SoundCloud row is among the expected ones.
        for (int i = 0; i < popup.GetNumRows(); ++i)
            rows.add (popup.GetRow (i)->GetText());
        EXPECT_EQ (rows, juce::StringArray ("Mixdown Song", "Mixdown Tracks Separately", "Mixdown to SoundCloud.com", "Transfer Song"));
        popup.Hide();
    });
    ui.Flush();

    // Its ids go to the same handler: "Mixdown Song" opens the mixdown dialog on the song's name.
    AddSong ("Groove/Night");
    ui.Run ([&] { share->modalStateFinished (MainMenuButton::mixdownSongItem); });
    ui.Flush();
    ui.Run ([&] {
        // The slash in the song's name must not keep the dialog from opening.
        auto* dialog = dynamic_cast<MixdownSongDialog*> (&ui.GetDialogs().GetTop()->GetDialog());
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->GetTitle(), "Mixdown Song");
    });
    // The first share button is gone before kiosk mode is set, so the next check concerns only a
    // button made in that mode.
    share.reset();

    GetOptions().kiosk_mode = true;
    auto hidden = ui.Make<ShareMenuButton>();
    ui.Run ([&] { EXPECT_FALSE (hidden->isVisible()); });
}

TEST_F (MainMenu, TheTabletPanelOpensSubmenusInPlaceGoesBackAndReportsTheChosenId)
{
    // This option sends the same click on the home button to its tablet panel and not to the
    // shared popup.
    GetOptions().show_tablet_main_menu = true;
    ui.Click (*home, { 10, 10 });
    ui.Flush();
    // The panel belongs to the home button, so this reference stays good through the openings and
    // closings below.
    auto& panel = home->GetTabletMenu();
    // Reads the live rows each time it is called, so it reflects the level now shown. It touches
    // components and is therefore called inside ui.Run.
    auto texts = [&] {
        juce::StringArray rows;
        for (int i = 0; i < panel.GetNumRows(); ++i)
            rows.add (panel.GetRow (i).GetItem().text);
        return rows;
    };
    const int rowHeight = GetDrawingMetrics().rowHeight;
    ui.Run ([&] {
        EXPECT_TRUE (panel.isShowing());
        EXPECT_EQ (panel.getParentComponent(), home->getTopLevelComponent());
        EXPECT_FALSE (PopupWindow::GetShared()->isVisible()) << "not the popup";
        EXPECT_EQ (texts(), juce::StringArray ("Song", "Settings", "Store", "Fullscreen", "Exit"));
        EXPECT_FALSE (panel.GetBackButton().isVisible());
        EXPECT_EQ (panel.GetRow (0).getHeight(), 2 * rowHeight) << "a short menu gets rows twice as tall";
        EXPECT_TRUE (UiHarness::MatchesGolden (panel, "tablet_menu_home"));
    });

    // Into the Song submenu and back.
    ui.Click (panel.GetRow (0), { 30, 10 });
    ui.Flush();
    ui.Run ([&] {
        // Separators are not rows here: the four lines of the submenu become two rows, with the
        // separator kept as a flag on the row above it.
        EXPECT_EQ (texts(), juce::StringArray ("New Song", "Open Song..."));
        EXPECT_TRUE (panel.GetRow (0).separatorBelow) << "a separator marks the row above it";
        EXPECT_TRUE (panel.GetBackButton().isVisible());
        // The back button carries the name of the submenu that is open, not of the menu it returns
        // to.
        EXPECT_EQ (panel.GetBackButton().getButtonText(), "Song");
    });
    ui.Run ([&] { panel.GetBackButton().triggerClick(); });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (texts(), juce::StringArray ("Song", "Settings", "Store", "Fullscreen", "Exit"));
        EXPECT_FALSE (panel.GetBackButton().isVisible());
    });

    // Escape closes the panel and reports 0, which does nothing.
    ui.TakeServerCalls();
    // The key goes straight to the panel, so the check does not depend on which component has the
    // focus.
    ui.Run ([&] { EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &panel)); });
    ui.Flush();
    ui.Run ([&] { EXPECT_FALSE (panel.isShowing()); });
    EXPECT_EQ (Actions(), juce::StringArray());
    EXPECT_EQ (TopDialog(), "");

    // A row without a submenu is the choice: Settings opens the options dialog.
    ui.Click (*home, { 10, 10 });
    ui.Flush();
    ui.Click (panel.GetRow (1), { 30, 10 });
    ui.Flush();
    ui.Run ([&] { EXPECT_FALSE (panel.isShowing()); });
    EXPECT_EQ (TopDialog(), "OptionsDialog:Tinderbolt Settings");

    // A long menu keeps the row height and scrolls.
    juce::PopupMenu longMenu;
    // Sixty rows at the normal height do not fit the panel, so the doubling used for a short menu
    // must not apply.
    for (int i = 1; i <= 60; ++i)
        longMenu.addItem (i, "Row " + juce::String (i));
    // Starts at -1 because 0 is what a dismissed menu reports, so a handler that was never called
    // can be told apart.
    int chosen = -1;
    ui.Run ([&] {
        ui.GetDialogs().CloseAllDialogs();
        panel.Show (home.get(), longMenu, new MenuResultHandler ([&chosen] (int id) { chosen = id; }));
        EXPECT_EQ (panel.GetRow (0).getHeight(), rowHeight);
        EXPECT_GT (panel.GetList().getViewedComponent()->getHeight(), panel.GetList().getHeight());
        // Finish runs the result handler directly, so the id can be checked without a flush.
        panel.Finish (7);
    });
    EXPECT_EQ (chosen, 7);
}

TEST_F (MainMenu, TheSoundCloudItemMixesDownToAnOggInsideMixdownsAndOpensTheUpload)
{
    const juce::File mixdowns (GetOptions().GetLibraryFolderPath (LibraryFolder::Mixdowns));
    // The name tries to climb out of the folder and to add one; the checks below want the file
    // directly in Mixdowns all the same.
    AddSong ("../Night/Drive");
    const auto actions = Choose (MainMenuButton::soundCloudItem);
    ASSERT_EQ (actions.size(), 1) << actions.joinIntoString (" | ");
    // The path may contain spaces, so it is not split into words: it runs from after "str:" to the
    // last " -", which stands for the empty second parameter.
    const auto path = actions[0].fromFirstOccurrenceOf ("str:", false, false).upToLastOccurrenceOf (" -", false, false);
    EXPECT_TRUE (actions[0].startsWith ("DT_SONG DF_MIXDOWN int:5 str:")) << actions[0];
    EXPECT_EQ (juce::File (path).getParentDirectory(), mixdowns) << path;
    EXPECT_TRUE (path.endsWith (".ogg")) << path;
    // The upload dialog is already open by now, as the same choice both starts the mixdown and
    // shows the dialog.
    EXPECT_EQ (TopDialog(), "UploadDialog:Mixdown to SoundCloud.com");
}
