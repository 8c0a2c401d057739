// The home screen as a user meets it in the main window: its panels through peer clicks and
// Escape, the user's song list read from a real library, and a click on a song that loads it
// through the real server until the song view shows its tracks.

#include "home/screen/HomeScreen.h"
#include "home/screen/OpenSongListDialog.h"
#include "home/screen/SongButton.h"
#include "home/screen/SongList.h"
#include "app/WindowScheme.h"
#include "model/SongData.h"
#include "tests/app/ShellTestFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Searches depth first, testing a component before its children and the children in their order,
// and returns the first exact name match, or null when there is none. Since a match must also be
// showing, a component of the same name on a hidden panel is passed over.
juce::Component* FindChild (juce::Component& root, const juce::String& name)
{
    if (root.getName() == name && root.isShowing())
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = FindChild (*child, name))
            return found;
    return nullptr;
}
} // namespace

class HomeScreenTest : public ShellTest
{
protected:
    // The library folders are made before the window opens on them. The closing TakeCalls drops
    // what start-up and the switch to the home screen recorded, so a test's own TakeCalls starts
    // from an empty record.
    void SetUp() override
    {
        ShellTest::SetUp();
        GetOptions().CreateLibraryFolders (library.Get().getFullPathName());
        OpenWindow();
        // The cross-fade would move on between a golden's pictures; its own test ticks it.
        ui.Run ([&] { Content().GetHomeScreen().SetBackgroundAnimating (false); });
        Notify (DT_GLOBAL, DF_SHOW_HOME_SCREEN);
        ui.TakeCalls();
    }

    /** A song of the model's own writer, in its own folder of "Songs", with the given tracks,
        modified at the time. */
    juce::File WriteSong (const juce::String& name, int tracks, juce::Time modified)
    {
        return WriteSongIn (SongList::GetSongsFolder(), name, tracks, modified);
    }

    // Writes folder/name/name.song, for example "Songs/Newer/Newer.song", the layout the song
    // lists look for. The song is built and saved inside ui.Run, and the result is carried out in
    // saved so that a failed save is reported with the song's name.
    juce::File WriteSongIn (const juce::File& folder, const juce::String& name, int tracks, juce::Time modified)
    {
        const auto file = folder.getChildFile (name).getChildFile (name + ".song");
        file.getParentDirectory().createDirectory();
        bool saved = false;
        ui.Run ([&] {
            SongData::Ptr song (new SongData());
            song->SetName (name, false);
            for (int i = 0; i < tracks; ++i)
                song->AddNewTrack (2, {});
            saved = song->Save (file.getFullPathName());
        });
        EXPECT_TRUE (saved) << name;
        // This has to follow the save, because writing the file stamps it with the current time,
        // and the song lists are ordered by this time.
        EXPECT_TRUE (file.setLastModificationTime (modified));
        return file;
    }

    /** The song loads among the calls since last asked. */
    juce::StringArray TakeLoadCalls()
    {
        juce::StringArray loads;
        // Taking the calls empties the record, so whatever else was recorded is gone after this.
        // The blank after DF_LOAD keeps out functions whose names merely begin with it.
        for (const auto& call : ui.TakeCalls())
            if (call.contains ("DF_LOAD "))
                loads.add (call);
        return loads;
    }

    /** Lets the load's worker finish and its notifications reach the window. */
    void AwaitSongLoaded()
    {
        // The order matters: the notifications come from the worker's job, so a flush before the
        // job is done could find nothing to deliver.
        ui.GetServer().WaitForJobs();
        ui.Flush();
    }

    HomeScreen& Home() const { return Content().GetHomeScreen(); }

    /** A mouse event at a point of the component, through the main window's own peer. */
    /** Sends a mouse event to the window's peer at a point of the component that which() gives
        on the message thread, or, when it gives none (a press that closed a dialog or rebuilt a
        list), at the point where the last event went. */
    void SendAtPeer (const std::function<juce::Component*()>& which, juce::Point<int> at, juce::ModifierKeys mods)
    {
        ui.Run ([&] {
            auto* peer = window->getPeer();
            ASSERT_NE (peer, nullptr);
            // The point is converted from the component's own coordinates to those of the peer's
            // component at the moment of sending, so it follows a component that has moved. With
            // no component, lastPeerPoint keeps its former value and the event goes there.
            if (auto* c = which())
                lastPeerPoint = peer->getComponent().getLocalPoint (c, at).toFloat();
            // JUCE answers questions about the current modifiers from this static, so it is set to
            // agree with the event for handlers that ask there and not the event itself.
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, lastPeerPoint, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    peerTime);
        });
    }

    void SendToWindow (juce::Component* c, juce::Point<int> at, juce::ModifierKeys mods)
    {
        SendAtPeer ([c] { return c; }, at, mods);
    }
    // In the coordinates of the peer's component. It outlives a single event so that a release can
    // still be sent after its component is gone.
    juce::Point<float> lastPeerPoint;

    // The first event, without a button, brings the mouse over the point; the second puts the left
    // button down there. The second of time added beforehand keeps two presses in a row from
    // counting as a double click.
    void Press (juce::Component& c, juce::Point<int> at)
    {
        peerTime += 1000;
        SendToWindow (&c, at, {});
        SendToWindow (&c, at, juce::ModifierKeys::leftButtonModifier);
    }

    // Needs a Press before it, since the button is sent as still held. The point is relative to
    // where the component is now, not to where it was when pressed.
    void DragTo (juce::Component& c, juce::Point<int> at)
    {
        peerTime += 10;
        SendToWindow (&c, at, juce::ModifierKeys::leftButtonModifier);
    }

    // The component must still exist here, because its position is used for the conversion. Where
    // a press may delete its component, ClickAt is the one to use.
    void Release (juce::Component& c, juce::Point<int> at)
    {
        peerTime += 10;
        SendToWindow (&c, at, {});
        ui.Flush();
    }

    // The safe pointer becomes null when its component is deleted. The release then gets no
    // component from the lambda, and SendAtPeer falls back on the point of the press.
    void ClickAt (juce::Component& c, juce::Point<int> at)
    {
        juce::Component::SafePointer<juce::Component> target;
        ui.Run ([&] { target = &c; });
        Press (c, at);
        // The press may have closed a dialog or rebuilt a list: then the release lands where the
        // component was.
        peerTime += 10;
        SendAtPeer ([&] { return target.getComponent(); }, at, {});
        ui.Flush();
    }

    // The root itself is a candidate, as FindChild tests it first. The centre is taken in the
    // target's own coordinates, as ClickAt expects. When nothing matches, the assertion leaves
    // this helper only: the calling test goes on and its next expectations fail as well.
    void ClickNamed (juce::Component& root, const juce::String& name)
    {
        juce::Component* target = nullptr;
        juce::Point<int> centre;
        ui.Run ([&] {
            target = FindChild (root, name);
            if (target != nullptr)
                centre = target->getLocalBounds().getCentre();
        });
        ASSERT_NE (target, nullptr) << name;
        ClickAt (*target, centre);
    }

    // The key goes straight to the content component and not through the peer, so it works without
    // the window having the keyboard focus.
    void Escape()
    {
        ui.Run ([&] { Content().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &Content()); });
        ui.Flush();
    }

    int VisiblePanel() const
    {
        int panel = -2;
        ui.Run ([&] { panel = Home().GetVisiblePanel(); });
        return panel;
    }

    // Gives the texts in list order, so comparing the result checks the sorting too. The list is
    // used without a null check: pass a panel that has a song list.
    juce::StringArray ListTexts (int panel) const
    {
        juce::StringArray texts;
        ui.Run ([&] {
            auto* list = Home().GetSongList (panel);
            for (int i = 0; i < list->GetNumItems(); ++i)
                texts.add (list->GetSongButton (i)->GetText());
        });
        return texts;
    }

    // GoogleTest builds a new fixture for each test, so the songs one test writes here do not turn
    // up in the lists of another.
    TempFolder library;
    // The time stamp given to the peer's events, in milliseconds. The helpers only add to it, 1000
    // before a press and 10 before a drag or release, so events keep their order and a click stays
    // short.
    juce::int64 peerTime = 5000000;
};

TEST_F (HomeScreenTest, ButtonsBackAndEscapeWalkThePanels)
{
    EXPECT_EQ (VisiblePanel(), HomeScreen::topPanel);
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (Home(), "home_top_panel")); });
    struct Step
    {
        const char* click;      // a button's name, or null for Escape
        int panel;
    };
    // One continuous walk: a row starts on the panel where the row before it ended, so rows cannot
    // be moved or removed alone. Escape and the back button lead to the same place, from Templates
    // or My Songs to Open Song and from there to the top.
    const Step steps[] = {
        { "Open Song", HomeScreen::openSongPanel },
        { "Templates", HomeScreen::templatesPanel },
        { nullptr, HomeScreen::openSongPanel },
        { "My Songs", HomeScreen::mySongsPanel },
        { "HomeBackButton", HomeScreen::openSongPanel },
        { "HomeBackButton", HomeScreen::topPanel },
        { "Lessons", HomeScreen::lessonsPanel },
        { "Style Lessons", HomeScreen::styleLessonsPanel },
        { nullptr, HomeScreen::lessonsPanel },
        { "How-to Lessons", HomeScreen::howToLessonsPanel },
        { nullptr, HomeScreen::lessonsPanel },
        { nullptr, HomeScreen::topPanel },
    };
    for (const auto& step : steps)
    {
        if (step.click != nullptr)
            ClickNamed (Home(), step.click);
        else
            Escape();
        EXPECT_EQ (VisiblePanel(), step.panel) << (step.click != nullptr ? step.click : "Escape");
    }
    // A recorded call ends in its three arguments, with a dash for an empty one. A read passes
    // none and so ends in " - - -", while a load such as "DT_SONG DF_LOAD str:x - -" does not.
    for (const auto& call : ui.TakeServerCalls())
        EXPECT_TRUE (call.endsWith (" - - -")) << "walking the panels only reads: " << call;

    // Escape on the top panel asks whether to quit.
    Escape();
    EXPECT_EQ (VisiblePanel(), HomeScreen::topPanel);
    int dialogs = 0;
    juce::String question;
    ui.Run ([&] {
        auto& stack = Content().GetDialogs();
        dialogs = stack.GetSize();
        // The top of the stack is asked for only when there is a dialog. With another type of
        // dialog the cast gives null, question stays empty and the comparison below fails instead
        // of crashing.
        if (auto* message = dialogs > 0 ? dynamic_cast<OkCancelDialog*> (&stack.GetTop()->GetDialog()) : nullptr)
            question = message->GetMessageLabel().getText();
    });
    EXPECT_EQ (dialogs, 1);
    EXPECT_EQ (question, "Do you really want to exit?");
}

TEST_F (HomeScreenTest, MySongsListsTheLibrarysSongsNewestFirstAndAClickOpensOne)
{
    // All the file times are derived from this one moment: a day before, the moment itself and a
    // minute after. The expected order therefore does not depend on how fast the songs are
    // written.
    const auto now = juce::Time::getCurrentTime();
    WriteSong ("Older", 1, now - juce::RelativeTime::days (1));
    const auto newer = WriteSong ("Newer", 3, now);
    // A folder whose song file has another name is no song of the list.
    auto stray = SongList::GetSongsFolder().getChildFile ("Stray");
    stray.createDirectory();
    ASSERT_TRUE (stray.getChildFile ("Other.song").replaceWithText ("<song/>"));

    ClickNamed (Home(), "Open Song");
    ClickNamed (Home(), "My Songs");
    ASSERT_EQ (VisiblePanel(), HomeScreen::mySongsPanel);
    EXPECT_EQ (ListTexts (HomeScreen::mySongsPanel), juce::StringArray ({ "Newer", "Older" }));

    // A song saved since the last visit comes first on the next one.
    WriteSong ("Latest", 2, now + juce::RelativeTime::minutes (1));
    // Escape leads back to the Open Song panel, which has the "My Songs" button. Showing the panel
    // anew is what makes the list read the folder again.
    Escape();
    ClickNamed (Home(), "My Songs");
    EXPECT_EQ (ListTexts (HomeScreen::mySongsPanel), juce::StringArray ({ "Latest", "Newer", "Older" }));

    // A drag of the list that ends on a song loads nothing.
    ui.RecordEveryCall();
    // Drops the calls made while walking the panels, so that the check after the drag sees the
    // drag's calls alone.
    ui.TakeCalls();
    SongButton* newerItem = nullptr;
    // Index 1 is "Newer", as the list now reads Latest, Newer, Older.
    ui.Run ([&] { newerItem = Home().GetSongList (HomeScreen::mySongsPanel)->GetSongButton (1); });
    Press (*newerItem, { 40, 40 });
    // Eight moves of 10 pixels take the mouse from y 40 to y 120. That is far enough to count as a
    // drag, although the release still lands at a point given relative to the same item.
    for (int y = 50; y <= 120; y += 10)
        DragTo (*newerItem, { 40, y });
    Release (*newerItem, { 40, 120 });
    for (const auto& call : ui.TakeCalls())
        EXPECT_FALSE (call.contains ("DF_LOAD")) << call;

    // A click loads the song through the real server; the song view shows its tracks.
    ClickNamed (*newerItem, "SongButton");
    // An array of one string is expected, so a second load from the same click would fail here as
    // well as a wrong path.
    EXPECT_EQ (TakeLoadCalls(), juce::StringArray ("DT_SONG DF_LOAD str:" + newer.getFullPathName() + " - -"));
    AwaitSongLoaded();
    ui.Run ([&] {
        EXPECT_EQ (CallServerDirect (DT_SONG, DF_NAME).GetString(), "Newer");
        EXPECT_EQ (CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt(), 3 + 1) << "its three tracks and the master";
        EXPECT_FALSE (Content().IsHomeScreenVisible());
        EXPECT_TRUE (Content().GetSongView().isVisible());
    });
}

TEST_F (HomeScreenTest, TemplatesAndLessonsComeFromTheContentFolderAndAClickOpensOne)
{
    const auto content = library.Get().getChildFile ("Riffmason");
    const auto now = juce::Time::getCurrentTime();
    const auto beat = WriteSongIn (content.getChildFile ("Templates"), "Beat Starter", 2, now);
    WriteSongIn (content.getChildFile ("Riffmason Lessons"), "Drums", 1, now);
    ASSERT_TRUE (content.getChildFile ("Riffmason Lessons/Bass").createDirectory());     // no song in it
    WriteSongIn (content.getChildFile ("Tinderbolt Lessons"), "Mixing", 1, now);

    // The lists are read again each time their panel shows.
    ClickNamed (Home(), "Lessons");
    ClickNamed (Home(), "Style Lessons");
    // "Bass" is missing because its folder holds no song. The last entry is the list's own
    // addition and not a folder; the how-to list below has no such entry.
    EXPECT_EQ (ListTexts (HomeScreen::styleLessonsPanel), juce::StringArray (juce::String ("Drums"), SongButton::getMoreKeyword));
    Escape();
    ClickNamed (Home(), "How-to Lessons");
    EXPECT_EQ (ListTexts (HomeScreen::howToLessonsPanel), juce::StringArray ("Mixing"));
    WriteSongIn (content.getChildFile ("Tinderbolt Lessons"), "Recording", 1, now);
    Escape();
    ClickNamed (Home(), "How-to Lessons");
    // Both lessons carry the same time, which does not say which comes first, so the number is
    // compared and not the order.
    EXPECT_EQ (ListTexts (HomeScreen::howToLessonsPanel).size(), 2);
    // Two steps back, from the how-to lessons to Lessons and from there to the top panel, where
    // the "Open Song" button is.
    Escape();
    Escape();

    ClickNamed (Home(), "Open Song");
    ClickNamed (Home(), "Templates");
    // A fatal assertion, since the item at index 0 is fetched and clicked below.
    ASSERT_EQ (ListTexts (HomeScreen::templatesPanel), juce::StringArray ("Beat Starter"));
    ui.RecordEveryCall();
    ui.TakeCalls();
    SongButton* item = nullptr;
    ui.Run ([&] { item = Home().GetSongList (HomeScreen::templatesPanel)->GetSongButton (0); });
    ClickNamed (*item, "SongButton");
    EXPECT_EQ (TakeLoadCalls(), juce::StringArray ("DT_SONG DF_LOAD str:" + beat.getFullPathName() + " - -"));
    AwaitSongLoaded();
    ui.Run ([&] {
        EXPECT_EQ (CallServerDirect (DT_SONG, DF_NAME).GetString(), "Beat Starter");
        EXPECT_FALSE (Content().IsHomeScreenVisible());
    });
}

TEST_F (HomeScreenTest, NewSongStartsAnEmptySongAndShowsTheSongView)
{
    ui.RecordEveryCall();
    ui.TakeCalls();
    ClickNamed (Home(), "New Song");
    // A new song is a load with an empty path: nothing stands between "str:" and the two dashes.
    EXPECT_EQ (TakeLoadCalls(), juce::StringArray ("DT_SONG DF_LOAD str: - -"));
    AwaitSongLoaded();
    ui.Run ([&] {
        EXPECT_EQ (CallServerDirect (DT_SONG, DF_LIST_SIZE).GetInt(), 1);
        EXPECT_EQ (CallServerDirect (DT_TRACK, DF_LIST_SIZE).GetInt(), 1 + 1) << "a new song's drum track and the master";
        EXPECT_FALSE (Content().IsHomeScreenVisible());
        EXPECT_TRUE (Content().GetSongView().isVisible());
    });
}

TEST_F (HomeScreenTest, CoversFitTheItemKeepingTheirShapeAndShowInTheList)
{
    const auto now = juce::Time::getCurrentTime();
    struct Cover
    {
        const char* song;
        int width, height;
        juce::Colour colour;
    };
    // The order here matters. The songs get times 1 and 2 minutes back, and "Plain" 10, so the
    // list shows Tall, Wide, Plain, and an index into this array is also the index of the song's
    // item.
    const Cover covers[] = { { "Tall", 300, 600, juce::Colours::red }, { "Wide", 500, 250, juce::Colours::blue } };
    int minutes = 0;
    for (const auto& c : covers)
    {
        const auto song = WriteSong (c.song, 1, now - juce::RelativeTime::minutes (++minutes));
        juce::Image picture (juce::Image::ARGB, c.width, c.height, true);
        picture.clear (picture.getBounds(), c.colour);
        juce::PNGImageFormat png;
        // The stream lives for one pass of the loop. Its destructor writes out what is buffered,
        // so the pictures are complete on disk before LoadSongCovers reads them.
        juce::FileOutputStream out (song.getParentDirectory().getChildFile ("cover.png"));
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (png.writeImageToStream (picture, out));
    }
    WriteSong ("Plain", 1, now - juce::RelativeTime::minutes (10));
    ui.Run ([&] { ui.GetScheme().LoadSongCovers(); });

    ClickNamed (Home(), "Open Song");
    ClickNamed (Home(), "My Songs");
    ASSERT_EQ (ListTexts (HomeScreen::mySongsPanel), juce::StringArray ({ "Tall", "Wide", "Plain" }));
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (Home(), "home_my_songs")); });

    // In an item of 250 x 180: the tall cover is 90 x 180, 80 from the left; the wide one
    // 250 x 125, 28 from the top.
    struct Probe
    {
        int item;
        juce::Rectangle<int> drawn;
    };
    // The smaller of the two scales decides. Tall: 180/600 = 0.3 against 250/300, giving 90 x 180
    // with (250 - 90) / 2 = 80 free on the left. Wide: 250/500 = 0.5 against 180/250, giving 250 x
    // 125 with 27.5, rounded to 28, free above.
    const Probe probes[] = { { 0, { 80, 0, 90, 180 } }, { 1, { 0, 28, 250, 125 } } };
    for (const auto& probe : probes)
    {
        juce::Image shot;
        ui.Run ([&] {
            auto* item = Home().GetSongList (HomeScreen::mySongsPanel)->GetSongButton (probe.item);
            // Resizing the item changes how the panel looks, so the golden picture has to be
            // compared before this.
            item->setSize (250, 180);
            shot = UiHarness::Snapshot (*item);
        });
        const auto colour = covers[probe.item].colour;
        const auto r = probe.drawn;
        // Mostly the cover's colour: the resampled edge pixels blend a little with what is beside.
        const auto isCover = [&] (int x, int y) {
            const auto p = shot.getPixelAt (x, y);
            // Adds up the differences of the three channels. Against pure red, a blended (230, 20,
            // 20) gives 25 + 20 + 20 = 65 and passes, while black gives 255 and does not.
            return std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                       + std::abs (p.getBlue() - colour.getBlue()) < 100;
        };
        // The middles of the four edges, just inside. The right and bottom are one past the last
        // pixel, hence the - 1: for the tall cover the points are (80, 90), (169, 90), (125, 0)
        // and (125, 179).
        for (auto [x, y] : { std::pair { r.getX(), r.getCentreY() }, std::pair { r.getRight() - 1, r.getCentreY() },
                             std::pair { r.getCentreX(), r.getY() }, std::pair { r.getCentreX(), r.getBottom() - 1 } })
            EXPECT_TRUE (isCover (x, y)) << covers[probe.item].song << " inside at " << x << "," << y;
        // Looks one pixel outside, at x 79 and 170 for the tall cover and at y 27 and 153 for the
        // wide one. The guards skip a direction in which the cover fills the item, as there is no
        // pixel beyond it.
        if (r.getX() > 0)
            EXPECT_FALSE (isCover (r.getX() - 1, r.getCentreY()) || isCover (r.getRight(), r.getCentreY())) << "tall: left and right free";
        if (r.getY() > 0)
            EXPECT_FALSE (isCover (r.getCentreX(), r.getY() - 1) || isCover (r.getCentreX(), r.getBottom())) << "wide: top and bottom free";
    }
}

TEST_F (HomeScreenTest, TheOpenSongDialogLoadsTheChosenSongAndClosesAndABareNameMeansASongOfTheSongsFolder)
{
    const auto now = juce::Time::getCurrentTime();
    WriteSong ("First", 1, now - juce::RelativeTime::minutes (5));
    const auto second = WriteSong ("Second", 2, now);
    // This song is not written to disk. The case checks which path a bare name is turned into, and
    // that needs no file.
    const auto demo = SongList::GetSongsFolder().getChildFile ("Demo").getChildFile ("Demo.song");

    struct Case
    {
        const char* title;
        bool templates;
        juce::String choice;         // a bare name through the callback, else a click on the first item
        juce::String load;
        int result;
    };
    const Case cases[] = {
        { "Open Song", false, {}, "str:" + second.getFullPathName(), 1 },
        { "Open Song", false, "Demo", "str:" + demo.getFullPathName(), 1 },
        { "Open Song", false, "cancel", {}, 0 },
        { "Open Song Template", true, "cancel", {}, 0 },
    };
    for (const auto& c : cases)
    {
        OpenSongListDialog* dialog = nullptr;
        ui.Run ([&] {
            // The dialog is handed to the content's stack and not deleted here. The pointer is
            // good until the choice closes the dialog, so everything asked of it comes before
            // that.
            dialog = new OpenSongListDialog (c.title, c.templates);
            Content().PushDialog (dialog);
        });
        ui.Flush();
        juce::StringArray texts;
        ui.Run ([&] {
            EXPECT_EQ (dialog->getWidth(), juce::roundToInt (Content().getWidth() * 0.9)) << c.title;
            EXPECT_FALSE (dialog->GetOkButton().isVisible());
            auto& list = dialog->GetList();
            for (int i = 0; i < list.GetNumItems(); ++i)
                texts.add (list.GetSongButton (i)->GetText());
        });
        // The test writes no templates, so the template dialog's list is empty.
        EXPECT_EQ (texts, c.templates ? juce::StringArray() : juce::StringArray ({ "Second", "First" })) << c.title;

        ui.RecordEveryCall();
        ui.TakeCalls();
        // Has to be tested before isNotEmpty, or "cancel" would be passed to SongChosen as the
        // name of a song.
        if (c.choice == "cancel")
            ClickAt (dialog->GetCancelButton(), { 5, 5 });
        else if (c.choice.isNotEmpty())
            ui.Run ([&] { dialog->SongChosen (c.choice); });
        else
        {
            SongButton* first = nullptr;
            ui.Run ([&] { first = dialog->GetList().GetSongButton (0); });
            ClickAt (*first, { 20, 20 });
        }
        ui.Flush();
        juce::StringArray loads;
        for (const auto& call : ui.TakeCalls())
            if (call.contains ("DF_LOAD "))
                loads.add (call);
        EXPECT_EQ (loads, c.load.isEmpty() ? juce::StringArray() : juce::StringArray ("DT_SONG DF_LOAD " + c.load + " - -"));
        int open = -1;
        ui.Run ([&] { open = Content().GetDialogs().GetSize(); });
        EXPECT_EQ (open, 0) << "closed with " << c.result;
        // Lets this case's load finish before the next dialog opens, so that nothing of it falls
        // into the next case's calls.
        ui.GetServer().WaitForJobs();
        ui.Flush();
    }
}

TEST_F (HomeScreenTest, TheStylePickerOffersSkippingOnlyToKnownUsersDuringTheFirstRunAndItsChoicesCallTheServer)
{
    ui.AddTestHandlers ({ DF_FIRST_RUN_MODE, DF_SHOW_HOME_SCREEN });
    struct Case
    {
        bool firstRun;
        int userId;
        juce::StringArray items;
    };
    // The skip entry is withheld in one combination: first run with user id 0. Either a known user
    // or a later run brings it back.
    const Case cases[] = {
        { true, 0, { "Get more styles" } },
        { true, 5, { "Get more styles", "Skip style lessons" } },
        { false, 0, { "Get more styles", "Skip style lessons" } },
    };
    for (const auto& c : cases)
    {
        ui.SetState (DT_GLOBAL, DF_FIRST_RUN_MODE, ServerValue::FromBool (c.firstRun));
        // This source is static and so outlives the test. The checks in the loop are non-fatal,
        // which ensures that the reset after it is reached.
        SongList::userIdSource = [id = c.userId] { return id; };
        ui.Run ([&] { Home().ShowPanel (HomeScreen::newUserPanel); });
        EXPECT_EQ (ListTexts (HomeScreen::newUserPanel), c.items) << c.firstRun << " " << c.userId;
    }
    SongList::userIdSource = {};
    EXPECT_EQ (VisiblePanel(), HomeScreen::newUserPanel);
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (Home(), "home_new_user_panel")); });

    // "Skip style lessons" ends the new-user mode and shows the home screen.
    ui.RecordEveryCall();
    ui.TakeCalls();
    SongButton* skip = nullptr;
    // Index 1 exists because the last case left the list with both entries; a case added after it
    // must do the same.
    ui.Run ([&] { skip = Home().GetSongList (HomeScreen::newUserPanel)->GetSongButton (1); });
    ClickAt (*skip, { 20, 20 });
    juce::StringArray calls;
    // The song view behind polls its knobs' values (reads of a track): those are not the click's.
    for (const auto& call : ui.TakeCalls())
        if (! call.endsWith (" - - -") && ! call.contains ("DF_POSITION_XY") && ! call.startsWith ("DT_TRACK "))
            calls.add (call);
    // The comparison includes the order: the new-user mode is switched off before the home screen
    // is asked for.
    EXPECT_EQ (calls, juce::StringArray ({ "DT_GLOBAL DF_NEW_USER_MODE bool:false - -",
                                           "DT_GLOBAL DF_SHOW_HOME_SCREEN bool:true - -" }));
}

TEST_F (HomeScreenTest, TheBackgroundCrossFadesIn67TicksOnlyWhileShowingAndAtMost35PercentOpaque)
{
    int count = 0;
    ui.Run ([&] { count = ui.GetScheme().GetBackgroundImageCount(); });
    ASSERT_GT (count, 0) << "the build's skin has home-screen pictures";

    auto& background = Home().GetBackground();
    // The scheme renders the pictures at the background's size on its own thread.
    ui.Run ([&] { ui.GetScheme().ReloadSchemeImages (background.getWidth(), background.getHeight()); });
    // Polls because the rendering runs on another thread. Picture 1 is the one the first fade
    // leads to; with a single picture the fade leads back to picture 0.
    EXPECT_TRUE (WaitUntil ([&] {
        bool ready = false;
        ui.Run ([&] { ready = ui.GetScheme().GetBackgroundImage (count > 1 ? 1 : 0).isValid(); });
        return ready;
    }, 20000));
    ui.Run ([&] {
        EXPECT_FALSE (background.IsAnimating());
        Home().SetBackgroundAnimating (true);
        EXPECT_TRUE (background.IsAnimating());
        // Switched off again within the same call on the message thread, so no timer tick can come
        // between and the progress is still 0 for the counting below.
        Home().SetBackgroundAnimating (false);
        ASSERT_FLOAT_EQ (background.GetProgress(), 0.0f) << "no tick before the test's own";
        background.Tick();
        EXPECT_FLOAT_EQ (background.GetProgress(), 0.015f);
        // 65 ticks on top of the one above make 66. At 0.015 a tick that is 0.99, just short of a
        // whole fade; the 67th would reach 1.005, which ends it and sets the progress back to 0.
        for (int i = 1; i < 66; ++i)
            background.Tick();
        EXPECT_EQ (background.GetIndex(), 0) << "66 ticks are not yet a whole fade";
        background.Tick();
        EXPECT_EQ (background.GetIndex(), count > 1 ? 1 : 0) << "the 67th tick ends the fade";
        EXPECT_FLOAT_EQ (background.GetProgress(), 0.0f);

        // The pictures are at most 35 % over black: no pixel brighter than 35 % of white.
        const auto shot = UiHarness::Snapshot (background);
        int brightest = 0;
        for (int y = 0; y < shot.getHeight(); y += 7)
            for (int x = 0; x < shot.getWidth(); x += 7)
            {
                const auto p = shot.getPixelAt (x, y);
                brightest = juce::jmax (brightest, (int) p.getRed(), (int) p.getGreen(), (int) p.getBlue());
            }
        // 0.35 * 255 is 89.25, rounded to 89, with one step more allowed for rounding in the
        // drawing. Sampling each seventh pixel both ways keeps the loop short.
        EXPECT_LE (brightest, juce::roundToInt (0.35 * 255) + 1);

        // A hidden background starts over.
        background.Tick();
        // With several pictures the index stands at 1 after the fade above; the tick that finds
        // the background hidden takes it back to 0.
        Home().setVisible (false);
        background.Tick();
        EXPECT_EQ (background.GetIndex(), 0);
    });
}
