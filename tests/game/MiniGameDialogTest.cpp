// The mini-game's dialog on a real window and the real server: its sizes, the title's intro,
// the screens' flow by messages and clicks, the shell's pause and resume, the drum track it adds
// to the user's song and removes again, and missing pictures.

#include "tests/game/MiniGameFixture.h"

#include "app/CustomMessage.h"
#include "game/MiniGameLook.h"
#include "game/TinderInvadersGameScreen.h"
#include "game/TinderInvadersScoresScreen.h"
#include "game/TinderInvadersTitleScreen.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "online/account/UserInfo.h"
#include "server/Server.h"
#include "ui/MiniGameLauncher.h"

namespace
{
using Mods = juce::ModifierKeys;

// Adds two views of the server to the fixture: the MIDI messages the game sends, and the names and
// selection of the current song's tracks.
class MiniGame : public MiniGameFixture
{
protected:
    /** Replaces the MIDI input's handler with one that writes down what it is sent. */
    void RecordSounds()
    {
        // Each call is kept as one line of target, value kind and text, such as "global 13 144 36
        // 127". The handler captures this fixture, and the sounds go no further than the list.
        ui.GetServer().GetServer().RegisterHandler (DF_MIDI_INPUT_MESSAGE, [this] (int target, int, const ServerValue& a1,
                                                                                   const ServerValue&, const ServerValue&) {
            const juce::ScopedLock sl (soundLock);
            sounds.add (juce::String (target == DT_GLOBAL ? "global " : "other ") + juce::String (a1.GetKind()) + " "
                        + a1.GetString());
            return ServerValue();
        });
    }
    // Hands over the lines since the last call and empties the list under the same lock, so no
    // line is lost or returned twice.
    juce::StringArray TakeSounds()
    {
        const juce::ScopedLock sl (soundLock);
        auto taken = sounds;
        sounds.clear();
        return taken;
    }

    // The server lock is held for the whole walk, so the song can't change under it. Without a
    // current song the list is empty.
    juce::StringArray TrackNames()
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        juce::StringArray names;
        if (auto* song = ui.GetServer().GetServer().GetSong (-1))
            for (int t = 0; t < song->GetCount(); ++t)
                if (auto* track = song->GetTrack (t))
                    names.add (track->GetName());
        return names;
    }

    // Gives an empty string both when there is no current song and when no track is selected.
    juce::String SelectedTrack()
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        auto* song = ui.GetServer().GetServer().GetSong (-1);
        auto* track = song != nullptr ? song->GetTrack (song->GetSelectedChildIndex()) : nullptr;
        return track != nullptr ? track->GetName() : juce::String();
    }

    // Guards sounds, which the handler fills and the test takes, possibly on different threads.
    juce::CriticalSection soundLock;
    juce::StringArray sounds;
};
} // namespace

TEST_F (MiniGame, OpensAtTheSizesOfAThousandPixelWindowOnTheTitle)
{
    auto* dialog = Open();
    ui.Run ([&] {
        ASSERT_EQ (TinderInvaders::GetInstance(), dialog);
        EXPECT_EQ (dialog->getWidth(), 945);
        EXPECT_EQ (dialog->getHeight(), 900);
        EXPECT_EQ (dialog->GetLogoHeight(), 190);
        EXPECT_EQ (dialog->GetLogo().getHeight(), 190);
        EXPECT_EQ (dialog->GetLogo().getWidth(), 570) << "in proportion to the 300 × 100 file";
        EXPECT_EQ (MiniGameLook::SmallFont (190).getHeight(), 38.0f);
        EXPECT_EQ (MiniGameLook::BigFont (190).getHeight(), 66.0f);
        // The tallest of the test pictures are 40 × 30, so at a width of 40 the answer is 30, and
        // at 60 it grows by half to 45.
        EXPECT_EQ (dialog->GetMaxPictureHeight (40), 30);
        EXPECT_EQ (dialog->GetMaxPictureHeight (60), 45);
        // Pictures are numbered from 0 here, while their files run from 1.png to 12.png, so 11 is
        // the last valid number.
        EXPECT_FALSE (dialog->GetPicture (-1).isValid());
        EXPECT_FALSE (dialog->GetPicture (12).isValid());
        EXPECT_TRUE (dialog->GetPicture (11).isValid());
        EXPECT_FALSE (dialog->GetOkButton().isVisible());
        EXPECT_FALSE (dialog->GetCancelButton().isVisible());
        EXPECT_FALSE (dialog->IsClosable()) << "Escape is the game screen's";
        EXPECT_EQ (dialog->GetCurrentScreen(), 0);
        auto& title = dialog->GetTitleScreen();
        EXPECT_TRUE (title.isVisible());
        EXPECT_FALSE (dialog->GetGameScreen().isVisible());
        EXPECT_EQ (title.getBounds(), dialog->getLocalBounds());
        EXPECT_EQ (title.GetPictureWidth(), 71);
        EXPECT_EQ (title.GetRowHeight(), 53);
        // The logo is centred: half of its 570 px is 285, which puts its left edge at 472 − 285 =
        // 187.
        EXPECT_EQ (title.GetLogoBounds().getPosition(), juce::Point<int> (945 / 2 - 285, 47));
        // Every picture starts beside the screen, its right edge at 0 or left of it.
        for (const auto& p : title.GetPictures())
            EXPECT_LE (p.bounds.getRight(), 0) << p.number;
        EXPECT_EQ (title.GetPictures()[0].bounds.getRight(), 0);
        EXPECT_EQ (title.GetPictures()[0].bounds.getWidth(), 71);
        EXPECT_EQ (title.GetPictures()[0].bounds.getHeight(), 53);
    });
}

TEST_F (MiniGame, TheTitleWaitsThenMarchesWithItsNotesAndShowsItsButtonsAtSixtyTwoPercent)
{
    // Recording starts before the dialog opens, so a sound made while opening would show up in the
    // first TakeSounds.
    RecordSounds();
    auto* dialog = Open();
    auto& title = dialog->GetTitleScreen();
    ui.Run ([&] { EXPECT_EQ (title.GetTimerPeriod(), 1500); });

    // Stands in for the timer's first callback, so the test needn't wait 1500 ms. It only starts
    // the march and switches the timer to 125 ms.
    ui.Run ([&] { title.Step(); });
    ui.Run ([&] {
        EXPECT_TRUE (title.IsStarted());
        EXPECT_EQ (title.GetTimerPeriod(), 125);
        EXPECT_EQ (title.GetPictures()[0].bounds.getRight(), 0) << "nothing moves on the first callback";
    });
    EXPECT_EQ (TakeSounds(), juce::StringArray()) << "silent for the first 1500 ms";

    // Clicks where the buttons will be do nothing during the intro.
    juce::Rectangle<int> play;
    // Kept for the click after the intro, which must hit the same point that is dead now.
    ui.Run ([&] { play = title.GetPlayBounds(); });
    ui.Click (title, play.getCentre());
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (dialog->GetCurrentScreen(), 0); });

    // The screen's own 125 ms timer may step it too on a busy machine, so the steps are counted
    // by how far the leading picture moved.
    int start = 0;
    ui.Run ([&] { start = title.GetPictures()[0].bounds.getX(); });
    int calls = 0;
    bool shown = false;
    // The limit of 200 ends the loop with a failed assertion below if the buttons never appear.
    while (! shown && calls < 200)
    {
        ui.Run ([&] {
            // Both positions are read in one message-thread call, so the screen's own timer can't
            // step between them and the difference belongs to this Step alone.
            const int before = title.GetPictures()[0].bounds.getX();
            title.Step();
            EXPECT_EQ (title.GetPictures()[0].bounds.getX() - before, 11);
            shown = title.AreButtonsShown();
        });
        ++calls;
    }
    ASSERT_TRUE (shown);
    int steps = 0;
    ui.Run ([&] { steps = (title.GetPictures()[0].bounds.getX() - start) / 11; });
    // The first row's first picture leads: it reaches 62 % of 945 (585.9) first.
    const int expectedSteps = (586 + 10) / 11;
    // The leading picture's right edge starts at 0 and has to reach 586 in steps of 11, rounded
    // up: 53 steps give 583, which is short, and 54 give 594.
    EXPECT_EQ (steps, expectedSteps);
    ui.Run ([&] {
        EXPECT_EQ (title.GetTimerPeriod(), 0);
        // The march ends on the very step that crosses the line: the edge is at or past 586 now
        // and was short of it one step before.
        EXPECT_GE (title.GetPictures()[0].bounds.getRight(), 586);
        EXPECT_LT (title.GetPictures()[0].bounds.getRight() - 11, 586);
    });
    const auto notes = TakeSounds();
    // Notes fall on the odd steps 1, 3, 5 and so on, so 54 steps give 55 / 2 = 27 of them.
    ASSERT_EQ (notes.size(), (steps + 1) / 2) << "a note every second step, 250 ms";
    // 144 is a MIDI note-on for the first channel and 127 the velocity. The notes go round 36, 37,
    // 38, 39 and start again at 36.
    for (int k = 0; k < notes.size(); ++k)
        EXPECT_EQ (notes[k], "global 13 144 " + juce::String (36 + k % 4) + " 127");

    // Compared only now that the timer is off, since a marching picture would make the image
    // differ from run to run.
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (title, "minigame_title")); });

    ui.Click (title, play.getCentre());
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetCurrentScreen(), 1);
        EXPECT_TRUE (dialog->GetGameScreen().isVisible());
        EXPECT_FALSE (title.isVisible());
        EXPECT_TRUE (dialog->GetGameScreen().GetState().running);
        EXPECT_EQ (dialog->GetGameScreen().GetTimerPeriod(), 25);
    });
}

TEST_F (MiniGame, PadNineIsTheBonusShipsNoteAsMidiText)
{
    RecordSounds();
    auto* dialog = Open();
    ui.Run ([&] {
        dialog->PlaySound (9);
        dialog->PlaySound (0);
    });
    // The note is 36 plus the pad's number, so pad 9 sends 45 and pad 0 sends 36.
    EXPECT_EQ (TakeSounds(), juce::StringArray ({ "global 13 144 45 127", "global 13 144 36 127" }));
}

TEST_F (MiniGame, MessagesSwitchTheScreensAndCloseTheDialog)
{
    auto* dialog = Open();
    Post (dialog, MessageId::PlayMiniGame);
    ui.Run ([&] { EXPECT_EQ (dialog->GetCurrentScreen(), 1); });
    EXPECT_TRUE (GetsFocus (dialog->GetGameScreen()));
    Post (dialog, MessageId::ShowMiniGameScores);
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetCurrentScreen(), 2);
        EXPECT_TRUE (dialog->GetScoresScreen().isVisible());
        EXPECT_FALSE (dialog->GetGameScreen().isVisible());
        // 7 is no screen's number, so the scores must stay in front.
        dialog->ShowScreen (7);
        EXPECT_EQ (dialog->GetCurrentScreen(), 2) << "other values do nothing";
    });
    // Back to the game, since it is that screen's Escape key that is tried next.
    Post (dialog, MessageId::PlayMiniGame);
    // Escape on the game screen posts the close.
    ui.KeyTo (dialog->GetGameScreen(), juce::KeyPress (juce::KeyPress::escapeKey));
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (TinderInvaders::GetInstance(), nullptr);
        EXPECT_EQ (ui.GetDialogs().GetSize(), 0);
    });
}

TEST_F (MiniGame, EscapeClosesFromEveryStateOfTheGameScreen)
{
    // setUp brings a game that has just started into the named state. It runs on the message
    // thread, as HitShip requires.
    struct Case { const char* name; std::function<void (TinderInvadersGameScreen&)> setUp; };
    const Case cases[] = {
        { "playing", [] (TinderInvadersGameScreen&) {} },
        { "paused", [] (TinderInvadersGameScreen& s) { s.Pause(); } },
        { "respawning", [] (TinderInvadersGameScreen& s) { s.GetState().lives = 2; s.GetState().respawnPending = true; } },
        { "over", [] (TinderInvadersGameScreen& s) {
              // With one life left, the hit ends the game instead of starting a wait for the next
              // ship.
              s.GetState().lives = 1;
              HitShip (s);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Escape deletes the dialog, so each case needs a new one.
        auto* dialog = Open();
        Post (dialog, MessageId::PlayMiniGame);
        ui.Run ([&] { c.setUp (dialog->GetGameScreen()); });
        ui.KeyTo (dialog->GetGameScreen(), juce::KeyPress (juce::KeyPress::escapeKey));
        ui.Flush();
        ui.Run ([&] { EXPECT_EQ (TinderInvaders::GetInstance(), nullptr); });
    }
}

TEST_F (MiniGame, TheShellPausesTheOpenGameAndItsResumeComesBackThroughMessage78)
{
    EXPECT_FALSE (PauseMiniGame()) << "no dialog, nothing to pause";
    auto* dialog = Open();
    Post (dialog, MessageId::PlayMiniGame);
    auto& screen = dialog->GetGameScreen();
    // A hit ship waits 3500 ms; the pause stops that wait, the resume ends it on the next tick.
    ui.Run ([&] {
        auto& st = screen.GetState();
        // The hit, the pause and the checks share one message-thread call, so no timer tick can
        // come between them.
        HitShip (screen);
        EXPECT_EQ (screen.GetTimerPeriod(), 3500);
        EXPECT_TRUE (PauseMiniGame());
        EXPECT_TRUE (st.paused);
        EXPECT_EQ (screen.GetTimerPeriod(), 0);
    });
    // Posted to whichever dialog is registered as the target, without naming it, and handled
    // during the flush.
    ui.Run ([] { PostMiniGameMessage (MessageId::ResumeMiniGame, 0, {}); });
    ui.Flush();
    ui.Run ([&] {
        auto& st = screen.GetState();
        EXPECT_FALSE (st.paused);
        // The timer returns to the normal 25 ms tick, not to what was left of the 3500 ms.
        EXPECT_EQ (screen.GetTimerPeriod(), 25);
    });
    EXPECT_TRUE (GetsFocus (screen));
    ui.Run ([&] {
        auto& st = screen.GetState();
        // The wait counts as over after the resume, so a single tick brings the ship back.
        screen.Step();
        EXPECT_FALSE (st.respawnPending);
        EXPECT_FALSE (st.shipHitShown);
    });

    Close (dialog);
    EXPECT_FALSE (PauseMiniGame());
    EXPECT_FALSE (HasMiniGameTarget());
    ui.Run ([] { PostMiniGameMessage (MessageId::ResumeMiniGame, 0, {}); });
    ui.Flush(); // nothing is delivered to the deleted dialog
}

TEST_F (MiniGame, ClosingRemovesExactlyTheGamesTrackAndLeavesTheSongAsItWas)
{
    struct Case
    {
        const char* name;
        bool song;
        // Runs on the message thread between opening and closing, standing for what the user does
        // to the song meanwhile. Empty when he does nothing.
        std::function<void (MiniGame&)> whileOpen;
        bool refuseAdd;
    };
    // The refused add stays last: its handler is not put back.
    const Case cases[] = {
        { "no current song", false, {}, false },
        { "the game's track added and removed", true, {}, false },
        { "the user selected one of his tracks meanwhile", true,
          [] (MiniGame& t) { CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (0)); (void) t; }, false },
        { "the game's track already gone", true,
          [] (MiniGame&) { CallServer (DT_TRACK, DF_REMOVE); }, false },
        { "an add that was refused", true, {}, true },
    };
    // Songs stay in the set from one case to the next, so the case without a current song has to
    // come first.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SongData* song = nullptr;
        if (c.song)
        {
            song = ui.GetServer().AddSong (c.name);
            ui.GetServer().AddTrack (song, "Bass");
            ui.GetServer().AddTrack (song, "Keys");
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            // The newest song is the last in the set, behind those of earlier cases, and must be
            // made the current one.
            ui.GetServer().GetSet().SetSelectedChild (ui.GetServer().GetSet().GetCount() - 1);
            // Selects "Keys", so the game's selection of its own track is a visible change that
            // closing has to undo.
            song->SetSelectedChild (1);
        }
        // Answers an add with an empty value and adds nothing. It is registered after the user's
        // own tracks are in place.
        if (c.refuseAdd)
            ui.GetServer().GetServer().RegisterHandler (DF_ADD, [] (int, int, const ServerValue&, const ServerValue&,
                                                                  const ServerValue&) { return ServerValue(); });
        // Taken before the dialog opens, as the state that closing must bring back.
        const auto before = ui.GetServer().DescribeSet();
        const auto names = TrackNames();
        auto* dialog = Open();
        if (c.song && ! c.refuseAdd)
        {
            auto open = TrackNames();
            EXPECT_EQ (open.size(), names.size() + 1);
            EXPECT_EQ (SelectedTrack(), "Drums") << "the game's drum track is selected, named after its sampler";
            ui.Run ([&] { EXPECT_TRUE (dialog->GetAddedTrackUid().isNotEmpty()); });
        }
        else
            ui.Run ([&] { EXPECT_TRUE (dialog->GetAddedTrackUid().isEmpty()); });
        // The game's track is the selected one at this point, so the removal in the "already gone"
        // case takes that track and not one of the user's.
        if (c.whileOpen)
            ui.Run ([&] { c.whileOpen (*this); });
        const auto namesWhileOpen = TrackNames();
        Close (dialog);
        // The case is picked out by the word "gone" in its name, so renaming it would silently
        // drop this check.
        if (c.whileOpen && juce::String (c.name).contains ("gone"))
            EXPECT_EQ (TrackNames(), namesWhileOpen) << "nothing else removed";
        EXPECT_EQ (TrackNames(), names);
        // The full description is compared only where nobody else touched the song, because a
        // selection made meanwhile is the user's and is meant to stay.
        if (! c.whileOpen)
            EXPECT_EQ (ui.GetServer().DescribeSet(), before);
    }
}

TEST_F (MiniGame, WithoutItsPicturesAndImagesEveryScreenStillBuilds)
{
    // SetUp has already written the assets, so they are deleted here, before the dialog looks for
    // them.
    AboutFolder().deleteRecursively();
    ASSERT_FALSE (HasMiniGameAssets());
    auto* dialog = Open();
    ui.Run ([&] {
        EXPECT_EQ (dialog->getWidth(), 945);
        EXPECT_EQ (dialog->GetMaxPictureHeight (40), 0);
        EXPECT_FALSE (dialog->GetLogo().isValid());
        // Far more than needed: one callback to start and 54 steps of 11 px reach the line where
        // the buttons appear.
        for (int k = 0; k < 200; ++k)
            dialog->GetTitleScreen().Step();
        EXPECT_TRUE (dialog->GetTitleScreen().AreButtonsShown());
    });
    Post (dialog, MessageId::PlayMiniGame);
    ui.Run ([&] {
        auto& screen = dialog->GetGameScreen();
        // Long enough for play to run on without images. The snapshot after it paints the screen
        // and its result is dropped, as only getting through the painting matters.
        for (int k = 0; k < 100; ++k)
            screen.Step();
        (void) UiHarness::Snapshot (screen);
    });
    Post (dialog, MessageId::ShowMiniGameScores);
    ui.Run ([&] { (void) UiHarness::Snapshot (dialog->GetScoresScreen()); });
}

TEST_F (MiniGame, TheLauncherOpensTheRegisteredGame)
{
    ui.Run ([] {
        // With an empty maker the launcher has nothing to build, and opening must pass quietly
        // without a dialog.
        SetMiniGameMaker ({});
        OpenMiniGame();
    });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (ui.GetDialogs().GetSize(), 0); });
    ui.Run ([] {
        TinderInvaders::Register();
        OpenMiniGame();
    });
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (ui.GetDialogs().GetSize(), 1);
        EXPECT_NE (TinderInvaders::GetInstance(), nullptr);
        // The maker is global, so it is cleared again and later tests don't find the game
        // registered.
        SetMiniGameMaker ({});
    });
}

TEST_F (MiniGame, TheGameScreenGreetsTheUserByTheUserRecordsName)
{
    struct Case { const char* first; const char* email; const char* want; };
    // The first name wins. Without one, the part of the email before the @ is used with its space
    // taken out, and with neither the name is empty.
    for (const auto& c : { Case { "Ann", "ann@x.io", "Ann" }, Case { "", "bob smith@x.io", "bobsmith" }, Case { "", "", "" } })
    {
        // A new profile for each case, so nothing but the first name is filled in and none carries
        // over.
        UserInfo::Profile profile;
        profile.firstName = c.first;
        UserInfo::GetInstance().SetProfile (profile);
        UserInfo::GetInstance().SetEmail (c.email);
        // Opened after the record is filled in, so each case's screen is built with its own user.
        auto* dialog = Open();
        ui.Run ([&] { EXPECT_EQ (dialog->GetGameScreen().GetPlayerName(), c.want) << c.email; });
        ui.Run ([&] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }
    // The user record is shared by the whole process, so the last case's user must not reach other
    // tests.
    UserInfo::GetInstance().ResetForTest();
}
