// The main window's content on the harness: the view switches and their pictures, the dialog
// stack's notices, the delayed progress overlay, the highlights, the custom messages that quit
// or show the window, the tracked dialogs, and the key table.

#include "tests/app/ShellTestFixture.h"

#include "app/CustomMessage.h"
#include "app/MainMenuButton.h"
#include "app/OptionsDialog.h"
#include "app/FPSControl.h"
#include "app/WindowScheme.h"
#include "app/WorkerThreadPool.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/AudioStreamRecorderThreadPool.h"
#include "home/screen/OpenSongListDialog.h"
#include "model/SetData.h"
#include "online/transfer/SongNameConflict.h"
#include "online/client/ClientTargets.h"
#include "online/store/StorePackageList.h"
#include "online/client/ClientServer.h"
#include "online/account/UserInfo.h"
#include "server/DataTypes.h"
#include "server/MidiInputProcessor.h"
#include "server/Server.h"
#include "server/ServerLock.h"
#include "server/ServerNames.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"
#include "ui/FileDialogs.h"
#include "ui/NameDialogs.h"
#include "ui/ProgressWindow.h"
#include "ui/SaveDialogs.h"
#include "ui/SmallDialogs.h"
#include "tests/common/TestSupport.h"

#include <set>

namespace
{
// Drives the real main window's content on a harness and checks what a user would see and what the
// server would be told. A test sets state, sends a notification, posts a window message or presses
// a key, lets posted work run with ui.Flush, and then reads the dialog stack, the recorded calls
// or the visible views. Work on components goes through ui.Run. Calls() hands out the recorded
// calls and empties the record, so a test calls it bare to drop what its own setup caused.
class MainContent : public ShellTest
{
protected:
    // The window has to exist before the key query and the handler are set on it and its server.
    // Whatever opening it recorded is dropped at the end, so a test's first Calls() starts empty.
    void SetUp() override
    {
        ShellTest::SetUp();
        OpenWindow();
        // Replaces the question "is this key held" with a lookup in the fixture's own set, so a
        // test decides which keys are down without a real keyboard.
        ui.Run ([this] { Content().SetKeyDownQuery ([this] (int code) { return down.count (code) > 0; }); });
        // The notes as their text, which the harness's form leaves out.
        ui.Run ([this] {
            // Notes "midi " and the text of the first value, the same form that Midi() builds for
            // the expected side, and answers with an empty value.
            ui.GetServer().GetServer().RegisterHandler (DF_MIDI_INPUT_MESSAGE, [this] (int, int, const ServerValue& a1, const ServerValue&,
                                                                                      const ServerValue&) {
                ui.Note ("midi " + a1.GetString());
                return ServerValue();
            });
        });
        Calls();
    }

    // Describes the stack from bottom to top as "name:title". A message dialog without a name of
    // its own is told by its message text instead, as in "Choose an audio device!:Error"; an empty
    // title leaves the colon at the end, as in "Do you really want to exit?:".
    juce::StringArray Dialogs()
    {
        juce::StringArray names;
        ui.Run ([&] {
            auto& stack = Content().GetDialogs();
            for (int i = 0; i < stack.GetSize(); ++i)
            {
                auto& dialog = stack.Get (i)->GetDialog();
                auto* message = dynamic_cast<OkCancelDialog*> (&dialog);
                // A name that merely repeats the title does not count as a name, so such a message
                // dialog is described by its text.
                const bool named = dialog.getName().isNotEmpty() && dialog.getName() != dialog.GetTitle();
                names.add ((named || message == nullptr ? dialog.getName() : message->GetMessageLabel().getText()) + ":"
                           + dialog.GetTitle());
            }
        });
        return names;
    }

    /** A key as the window's peer hands it on: pressed, with the key held when down is set. */
    bool Press (const juce::KeyPress& key, bool isDown = true)
    {
        bool consumed = false;
        const int code = key.getKeyCode();
        // The key goes into the set before keyPressed runs, so a query made during the call finds
        // it held. It stays there until Release, and therefore a second Press of the same key
        // plays the part of auto-repeat.
        if (isDown)
            down.insert (code);
        ui.Run ([&] { consumed = Content().keyPressed (key, &Content()); });
        return consumed;
    }

    // keyStateChanged does not say which key changed, so the code leaves the set first and the
    // content finds the release by asking the query.
    void Release (int code)
    {
        down.erase (code);
        ui.Run ([&] { Content().keyStateChanged (false, &Content()); });
    }

    void ShowSong() { Notify (DT_SONG, DF_SHOW_SONG); }

    /** The reply's store tables read and made current, as a session start does. */
    void MakeCatalogueCurrent (StorePackageList& list, const juce::XmlElement& reply)
    {
        // Two steps: the packages are read first, then the tables. Reading the tables changes
        // nothing current by itself; it returns a function that does the swap, or an empty one, in
        // which case nothing is swapped.
        list.ReadStorePackages (reply);
        ui.Run ([&] {
            if (auto swap = list.ReadStorePackageTables (reply))
                swap();
        });
    }

    /** The dialog on top of the stack when it is one of these, else null. */
    template <typename Dialog>
    Dialog* Top()
    {
        // Stays null for an empty stack as well as for a top dialog of another type, so callers
        // assert on it before use. After a dialog has closed, fetch again instead of keeping the
        // old pointer.
        Dialog* top = nullptr;
        ui.Run ([&] {
            if (auto* view = Content().GetDialogs().GetTop())
                top = dynamic_cast<Dialog*> (&view->GetDialog());
        });
        return top;
    }

    // Key codes that count as held. Press adds, Release removes, and the query set in SetUp reads.
    std::set<int> down;
};

// Builds the expected note in the form SetUp's handler writes, so "144 36 127" becomes "midi 144
// 36 127".
juce::String Midi (const juce::String& text) { return "midi " + text; }

/** Whether every logo the home screen shows has the picture the scheme's thread renders; the
    logos take it on their next poll. */
bool LogosShowTheirPicture (juce::Component& root)
{
    // Searches the whole tree depth first and stops at the first showing logo without a valid
    // image. Logos that are hidden, themselves or through a parent, do not hold it up, and a tree
    // without logos counts as ready.
    for (auto* child : root.getChildren())
    {
        if (auto* logo = dynamic_cast<juce::ImageComponent*> (child); logo != nullptr && child->getName() == "HomeScreenLogo"
                                                                       && child->isShowing() && ! logo->getImage().isValid())
            return false;
        if (! LogosShowTheirPicture (*child))
            return false;
    }
    return true;
}
}

// Runs the views one after another on the same window, so each case also has to put away the view
// before it. The store is checked differently from the others, because it is looked for among the
// visible children instead of being expected alone.
TEST_F (MainContent, TheViewsSwitchOnTheirNotificationsAndShowInGoldens)
{
    struct Case
    {
        // The notification to send, the name of the view expected to be visible, and the picture
        // to compare. A null golden skips both the wait for the logos and the comparison.
        int function;
        const char* visible;
        const char* golden;
    };
    SetClientServerOnlineForTest (true);
    // The home screen's cross-fade would move on between the goldens' pictures.
    ui.Run ([&] { Content().GetHomeScreen().SetBackgroundAnimating (false); });
    // Two functions share HomeScreen and two share SongView, so the visible name alone cannot tell
    // them apart; the lessons case checks its panel as well. The pattern editor has no picture of
    // its own.
    const Case cases[] = {
        { DF_SHOW_HOME_SCREEN, "HomeScreen", "shell_home" },
        { DF_SHOW_SONG, "SongView", "shell_song" },
        { DF_SHOW_LESSON_SCREEN, "HomeScreen", "shell_lessons" },
        { DF_SHOW_STORE, "TinderBoltStore", "shell_store" },
        { DF_SHOW_PATTERN_EDITOR, "SongView", nullptr },
    };
    for (const auto& c : cases)
    {
        // The store's notification carries values the others do not: true to show it, and the page
        // asked for.
        if (c.function == DF_SHOW_STORE)
            Notify (DT_GLOBAL, c.function, ServerValue::FromBool (true), ServerValue::FromString ("Sounds"));
        else
            Notify (DT_GLOBAL, c.function);
        // The logos poll the scheme's thread for their picture; a busy machine renders it late.
        for (int tries = 0; tries < 400 && c.golden != nullptr; ++tries)
        {
            bool ready = false;
            ui.Run ([&] { ready = LogosShowTheirPicture (Content()); });
            if (ready)
                break;
            // At most 400 tries of 25 ms, about ten seconds. Running out is no failure here; the
            // golden comparison that follows then judges the view as it stands.
            juce::Thread::sleep (25);
        }
        ui.Run ([&] {
            // Collects the names of the visible direct children. ModalView is left out, so it does
            // not count as a view.
            juce::StringArray shown;
            for (auto* child : Content().getChildren())
                if (child->isVisible() && child->getName() != "ModalView")
                    shown.add (child->getName());
            if (c.function == DF_SHOW_STORE)
            {
                EXPECT_TRUE (shown.contains ("TinderBoltStore")) << shown.joinIntoString (",");
                // Without sound packages the store has no Sounds page and shows Home.
                EXPECT_EQ (Content().GetStoreView()->GetCurrentPage(), (int) TinderBoltStore::homePage);
                // Puts the store away before the next case, which expects its own view to be the
                // single visible one.
                Content().ShowStoreView (false, {}, {});
            }
            else
            {
                // The home screen's name would match with the wrong panel open, so the panel is
                // checked too.
                if (c.function == DF_SHOW_LESSON_SCREEN)
                    EXPECT_EQ (Content().GetHomeScreen().GetVisiblePanel(), (int) HomeScreen::lessonsPanel);
                // Comparing the joined names demands exactly one visible view: a leftover would
                // give something like "HomeScreen,SongView" and fail.
                EXPECT_EQ (shown.joinIntoString (","), c.visible) << FormatNotification (ServerNotification (0, c.function, {}, {}, {}));
            }
            if (c.golden != nullptr)
            {
                // The store is pictured by itself and the other views as the whole content. The
                // store was hidden a few lines above, so it is made visible just for its picture
                // and hidden again.
                auto& view = c.function == DF_SHOW_STORE ? (juce::Component&) *Content().GetStoreView() : (juce::Component&) Content();
                if (c.function == DF_SHOW_STORE)
                    view.setVisible (true);
                EXPECT_TRUE (UiHarness::MatchesGolden (view, c.golden));
                if (c.function == DF_SHOW_STORE)
                    view.setVisible (false);
            }
        });
    }
}

// Checks both sides of the overlay's delay: a 50 ms job that is over before the overlay would
// appear, and a job long enough to bring it up, which the test then ends by hand.
TEST_F (MainContent, AShortJobShowsNoOverlayAndALongOneShowsThePoolsTextAndValueThenHides)
{
    CreateWorkerThreadPools();
    struct Job : juce::ThreadPoolJob
    {
        explicit Job (int ms) : juce::ThreadPoolJob ("job"), length (ms) {}
        JobStatus runJob() override
        {
            // Set before the wait, so the overlay finds this value whenever it appears during the
            // job; the test later expects the same 0.5.
            GetWorkerThreadPool()->SetProgress (0.5);
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) length;
            // Ends at the deadline or within about 5 ms of release being set, whichever comes
            // first, so a 20 second job does not cost the test 20 seconds.
            while (juce::Time::getMillisecondCounter() < end && ! release)
                juce::Thread::sleep (5);
            return jobHasFinished;
        }
        const int length;
        // Written by the test's thread while the pool's thread reads it in runJob, hence atomic.
        std::atomic<bool> release { false };
    };

    // A progress window that does not exist counts as not shown, so the same check serves before
    // the first overlay and after it has been hidden.
    const auto overlayShown = [this] {
        bool shown = false;
        ui.Run ([&] { shown = Content().GetProgressWindow() != nullptr && Content().GetProgressWindow()->isVisible(); });
        return shown;
    };

    Job quick (50);
    GetWorkerThreadPool()->AddJob (&quick, "Loading", false, false);
    bool everShown = false;
    const auto until = juce::Time::getMillisecondCounter() + 1200;
    // Watches for 1200 ms, far beyond the job's 50 ms, so an overlay that appears late is caught
    // too. Once one has been seen the window is no longer asked.
    while (juce::Time::getMillisecondCounter() < until)
        everShown = everShown || overlayShown();
    EXPECT_FALSE (everShown);
    // Stronger than hidden: for a short job the progress window is not even created.
    ui.Run ([&] { EXPECT_EQ (Content().GetProgressWindow(), nullptr) << "the first timer found the pool idle"; });

    Job slow (20000);
    // Taken before the job is added, so the measured time covers at least the whole delay.
    const auto started = juce::Time::getMillisecondCounter();
    GetWorkerThreadPool()->AddJob (&slow, "Rendering", false, false);
    ASSERT_TRUE (WaitUntil (overlayShown, 5000));
    // Allows the overlay to come up to 20 ms ahead of the nominal delay, but no earlier.
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, (juce::uint32) MainWindowContentComponent::progressDelayMs - 20);
    ui.Run ([&] {
        auto& dialog = Content().GetProgressWindow()->GetDialog();
        EXPECT_EQ (dialog.GetText(), "Rendering");
        EXPECT_DOUBLE_EQ (dialog.GetProgress(), 0.5);
    });
    // Lets the slow job return at its next 5 ms poll, which leaves the pool idle and gives the
    // overlay its reason to go.
    slow.release = true;
    EXPECT_TRUE (WaitUntil ([&] { return ! overlayShown(); }, 5000)) << "the refresh hides it once the pool is idle";
    // The jobs are locals of this test, so the pools are deleted while both objects still exist.
    DeleteWorkerThreadPools();
}

// Opening the options without an audio device puts up two dialogs, and their order matters: the
// notice has to be the upper one, with the options open on the Audio page beneath it.
TEST_F (MainContent, TheOptionsNoticeStandsAboveTheOptionsDialog)
{
    Notify (DT_GLOBAL, DF_SHOW_OPTIONS_DIALOG);
    EXPECT_EQ (Dialogs(), juce::StringArray ("OptionsDialog:Tinderbolt Settings", "Choose an audio device!:Error"));
    ui.Run ([&] {
        auto& stack = Content().GetDialogs();
        // A failed ASSERT inside a closure leaves the closure alone, which is enough here to keep
        // the Get calls below within the stack's size.
        ASSERT_EQ (stack.GetSize(), 2);
        auto* options = dynamic_cast<OptionsDialog*> (&stack.Get (0)->GetDialog());
        ASSERT_NE (options, nullptr);
        EXPECT_EQ (options->GetCurrentPageName(), "Audio");
        auto* notice = dynamic_cast<OkDialog*> (&stack.Get (1)->GetDialog());
        ASSERT_NE (notice, nullptr);
        EXPECT_EQ (notice->GetMessageLabel().getText(), "Choose an audio device!");
        EXPECT_EQ (notice->GetTitle(), "Error");
    });
}

// Both highlights are given in screen coordinates and kept relative to the content.
TEST_F (MainContent, HighlightsTurnScreenRectanglesIntoContentCoordinates)
{
    ui.Run ([&] {
        const auto origin = Content().getScreenPosition();
        // The content's own screen position is added first and has to be taken off again: whatever
        // the origin, origin + (30, 40) must come back as (30, 40), with the size 50 by 60
        // unchanged.
        Content().ShowContentHighlight ({ origin.x + 30, origin.y + 40, 50, 60 });
        EXPECT_TRUE (Content().IsContentHighlightShown());
        EXPECT_EQ (Content().GetContentHighlight(), juce::Rectangle<int> (30, 40, 50, 60));
        Content().ShowLessonHighlight ({ origin.x + 5, origin.y + 6, 7, 8 }, origin + juce::Point<int> (9, 10));
        EXPECT_EQ (Content().GetLessonView().GetHighlight(), juce::Rectangle<int> (5, 6, 7, 8));
        EXPECT_TRUE (Content().GetLessonView().isVisible());
        EXPECT_FALSE (Content().GetLessonView().GetLessonWindow().isVisible()) << "no lesson step: no bubble";
        Content().HideContentHighlight();
        EXPECT_FALSE (Content().IsContentHighlightShown());
    });
}

// The message's number decides: 1 quits, while 0 brings the window and the home screen back.
TEST_F (MainContent, MessageTwentyNineQuitsWithOneAndOtherwiseShowsTheWindowAndTheHomeScreen)
{
    ShowSong();
    // The window is hidden and the song view shown beforehand, so both conditions awaited below
    // are changes that the message must bring about. Posting is asynchronous, hence the wait.
    ui.Run ([&] { window->setVisible (false); PostCustomMessage (window.get(), MessageId::UpdateWindowClosed, 0, {}); });
    EXPECT_TRUE (WaitUntil ([&] {
        bool home = false;
        ui.Run ([&] { home = window->isVisible() && Content().IsHomeScreenVisible(); });
        return home;
    }));
    EXPECT_EQ (quits.load(), 0);
    ui.Run ([&] { PostCustomMessage (window.get(), MessageId::UpdateWindowClosed, 1, {}); });
    ui.Flush();
    EXPECT_EQ (quits.load(), 1);
}

// The order is the point: the song's autosave and the options are written as soon as the
// notification arrives, and the quit follows when the notice is closed.
TEST_F (MainContent, ABufferTooLargeForTheEngineSavesTheSongAndTheOptionsBeforeItQuits)
{
    std::atomic<int> optionSaves { 0 };
    SetOptionsSavedListener ([&] { ++optionSaves; });
    Notify (DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG);
    // The listener captures a local counter by reference, so it is removed before the test can
    // end.
    SetOptionsSavedListener ({});
    EXPECT_TRUE (Calls().contains ("DT_AUTOSAVE_SONG DF_SAVE - - -"));
    EXPECT_EQ (optionSaves.load(), 1);
    EXPECT_EQ (quits.load(), 0) << "the quit waits for the notice";
    ASSERT_EQ (Dialogs().size(), 1);
    EXPECT_TRUE (Dialogs()[0].startsWith ("Your Soundcard buffer is too large.")) << Dialogs()[0];
    // Closing the notice is what releases the quit; up to here the count has to be 0.
    ui.Run ([&] { Content().GetDialogs().GetTop()->GetDialog().CloseDialog (1); });
    ui.Flush();
    EXPECT_EQ (quits.load(), 1);
}

// The content remembers a dialog it opened so that it can act on the answer. This checks that
// closing without a result makes it forget that dialog, and then that an ordinary answer still
// works.
TEST_F (MainContent, ATrackedDialogClosedWithoutAResultNeverMatchesALaterDialog)
{
    CommonDialog* closed = nullptr;
    ui.Run ([&] { Content().ShowExitDialog(); });
    ui.Flush();
    // The address is taken first, then everything is closed without an answer.
    ui.Run ([&] { closed = &Content().GetDialogs().GetTop()->GetDialog(); Content().CloseAllDialogs(); });
    ui.Flush();
    // A later dialog at the old address: only the address is compared, never read.
    ui.Run ([&] { Content().DialogFinished (closed, 1); });
    // Were the old address still remembered as the exit question, the result 1 just reported for
    // it would have asked to quit.
    EXPECT_EQ (quitRequests.load(), 0);

    // The counterpart: a live exit question answered with 1 raises the count from 0 to 1, so the
    // zero above does not come from a count that cannot move.
    ui.Run ([&] { Content().ShowExitDialog(); });
    ui.Flush();
    ui.Run ([&] { Content().GetDialogs().GetTop()->GetDialog().CloseDialog (1); });
    ui.Flush();
    EXPECT_EQ (quitRequests.load(), 1) << "a confirmed exit question asks to quit";
}

// Each of the two messages finds a dialog already open and must leave just its own question on the
// stack.
TEST_F (MainContent, ASongFromAnotherDeviceReplacesTheShownDialogsWithItsQuestion)
{
    // Something to be replaced: the expected list below holds one entry, so the exit question has
    // to be gone.
    ui.Run ([&] { Content().ShowExitDialog(); });
    ui.Flush();
    ui.Run ([&] { PostCustomMessage (window.get(), MessageId::TransferReceived, 0, "Tune"); });
    ui.Flush();
    EXPECT_EQ (Dialogs(), juce::StringArray ("Transfer Song Received:Transfer Song Received"));

    TempFolder folder;
    const auto archive = folder / "SongTransfer0.zip";
    // The text is no valid archive. The test needs the file to exist, so that it can show the
    // question leaves it in place.
    archive.replaceWithText ("not yet read");
    ui.Run ([&] { PostObjectMessage (window.get(), MessageId::TransferNameConflict,
                                     new SongNameConflict { "Tune", archive.getFullPathName() }); });
    ui.Flush();
    EXPECT_EQ (Dialogs(), juce::StringArray ("Transfer Song Name Conflict:Transfer Song Name Conflict"));
    EXPECT_TRUE (archive.existsAsFile()) << "the archive waits for the answer";
}

// The flag set on the window turns the next completed save into an offer to transfer the song. It
// is used up by that save, which the last line checks.
TEST_F (MainContent, ASaveWithTheTransferFlagOpensTheTransferDialog)
{
    ui.SetState (DT_SONG, DF_HAS_BEEN_SAVED, ServerValue::FromBool (true));
    ui.Run ([&] { window->SetTransferAfterSave (true); });
    Notify (DT_SONG, DF_SAVE);
    ui.Flush();
    EXPECT_EQ (Dialogs(), juce::StringArray ("Transfer Song:Transfer Song"));
    ui.Run ([&] { EXPECT_FALSE (window->IsTransferAfterSave()); });
}

// A save notification for a song that still has not been saved stands for a cancelled save. It
// must clear the flag, or a later ordinary save would open the transfer dialog unasked.
TEST_F (MainContent, ASaveWithTheTransferFlagAndACancelledSaveClearsTheFlagAndShowsNothing)
{
    ui.SetState (DT_SONG, DF_HAS_BEEN_SAVED, ServerValue::FromBool (false));
    ui.Run ([&] { window->SetTransferAfterSave (true); });
    Notify (DT_SONG, DF_SAVE);
    ui.Run ([&] { EXPECT_FALSE (window->IsTransferAfterSave()); });
    EXPECT_TRUE (Dialogs().isEmpty());

    // The same notification again, now with the song saved: since the flag is gone, no dialog may
    // appear.
    ui.SetState (DT_SONG, DF_HAS_BEEN_SAVED, ServerValue::FromBool (true));
    Notify (DT_SONG, DF_SAVE);
    EXPECT_TRUE (Dialogs().isEmpty()) << "without the flag a save shows nothing";
}

// Goes through the keyboard in three parts: the note keys with their octave shift, letters held
// with a modifier, and the ctrl shortcuts. The parts share one content, so the shift left by one
// step is the start of the next.
TEST_F (MainContent, KeyTable)
{
    ShowSong();
    Calls();
    const juce::KeyPress a ('a'), k ('k'), x ('x'), z ('z');

    // A note key: one note-on, auto-repeat neither consumed nor sent, the note-off at release.
    EXPECT_TRUE (Press (a));
    // The first press is still in the held set, so this one counts as a repeat.
    EXPECT_FALSE (Press (a)) << "auto-repeat";
    Release (a.getKeyCode());
    // The three values are the MIDI status, note and velocity. The release goes out as a note-on
    // (144) with velocity 0, which MIDI treats as a note-off.
    EXPECT_EQ (Calls(), juce::StringArray (Midi ("144 36 127"), Midi ("144 36 0")));

    // The octave shift: X up to 80, not 84; Z down to -36 and no further.
    const auto shiftAfter = [&] (const juce::KeyPress& key, int times) {
        for (int i = 0; i < times; ++i)
        {
            // The shift happens although the key is reported as not consumed.
            EXPECT_FALSE (Press (key)) << "Z and X are not notes";
            Release (key.getKeyCode());
        }
        int shift = 0;
        ui.Run ([&] { shift = Content().GetKeyboardOctaveShift(); });
        return shift;
    };
    // Six steps of 12 from 0 give 72. The seventh would give 84 and is held at 80.
    EXPECT_EQ (shiftAfter (x, 6), 72);
    EXPECT_EQ (shiftAfter (x, 1), 80);

    // K at 80 would be note 128: nothing is sent, at the press or at the release.
    EXPECT_TRUE (Press (k));
    Release (k.getKeyCode());
    EXPECT_TRUE (Calls().isEmpty());

    // Ten steps down from 80 would give 80 - 120 = -40, so the tenth press is the one that meets
    // the limit of -36. At that shift A is note 36 - 36 = 0, the lowest there is.
    EXPECT_EQ (shiftAfter (z, 10), -36);
    EXPECT_TRUE (Press (a));
    Release (a.getKeyCode());
    EXPECT_EQ (Calls(), juce::StringArray (Midi ("144 0 127"), Midi ("144 0 0")));

    // A modifier makes a letter no note, and ctrl + A is no shortcut.
    EXPECT_FALSE (Press (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0)));
    Release ('a');
    EXPECT_TRUE (Calls().isEmpty());

    // The shortcut table.
    struct Shortcut
    {
        // What one shortcut must do: whether the key is consumed, the exact calls it makes, and
        // the dialogs it leaves open.
        juce::KeyPress key;
        bool consumed;
        juce::StringArray calls;
        juce::StringArray dialogs;
    };
    // Builds the key from the capital letter as its key code, with no text character.
    const auto ctrl = [] (char c) { return juce::KeyPress (c, juce::ModifierKeys::ctrlModifier, 0); };
    const Shortcut table[] = {
        // The save command of a song saved before: the checks, then the save in place.
        { ctrl ('S'), true, { "DT_SONG DF_READ_ONLY - - -", "DT_SONG DF_PLAY - - -", "DT_SONG DF_HAS_BEEN_SAVED - - -",
                              "DT_SONG DF_READ_ONLY - - -", "DT_SONG DF_SAVE - - -" }, {} },
        { ctrl ('N'), true, {}, { "Are you sure you want to create a new Song?\n\nYou will lose any unsaved changes.:" } },
        // The server's own undo and redo tell the views (DT_GLOBAL, DF_UNDO).
        { ctrl ('Z'), true, {}, {} },
        { ctrl ('Y'), true, {}, {} },
        // Nothing has the focus: not consumed.
        { ctrl ('R'), false, {}, {} },
        { ctrl ('C'), false, {}, {} },
        { ctrl ('X'), false, {}, {} },
        { ctrl ('V'), false, {}, {} },
        { ctrl ('O'), true, {}, { "OpenSongListDialog:Open Song" } },
        { ctrl ('H'), true, {}, { "Are you sure you want to return to the home screen?\n\nYou will lose any unsaved changes.:" } },
    };
    // Marks the song as saved before, so that ctrl + S saves in place and opens no dialog.
    ui.SetState (DT_SONG, DF_HAS_BEEN_SAVED, ServerValue::FromBool (true));
    for (const auto& row : table)
    {
        EXPECT_EQ (Press (row.key), row.consumed) << row.key.getTextDescription();
        Release (row.key.getKeyCode());
        EXPECT_EQ (Calls(), row.calls) << row.key.getTextDescription();
        EXPECT_EQ (Dialogs(), row.dialogs) << row.key.getTextDescription();
        // Taking the notifications also empties them, so one row's undo cannot show up in the
        // next. Z and Y are expected to send the same DF_UNDO, and the other keys must not.
        const auto undo = ui.GetServer().TakeNotifications().contains ("DT_GLOBAL DF_UNDO - - -");
        EXPECT_EQ (undo, row.key.getKeyCode() == 'Z' || row.key.getKeyCode() == 'Y') << row.key.getTextDescription();
        // Clears the dialogs and then the calls made by closing them, so each row starts from the
        // same state.
        ui.Run ([&] { Content().CloseAllDialogs(); });
        ui.Flush();
        Calls();
    }
}

// Two separate orders of precedence for one key: a plug-in editor before the pattern editor, and
// the store before a plug-in browser. One press may close one thing.
TEST_F (MainContent, EscapeClosesAPluginEditorFirstAndTheStoreBeforeAPluginBrowser)
{
    // A plug-in editor goes before the pattern editor and the mixer.
    ShowSong();
    ui.SetState (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR, ServerValue::FromBool (true));
    ui.SetState (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, ServerValue::FromBool (true));
    Calls();
    // Both editors are reported open, but only the plug-in editor may be told to hide. The
    // expected list is exact, so a second closing call would fail it.
    EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::escapeKey)));
    Release (juce::KeyPress::escapeKey);
    // (The mixer's question goes to the server's own song state.)
    EXPECT_EQ (Calls(), juce::StringArray ({ "DT_GLOBAL DF_SHOW_PLUGIN_EDITOR - - -", "DT_PATTERN DF_SHOW_PATTERN_EDITOR - - -",
                                             "DT_GLOBAL DF_HIDE_PLUGIN_EDITOR - bool:true -" }));
    // Both states are put back, otherwise the Escape in the second half would again go to the
    // plug-in editor.
    ui.SetState (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR, ServerValue::FromBool (false));
    ui.SetState (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, ServerValue::FromBool (false));
    ui.Run ([&] { Content().CloseAllDialogs(); });
    ui.Flush();

    SetClientServerOnlineForTest (true);
    ui.Run ([&] { Content().ShowStoreView (true, "Sounds", {}); });
    Notify (DT_STREAM_PROCESSOR, DF_SHOW_PLUGIN_BROWSER, ServerValue::FromBool (true), ServerValue::FromInt (2));
    ASSERT_EQ (Dialogs(), juce::StringArray ("PluginBrowserDialog:Effect Browser"));
    EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The browser was opened after the store, yet the store is the one to go: the order is fixed
    // and does not follow which opened last.
    ui.Run ([&] { EXPECT_FALSE (Content().GetStoreView()->isVisible()) << "the store closes first"; });
    EXPECT_EQ (Dialogs().size(), 1) << "the browser stays";
}

// Presses Escape once for each combination of pattern editor and mixer, and expects exactly one of
// three outcomes: back to the tracks, mixer hidden, or the exit question.
TEST_F (MainContent, EscapeOnTheSongViewClosesThePatternEditorBeforeTheMixerAndTheMixerBeforeAskingToQuit)
{
    // The mixer is the real song's: the server answers its question itself.
    ui.Run ([&] {
        auto* song = ui.GetServer().AddSong ("Take");
        // The current song is changed under the server's lock, as shared server state.
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        ui.GetServer().GetSet().SetCurrentSong (song);
    });
    ui.RecordEveryCall();
    struct Row
    {
        const char* name;
        // The state before the press, followed by the outcomes. In each row just one of the
        // outcomes is true.
        bool patternEditor, mixer;
        bool showsTracks, hidesMixer, asksToQuit;
    };
    // The first row carries the order: with both open, the pattern editor closes and the mixer is
    // left alone.
    const Row rows[] = {
        { "pattern editor over the mixer", true, true, true, false, false },
        { "pattern editor alone", true, false, true, false, false },
        { "mixer alone", false, true, false, true, false },
        { "neither", false, false, false, false, true },
    };
    ShowSong();
    // Asks the server itself, so it shows the song's real state and not a recorded call.
    const auto mixerShown = [&] {
        bool shown = false;
        ui.Run ([&] { shown = CallServerDirect (DT_SONG, DF_SHOW_MIXER_VIEW).GetBool(); });
        return shown;
    };
    for (const auto& row : rows)
    {
        ui.SetState (DT_PATTERN, DF_SHOW_PATTERN_EDITOR, ServerValue::FromBool (row.patternEditor));
        ui.Run ([&] { CallServer (DT_SONG, DF_SHOW_MIXER_VIEW, {}, ServerValue::FromBool (row.mixer)); });
        ASSERT_EQ (mixerShown(), row.mixer) << row.name;
        // Necessary for the rows without a mixer: the setup above sends the very call,
        // DF_SHOW_MIXER_VIEW with false, that would otherwise be taken for Escape hiding it.
        Calls();
        EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::escapeKey))) << row.name;
        Release (juce::KeyPress::escapeKey);
        ui.Flush();
        const auto calls = Calls();
        EXPECT_EQ (calls.contains ("DT_SONG DF_SHOW_TRACKS - bool:true -"), row.showsTracks)
            << row.name << "\n" << calls.joinIntoString ("\n");
        EXPECT_EQ (calls.contains ("DT_SONG DF_SHOW_MIXER_VIEW - bool:false -"), row.hidesMixer)
            << row.name << "\n" << calls.joinIntoString ("\n");
        // The call alone is not enough; the song's own state must have changed as well.
        if (row.hidesMixer)
            EXPECT_FALSE (mixerShown()) << row.name;
        const auto dialogs = Dialogs();
        EXPECT_EQ (dialogs.contains ("Do you really want to exit?:"), row.asksToQuit) << row.name << "\n" << dialogs.joinIntoString ("\n");
        ui.Run ([&] { Content().CloseAllDialogs(); });
        ui.Flush();
    }
    EXPECT_EQ (quitRequests.load(), 0) << "Escape only asks";
}

// Compares the exact requests made on showing the store for three users. The first two requests
// are common to them, and the third comes just for a user who has an id and is not verified.
TEST_F (MainContent, ShowingTheStoreRecordsTheVisitRefreshesCreditsAndAsksAnUnverifiedUserToVerify)
{
    ClientServer client;
    client.RecordRequestsForTest();
    // The client is a local object set as the shared instance, so it has to be taken out again
    // before the test ends.
    ui.Run ([&] { ClientServer::SetInstance (&client); });
    SetClientServerOnlineForTest (true);
    // Entered with a space in it, which the expected request no longer has: the address is cleaned
    // before it is sent.
    UserInfo::GetInstance().SetEmail ("user @example.org");
    struct Case { int uid; bool verified; juce::StringArray requests; };
    // An id of 0 gets no verification request although that user counts as unverified. With id 42
    // the verified flag decides.
    const Case cases[] = {
        { 0, false, { "8 |||", "20 1|||" } },
        { 42, true, { "8 |||", "20 1|||" } },
        { 42, false, { "8 |||", "20 1|||", "9 user@example.org|1|1|" } },
    };
    for (const auto& c : cases)
    {
        GetOptions().uid = c.uid;
        GetOptions().u_ver = c.verified;
        ui.Run ([&] { Content().ShowStoreView (true, "Sounds", {}); });
        ui.Run ([&] { EXPECT_EQ (client.TakeRequests(), c.requests) << c.uid << " " << c.verified; });
        ui.Run ([&] { Content().ShowStoreView (false, {}, {}); });
        ui.Run ([&] { EXPECT_EQ (client.TakeRequests(), juce::StringArray()) << "hiding asks nothing"; });
    }
    // The options and the user info are shared by the whole program, so later tests would see
    // these values if they stayed.
    GetOptions().uid = 0;
    GetOptions().u_ver = false;
    UserInfo::GetInstance().SetEmail ({});
    ui.Run ([&] { ClientServer::SetInstance (nullptr); });
}

// Both flags open a dialog of the same name, AudioFileBrowser, and the title tells which of the
// two it is.
TEST_F (MainContent, TheSongsBrowserFlagsOpenTheLoopAndDrumSoundBrowsers)
{
    Notify (DT_SONG, DF_SHOW_AUDIO_FILE_BROWSER, ServerValue::FromBool (true));
    EXPECT_EQ (Dialogs(), juce::StringArray ("AudioFileBrowser:Loop Browser"));
    // Escape has to close the first browser, so the list after the second notification holds just
    // the new one.
    EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (Dialogs(), juce::StringArray());
    Notify (DT_SONG, DF_SHOW_DRUM_SOUND_BROWSER, ServerValue::FromBool (true), ServerValue::FromBool (true));
    EXPECT_EQ (Dialogs(), juce::StringArray ("AudioFileBrowser:Drum Sound Browser"));
}

// The strip is 360 by 30, centred across the content, with its lower edge at the bottom margin.
TEST_F (MainContent, TheFrameRateStripSitsCentredAboveTheBottomMargin)
{
    // A scale other than 1 shows that the expected size and position do not depend on it.
    GetOptions().ui_scale = 1.5;
    ui.Run ([&] {
        Content().SetShowFrameRate (true);
        auto* strip = Content().GetFrameRateDisplay();
        ASSERT_NE (strip, nullptr);
        const int w = Content().getWidth(), h = Content().getHeight();
        const int margin = WindowScheme::GetInstance()->GetMetrics().bottomMargin;
        // Half the width less half the strip: in a content 1200 wide, x is 600 - 180 = 420 and the
        // strip ends at 780.
        EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (w / 2 - 180, h - margin - 30, 360, 30));
        // Turning the strip off removes it altogether, so the getter returns null.
        Content().SetShowFrameRate (false);
        EXPECT_EQ (Content().GetFrameRateDisplay(), nullptr);
    });
    GetOptions().ui_scale = 1.0;
}

// Escape steps back through the home screen's pages first and asks about quitting only from the
// top page. The second half sends the same key to a different window.
TEST_F (MainContent, EscapeOnTheTopHomePageAsksToQuitAlsoFromAnotherWindowThroughTheHook)
{
    Notify (DT_GLOBAL, DF_SHOW_HOME_SCREEN);
    ui.Run ([&] { Content().GetHomeScreen().ShowPanel (HomeScreen::lessonsPanel); });
    EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::escapeKey)));
    Release (juce::KeyPress::escapeKey);
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (Content().GetHomeScreen().GetVisiblePanel(), (int) HomeScreen::topPanel) << "back one page first"; });
    EXPECT_TRUE (Dialogs().isEmpty());

    // The key comes from another top-level window of the program, which the hook forwards.
    std::unique_ptr<juce::DocumentWindow> other;
    ui.Run ([&] {
        // It is added to the desktop, which gives it a peer of its own to receive the key.
        other = std::make_unique<juce::DocumentWindow> ("Other", juce::Colours::grey, 0, true);
        other->setBounds (50, 50, 200, 100);
        other->setVisible (true);
        InstallKeyboardHook();
        other->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    });
    ui.Flush();
    EXPECT_EQ (Dialogs(), juce::StringArray ("Do you really want to exit?:"));
    ui.Run ([&] { Content().GetDialogs().GetTop()->GetDialog().CloseDialog (1); });
    ui.Flush();
    EXPECT_EQ (quitRequests.load(), 1);
    ui.Run ([&] {
        // The hook goes before the window it was listening to, and both go inside one ui.Run, so
        // no key can arrive in between.
        RemoveKeyboardHook();
        other.reset();
    });
}

// The window's messages carry a package id and a text. The content looks the name up in the
// current catalogue and turns them into notifications for the browser.
TEST_F (MainContent, TheStoresDownloadMessagesBecomeTheBrowsersProgressNotifications)
{
    StorePackageList::Environment e;
    e.libraryRoot = [] { return juce::File(); };
    StorePackageList list (e);
    const auto reply = juce::parseXML ("<Reply><Store_Packages><Row><PackageID>12</PackageID><PackageName>Night Drive</PackageName>"
                                       "</Row></Store_Packages></Reply>");
    // Without the catalogue the id 12 would have no name to show; this is where "Night Drive"
    // comes from.
    MakeCatalogueCurrent (list, *reply);
    StorePackageList::SetInstance (&list);
    ui.GetServer().TakeNotifications();
    // The init-captures copy id and text into the closure, since C++17 does not let a lambda
    // capture structured bindings directly.
    for (auto [id, text] : { std::pair<int, const char*> { MessageId::PackageDownloading, "40" }, { MessageId::PackageInstalling, "" },
                             { MessageId::PackageDownloaded, "" } })
        ui.Run ([&, id = id, text = text] { PostCustomMessage (window.get(), id, 12, text); });
    ui.Flush();
    const auto notes = ui.GetServer().TakeNotifications();
    StorePackageList::SetInstance (nullptr);
    // Three messages make four notifications: installing is shown as a full 100, and the finished
    // download both refreshes the browser and hides the progress.
    EXPECT_EQ (notes, juce::StringArray ({ "DT_GLOBAL DF_SET_DOWNLOAD_PROGRESS str:Downloading Night Drive... int:40 -",
                                           "DT_GLOBAL DF_SET_DOWNLOAD_PROGRESS str:Installing Night Drive... int:100 -",
                                           "DT_GLOBAL DF_REFRESH_BROWSER - - -", "DT_GLOBAL DF_HIDE_DOWNLOAD_PROGRESS - - -" }));
}

// Follows the dialog shown in place of the store during a session start, from an empty catalogue,
// through a recount, to the store opening on the page and tab asked for at the beginning.
TEST_F (MainContent, TheStoreWhileTheSessionStartsShowsTheRefreshDialogThatCountsPicturesAndOpensItsPageWhenReady)
{
    WebServiceSession starting;
    starting.starting = true;
    SetWebServiceSessionForTest (starting);
    ui.Run ([] { ShowStore ("Sounds", "Drums"); });
    ui.Flush();
    ui.Run ([] {
        auto* dialog = GetCurrentStoreRefreshDialog();
        ASSERT_NE (dialog, nullptr) << "the store is still loading";
        EXPECT_EQ (dialog->GetProgressPercent(), 0) << "no picture known yet";
    });

    // Two packages, one of whose pictures is in the library; each finished picture recounts.
    TempFolder root;
    // An empty file is enough to make the first package's picture, a.png, count as present. The
    // name matches the last part of that package's image path.
    root.Get().getChildFile ("Skins/Store/a.png").create();
    StorePackageList::Environment e;
    e.libraryRoot = [&root] { return root.Get(); };
    e.serviceBase = [] { return juce::String ("https://service.test/"); };
    StorePackageList list (e);
    const auto reply = juce::parseXML ("<Reply><Store_Packages>"
                                       "<Row><PackageID>1</PackageID><PackageName>A</PackageName><ImageURL>/img/a.png</ImageURL></Row>"
                                       "<Row><PackageID>2</PackageID><PackageName>B</PackageName><ImageURL>/img/b.png</ImageURL></Row>"
                                       "</Store_Packages></Reply>");
    MakeCatalogueCurrent (list, *reply);
    // The list is made current before the message is posted, because the recount that the message
    // causes has to find it.
    ui.Run ([&] {
        StorePackageList::SetInstance (&list);
        ClientTargets::Post (ClientTargets::Window::storeUpdating, StoreUpdatingDialog::imageLoadedMessage, 0);
    });
    ui.Flush();
    // One of two pictures is there: 1 of 2 is 50 percent.
    ui.Run ([] { EXPECT_EQ (GetCurrentStoreRefreshDialog()->GetProgressPercent(), 50); });

    // The session's "content ready" closes it and opens the remembered page and tab.
    SetWebServiceSessionForTest ({});
    // The session is set as no longer starting and the client as online before the message
    // arrives, so that the store can open when the dialog closes.
    SetClientServerOnlineForTest (true);
    ui.RecordEveryCall();
    Calls();
    ui.Run ([] { ClientTargets::Post (ClientTargets::Window::storeUpdating, StoreUpdatingDialog::contentReadyMessage, 0); });
    ui.Flush();
    ui.Run ([] { EXPECT_EQ (GetCurrentStoreRefreshDialog(), nullptr); });
    const auto calls = Calls();
    // Sounds and Drums were passed to ShowStore long before this, so the dialog must have kept
    // them.
    EXPECT_TRUE (calls.contains ("DT_GLOBAL DF_SHOW_STORE bool:true str:Sounds str:Drums")) << calls.joinIntoString ("\n");
    ui.Run ([] { StorePackageList::SetInstance (nullptr); });
}

// Sends the same message three times with different history: rewards all claimed, rewards open,
// and rewards still open after the form has been offered.
TEST_F (MainContent, ASessionStartOffersTheAccountFormOnceWhileProfileRewardsAreUnclaimed)
{
    // An empty stack gives an empty name, which is how the test sees that nothing was offered.
    const auto topName = [&] {
        juce::String name;
        ui.Run ([&] {
            if (auto* top = Content().GetDialogs().GetTop())
                name = top->GetDialog().getName();
        });
        return name;
    };
    UserInfo::Profile claimed;
    // Every one of the six reward flags the test knows is set, so the form would have nothing to
    // give.
    claimed.rewardFirstName = claimed.rewardLastName = claimed.rewardBirthday = true;
    claimed.rewardGender = claimed.rewardGenre = claimed.rewardSkillLevel = true;
    UserInfo::GetInstance().SetProfile (claimed);
    ui.Run ([&] { PostCustomMessage (window.get(), MessageId::SessionUp, 0, {}); });
    ui.Flush();
    EXPECT_EQ (topName(), "") << "nothing left to earn";

    UserInfo::GetInstance().SetProfile ({});
    ui.Run ([&] { PostCustomMessage (window.get(), MessageId::SessionUp, 0, {}); });
    ui.Flush();
    ASSERT_EQ (topName(), "EditUserAccountDialog");
    ui.Run ([&] { Content().GetDialogs().GetTop()->GetDialog().CloseDialog (0); });
    ui.Flush();
    // The profile still has its rewards open, so the empty result can only come from the offer
    // having been made already.
    ui.Run ([&] { PostCustomMessage (window.get(), MessageId::SessionUp, 0, {}); });
    ui.Flush();
    EXPECT_EQ (topName(), "") << "offered once a run";
    UserInfo::GetInstance().ResetForTest();
}

//==================================================================================================
// The dialogs the content opens itself, and what their answers send.

namespace
{
// Adds to MainContent what the answer tests need: handlers for a few more functions, a record of
// every call, and real mouse clicks. A test opens a dialog, clicks one of its buttons, and checks
// with CallsOf which calls the answer caused.
class ContentDialogs : public MainContent
{
protected:
    void SetUp() override
    {
        MainContent::SetUp();
        ui.AddTestHandlers ({ DF_NAME, DF_LOAD, DF_SHOW_STORE, DF_RECORD });
        ui.RecordEveryCall();
        Calls();
    }

    /** The calls of the functions a test follows, in order. */
    juce::StringArray CallsOf (std::initializer_list<int> functions)
    {
        // Takes the second word of a recorded call as its function, so "DT_SONG DF_SAVE - - -" is
        // matched by DF_SAVE whatever its target. Reading empties the record, so calls of other
        // functions are lost with it.
        juce::StringArray names;
        for (int f : functions)
            names.add (GetDataFunctionName (f));
        juce::StringArray kept;
        for (const auto& c : Calls())
            if (names.contains (c.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false)))
                kept.add (c);
        return kept;
    }

    /** A click through the main window's own peer, at the component's centre. */
    void Click (juce::Component& c)
    {
        // Sends a press and a release to the window's peer, so the click takes JUCE's normal path
        // to whichever component lies at that point; a covered button would not get it.
        ui.Run ([&] {
            auto* peer = window->getPeer();
            ASSERT_NE (peer, nullptr);
            const auto at = window->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
            const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            for (const auto& mods : { left, juce::ModifierKeys() })
            {
                // JUCE also keeps the modifiers globally, so they are set to match the event: left
                // button for the press, none for the release.
                juce::ModifierKeys::currentModifiers = mods;
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        peerTime += 10);
            }
            peerTime += 1000;   // the next click is no double click
        });
        ui.Flush();
    }

    // The clicks' own clock in milliseconds. A click moves it on by 10 + 10 + 1000, so event times
    // always rise.
    juce::int64 peerTime = 1000000;
};
}

TEST_F (ContentDialogs, AMidiInputThatDoesNotOpenIsToldInTheProgramsOwnDialogSizedForItsText)
{
    ui.Run ([] { MidiInputProcessor::ReportOpenFailure ("Keys"); });
    ui.Flush();
    auto* dialog = Top<OkDialog>();
    ASSERT_NE (dialog, nullptr);
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetTitle(), "ERROR MIDI input driver could not be loaded");
        EXPECT_TRUE (dialog->GetMessageLabel().getText().startsWith ("Could not load Keys.\n"));
        // Half as wide again and three quarters as high as the same dialog at its own size.
        OkDialog plain (dialog->GetMessageLabel().getText(), dialog->GetTitle());
        // The size is checked against a plain dialog built from the same text and title, so it
        // holds for whatever font is in use: 300 by 200 would have to become 450 by 150.
        EXPECT_EQ (dialog->getWidth(), juce::roundToInt (plain.getWidth() * 1.5));
        EXPECT_EQ (dialog->getHeight(), juce::roundToInt (plain.getHeight() * 0.75));
    });
    EXPECT_EQ (Dialogs().size(), 1) << "one dialog for one failure";
}

// Runs the rename twice, cancelled and confirmed, with the same edit. The difference in the calls
// is the single write at the end.
TEST_F (ContentDialogs, CtrlRRenamesTheFocusedObjectAndOnlyOkSendsTheTrimmedName)
{
    // A song in its timeline: the editing keys act on its patterns.
    auto& harness = ui.GetServer();
    auto* song = harness.AddSong ("Song");
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        harness.GetSet().SetCurrentSong (song);
    }
    ShowSong();
    ui.SetState (DT_PATTERN, DF_SELECT, ServerValue::FromInt (0));
    ui.SetState (DT_PATTERN, DF_NAME, ServerValue::FromString ("Verse"));
    const juce::KeyPress ctrlR ('R', juce::ModifierKeys::ctrlModifier, 0);
    for (const bool ok : { false, true })
    {
        SCOPED_TRACE (ok ? "Ok" : "Cancel");
        // Lets the last round's work finish first, then drops its calls, so the list below belongs
        // to this key press.
        ui.Flush();
        Calls();
        EXPECT_TRUE (Press (ctrlR));
        Release ('R');
        ui.Flush();
        auto* rename = Top<RenameDialog>();
        ASSERT_NE (rename, nullptr);
        ui.Run ([&] {
            EXPECT_EQ (rename->GetTitle(), "Rename");
            EXPECT_EQ (rename->GetNameEditor().GetText(), "Verse") << "it opens on the current name";
            // The spaces around the name are there to be trimmed; the expected call has "Lead"
            // without them.
            rename->GetNameEditor().GetEditor().setText ("  Lead  ", true);
        });
        Click (ok ? rename->GetOkButton() : rename->GetCancelButton());
        EXPECT_TRUE (Dialogs().isEmpty());
        const juce::StringArray expected = ok ? juce::StringArray ("DT_GLOBAL DF_GET_FOCUS_TARGET - - -", "DT_PATTERN DF_SELECT - - -",
                                                                   "DT_PATTERN DF_NAME - - -", "DT_PATTERN DF_NAME int:-1 str:Lead -")
                                              : juce::StringArray ("DT_GLOBAL DF_GET_FOCUS_TARGET - - -", "DT_PATTERN DF_SELECT - - -",
                                                                   "DT_PATTERN DF_NAME - - -");
        // (The song view's own reads of its tracks and clips run on its timers.)
        juce::StringArray shortcut;
        // DF_SELECT and DF_NAME are used for other targets too, so the song view's own reads are
        // filtered out by target.
        for (const auto& c : CallsOf ({ DF_GET_FOCUS_TARGET, DF_SELECT, DF_NAME }))
            if (c.startsWith ("DT_GLOBAL ") || c.startsWith ("DT_PATTERN "))
                shortcut.add (c);
        EXPECT_EQ (shortcut, expected);
        ui.SetState (DT_PATTERN, DF_NAME, ServerValue::FromString ("Verse"));
    }

    // Nothing selected in the focused list: no dialog, and the key goes on.
    ui.SetState (DT_PATTERN, DF_SELECT, ServerValue::FromInt (-1));
    EXPECT_FALSE (Press (ctrlR));
    Release ('R');
    ui.Flush();
    EXPECT_TRUE (Dialogs().isEmpty());
}

// Opens the list twice: Cancel must load nothing, and a single click on an entry must load that
// song and close the dialog.
TEST_F (ContentDialogs, CtrlOListsTheLibrarysSongsAndLoadsTheOneChosen)
{
    const juce::File songs (GetOptions().GetLibraryFolderPath (LibraryFolder::Songs));
    // A song is a folder holding a .song file of the same name; the second folder, without one,
    // must stay out of the list.
    const auto tune = songs.getChildFile ("Tune").getChildFile ("Tune.song");
    ASSERT_TRUE (tune.getParentDirectory().createDirectory());
    ASSERT_TRUE (tune.replaceWithText ("<song/>"));
    songs.getChildFile ("No Song Here").createDirectory();
    ShowSong();

    const juce::KeyPress ctrlO ('O', juce::ModifierKeys::ctrlModifier, 0);
    EXPECT_TRUE (Press (ctrlO));
    Release ('O');
    ui.Flush();
    auto* open = Top<OpenSongListDialog>();
    ASSERT_NE (open, nullptr);
    juce::Component* item = nullptr;
    ui.Run ([&] {
        EXPECT_EQ (open->GetTitle(), "Open Song");
        ASSERT_EQ (open->GetList().GetNumItems(), 1) << "a folder without its own song file is not listed";
        item = open->GetList().GetItem (0);
    });
    Click (open->GetCancelButton());
    EXPECT_TRUE (Dialogs().isEmpty()) << Dialogs().joinIntoString ("\n");
    EXPECT_TRUE (CallsOf ({ DF_LOAD }).isEmpty()) << "Cancel loads nothing";

    EXPECT_TRUE (Press (ctrlO));
    Release ('O');
    ui.Flush();
    // The first dialog has been closed, so both the dialog and its item are fetched anew.
    open = Top<OpenSongListDialog>();
    ASSERT_NE (open, nullptr);
    ui.Run ([&] { item = open->GetList().GetItem (0); });
    ASSERT_NE (item, nullptr);
    Click (*item);
    EXPECT_EQ (CallsOf ({ DF_LOAD }), juce::StringArray ("DT_SONG DF_LOAD str:" + tune.getFullPathName() + " - -"));
    EXPECT_TRUE (Dialogs().isEmpty());
}

// The reward is offered only in new-user mode, and of its two answers only the claim leads to the
// store, on the Rewards page.
TEST_F (ContentDialogs, ALessonClosedInNewUserModeOffersTheRewardAndOnlyTheClaimOpensTheStore)
{
    SetClientServerOnlineForTest (true);
    ui.SetState (DT_GLOBAL, DF_NEW_USER_MODE, ServerValue::FromBool (false));
    Notify (DT_LESSON, DF_CLOSE);
    EXPECT_TRUE (Dialogs().isEmpty()) << "outside new-user mode";

    ui.SetState (DT_GLOBAL, DF_NEW_USER_MODE, ServerValue::FromBool (true));
    for (const bool claim : { false, true })
    {
        SCOPED_TRACE (claim ? "claim" : "No Thanks");
        Notify (DT_LESSON, DF_CLOSE);
        auto* reward = Top<ClaimRewardDialog>();
        ASSERT_NE (reward, nullptr);
        // Drops the calls made while the dialog opened, so what follows belongs to the click.
        Calls();
        if (claim)
            Click (reward->GetClaimButton());
        else
            Click (reward->GetCancelButton());
        EXPECT_EQ (CallsOf ({ DF_SHOW_STORE }),
                   claim ? juce::StringArray ("DT_GLOBAL DF_SHOW_STORE bool:true str:Rewards str:User Account") : juce::StringArray());
        ui.Run ([&] { Content().CloseAllDialogs(); });
        ui.Flush();
    }
}

// Whichever way the dialog closes, by its button or because the model ended the learn, the stop
// has to be sent once.
TEST_F (ContentDialogs, TheHardwareLearnDialogClosesItselfWhenTheLearnEndsAndEveryCloseSendsTheStop)
{
    const auto stop = "DT_CONTROLLER_ACTION DF_LEARN_HARDWARE - bool:false -";
    Notify (DT_CONTROLLER_ACTION, DF_LEARN_HARDWARE, ServerValue::FromString ("yes"));
    EXPECT_TRUE (Dialogs().isEmpty()) << "only an int or bool true opens it";

    // Cancel ends the learn.
    Notify (DT_CONTROLLER_ACTION, DF_LEARN_HARDWARE, ServerValue::FromBool (true));
    auto* learn = Top<LearnHardwareControllerDialog>();
    ASSERT_NE (learn, nullptr);
    ui.Run ([&] { EXPECT_EQ (learn->GetTitle(), "Learn"); });
    Calls();
    // The button reached through GetOkButton is the one that ends the learn here.
    Click (learn->GetOkButton());
    EXPECT_EQ (CallsOf ({ DF_LEARN_HARDWARE }), juce::StringArray (stop));
    EXPECT_TRUE (Dialogs().isEmpty());

    // The model ends it under another dialog: only the learn dialog goes.
    Notify (DT_CONTROLLER_ACTION, DF_LEARN_HARDWARE, ServerValue::FromInt (1));
    // Puts another dialog on top, so closing the top one would be the wrong answer; the learn
    // dialog has to be found beneath it.
    ui.Run ([&] { Content().ShowExitDialog(); });
    ui.Flush();
    ASSERT_EQ (Dialogs().size(), 2);
    Calls();
    // Through the server's broadcaster, which the dialog hears as the content does.
    ui.Run ([] { NotifyGui (DT_CONTROLLER_ACTION, DF_LEARN_HARDWARE, ServerValue::FromBool (false)); });
    ui.GetServer().TakeNotifications();
    ui.Flush();
    EXPECT_EQ (CallsOf ({ DF_LEARN_HARDWARE }), juce::StringArray (stop));
    EXPECT_EQ (Dialogs(), juce::StringArray ("Do you really want to exit?:"));
}

// Choosing a transfer for an unsaved song first opens the save dialog and sets a flag on the
// window. The flag must survive until the save is reported and must not outlive a cancelled one.
TEST_F (ContentDialogs, ATransferWaitingForTheFirstSaveFollowsItAndIsDroppedWhenTheSaveIsNot)
{
    auto menu = ui.Make<MainMenuButton> (MainMenuButton::songMenu);
    const auto chooseTransfer = [&] {
        // Gives the menu its result directly, as if the item had been picked, with the song marked
        // as unsaved so that a save has to come first.
        ui.SetState (DT_SONG, DF_HAS_BEEN_SAVED, ServerValue::FromBool (false));
        ui.Run ([&] { menu->modalStateFinished (1939); });
        ui.Flush();
    };
    const auto pending = [&] {
        bool waiting = false;
        ui.Run ([&] { waiting = window->IsTransferAfterSave(); });
        return waiting;
    };
    // The save's notification, as the server sends it once the song has been written.
    const auto saved = [&] {
        ui.SetState (DT_SONG, DF_HAS_BEEN_SAVED, ServerValue::FromBool (true));
        Notify (DT_SONG, DF_SAVE);
    };

    struct Case
    {
        const char* name;
        bool save;
        juce::StringArray afterSave;
    };
    const Case cases[] = { { "saved: the transfer follows", true, { "Transfer Song:Transfer Song" } },
                           { "cancelled: a later save transfers nothing", false, {} } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        chooseTransfer();
        auto* save = Top<SaveDialog>();
        ASSERT_NE (save, nullptr);
        EXPECT_TRUE (pending());
        if (c.save)
        {
            ui.Run ([&] { save->GetNameField().GetEditor().setText ("Tune", true); });
            Click (save->GetOkButton());
            // The save has been asked for but not yet reported, so no transfer dialog may be open
            // at this point.
            EXPECT_EQ (CallsOf ({ DF_SAVE }).size(), 1);
        }
        else
        {
            Click (save->GetCancelButton());
            // Cancelling has to drop the flag at once; the later save below then finds nothing
            // waiting.
            EXPECT_FALSE (pending());
        }
        EXPECT_TRUE (Dialogs().isEmpty());
        saved();
        EXPECT_EQ (Dialogs(), c.afterSave);
        EXPECT_FALSE (pending());
        ui.Run ([&] { Content().CloseAllDialogs(); });
        ui.Flush();
    }

    // While recording no save happens at all: nothing waits for one.
    ui.SetState (DT_SONG, DF_RECORD, ServerValue::FromBool (true));
    // With a recording running the choice ends in a warning. The flag must not be set either, or
    // the next save after the recording would start a transfer.
    chooseTransfer();
    EXPECT_EQ (Dialogs(), juce::StringArray ("Cannot save while recording:Warning"));
    EXPECT_FALSE (pending());
    ui.SetState (DT_SONG, DF_RECORD, ServerValue::FromBool (false));
}

// Goes through three ways a request for the store can end: the content arrives, the user closes
// the dialog first, or no session is up or starting.
TEST_F (ContentDialogs, WhileTheSessionStartsTheStoreWaitsInItsUpdatingDialogAndOpensOnceTheContentIsIn)
{
    const auto storeCalls = [&] { return CallsOf ({ DF_SHOW_STORE }); };
    const auto openStore = [&] {
        ui.Run ([] { ShowStore ("Sounds", "Night Drive"); });
        ui.Flush();
        return Top<StoreUpdatingDialog>();
    };
    WebServiceSession starting;
    starting.starting = true;
    SetWebServiceSessionForTest (starting);
    SetClientServerOnlineForTest (false);

    // The session start's news reaches the dialog through the client, as the client posts it.
    auto* waiting = openStore();
    ASSERT_NE (waiting, nullptr);
    ui.Run ([&] { EXPECT_EQ (waiting->GetProgressPercent(), 0) << "no banner known yet"; });
    EXPECT_TRUE (storeCalls().isEmpty());
    SetClientServerOnlineForTest (true);
    // The client is set online before this message, since the store is opened in answer to it.
    ClientTargets::Post (ClientTargets::Window::storeUpdating, StoreUpdatingDialog::contentReadyMessage, 0);
    ui.Flush();
    EXPECT_EQ (storeCalls(), juce::StringArray ("DT_GLOBAL DF_SHOW_STORE bool:true str:Sounds str:Night Drive"));
    EXPECT_TRUE (Dialogs().isEmpty());

    // Closed by hand it opens nothing, not even when the content comes in later.
    SetClientServerOnlineForTest (false);
    waiting = openStore();
    ASSERT_NE (waiting, nullptr);
    Click (waiting->GetOkButton());
    EXPECT_TRUE (Dialogs().isEmpty());
    // The content now arrives without a dialog to hear it, and the store must stay shut.
    SetClientServerOnlineForTest (true);
    ClientTargets::Post (ClientTargets::Window::storeUpdating, StoreUpdatingDialog::contentReadyMessage, 0);
    ui.Flush();
    EXPECT_TRUE (storeCalls().isEmpty());

    // Neither up nor starting: offline.
    SetWebServiceSessionForTest ({});
    SetClientServerOnlineForTest (false);
    ui.Run ([] { ShowStore ("Sounds", {}); });
    ui.Flush();
    EXPECT_EQ (Dialogs(), juce::StringArray (":Store is offline"));
}

//==================================================================================================
// The live-stream recording's save prompt.

namespace
{
// Adds an audio engine on a stepped offline device, so blocks run when a test asks for them, and
// the thread pool the stream recorder writes with. The pool encloses the window's whole life:
// created before it and deleted after it.
class LiveStreamSave : public MainContent
{
protected:
    void SetUp() override
    {
        CreateAudioStreamRecorderThreadPool();
        MainContent::SetUp();
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::SteppedDevice()));
    }

    void TearDown() override
    {
        // The engine may be missing if the setup failed, so it is checked before use.
        auto* engine = Engine();
        if (engine != nullptr && engine->IsLiveStreamRecording())
            ui.Run ([&] { engine->StopLiveStreamRecording(); });
        // The file is finished after the recording stops, so this waits for it before the window
        // and then the pool are taken down.
        if (engine != nullptr)
            WaitUntil ([&] { return engine->IsLiveStreamFileWritten(); });
        MainContent::TearDown();
        DeleteAudioStreamRecorderThreadPool();
    }

    AudioInterfaceProcessor* Engine() { return ui.GetServer().GetServer().GetAudioEngine(); }

    // The same call starts a recording and, while one runs, asks to end it. In both cases it
    // answers true, because asking does not stop the recording.
    bool Record()
    {
        bool running = false;
        ui.Run ([&] { running = CallServer (DT_GLOBAL, DF_RECORD, {}, ServerValue::FromBool (true)).GetBool(); });
        return running;
    }

    juce::File Mixdowns() const { return juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::Mixdowns)); }
};
}

// Records twice in one engine, once for each answer, and checks that the recording runs on until
// the question is answered.
TEST_F (LiveStreamSave, TheSecondRecordAsksWhereToSaveWhileTheBlocksRunOnAndTheAnswerEndsTheRecording)
{
    struct Case
    {
        const char* name;
        bool save;
    };
    for (const auto& c : { Case { "Cancel keeps the take in the recordings folder", false }, Case { "Save moves it", true } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (Record()) << "the first starts the recording";
        // Gives the take some blocks of its own before the question comes up.
        EXPECT_EQ (ui.GetServer().RunBlocks (4), 4);
        ui.GetServer().TakeNotifications();
        EXPECT_TRUE (Record()) << "still recording at the call's return";
        ui.Flush();
        auto* prompt = Top<MixdownSongDialog>();
        ASSERT_NE (prompt, nullptr);
        ui.Run ([&] {
            EXPECT_EQ (prompt->GetTitle(), "Live Stream Recording");
            EXPECT_EQ (prompt->GetBrowser().GetNamedFile().getFileName(), "Live Stream Recording.wav");
            EXPECT_FALSE (prompt->GetEntireSongToggle().isVisible()) << "a recording of the output has no song range";
        });
        // The question holds no lock the blocks need: they run, and the recording goes on.
        EXPECT_EQ (ui.GetServer().RunBlocks (8), 8);
        EXPECT_TRUE (Engine()->IsLiveStreamRecording());
        EXPECT_TRUE (Record()) << "a second stop while asking";
        ui.Flush();
        EXPECT_EQ (Dialogs().size(), 1) << "asks once";
        // The stop is announced when the recording really ends, so while the question is open this
        // must not be there.
        EXPECT_FALSE (ui.GetServer().TakeNotifications().contains ("DT_GLOBAL DF_RECORD - - -"));

        // Read before the answer ends the recording, so the test knows where the take lay when it
        // checks the folder afterwards.
        const auto take = Engine()->GetLiveStreamFile();
        const auto target = Mixdowns().getChildFile ("Gig.wav");
        ui.Run ([&] {
            if (c.save)
            {
                prompt->GetBrowser().GetNameBox().GetEditor().setText ("Gig", true);
                prompt->Confirm();
            }
            else
            {
                prompt->CloseDialog (0);
            }
        });
        ui.Flush();
        EXPECT_TRUE (Dialogs().isEmpty());
        EXPECT_FALSE (Engine()->IsLiveStreamRecording());
        EXPECT_TRUE (ui.GetServer().TakeNotifications().contains ("DT_GLOBAL DF_RECORD - - -"));
        // The file is written on another thread. The checks below would be a race if they came
        // before it is finished.
        ASSERT_TRUE (WaitUntil ([&] { return Engine()->IsLiveStreamFileWritten(); }));
        // Exactly one of the two files may exist: the take in its own place after Cancel, or
        // Gig.wav after Save, which shows that the take was moved and not copied.
        EXPECT_EQ (take.existsAsFile(), ! c.save);
        EXPECT_EQ (target.existsAsFile(), c.save);
        const auto kept = c.save ? target : take;
        // A WAV file begins with "RIFF", so the kept file holds at least a proper header and is
        // not empty.
        EXPECT_EQ (kept.loadFileAsString().substring (0, 4), "RIFF");
    }
}
