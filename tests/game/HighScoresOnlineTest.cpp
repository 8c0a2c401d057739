// The high scores end to end: the real dialog with the shell's high-score service over a real
// web-service client, against the stand-in service (tests/online/standin), which logs requests 32
// and 33 and answers them from its script.

#include "tests/game/MiniGameFixture.h"
#include "tests/online/TlsStandIn.h"

#include "game/ClientHighScores.h"
#include "online/account/UserInfo.h"
#include "online/client/ClientServer.h"

namespace
{
// The scripted session reply carries this number, and the tests expect it back as SessionID in
// each request they inspect, so both sides must use the one constant.
constexpr int sessionId = 7070;

// Each test starts with a client that is online and idle, an empty request log and no dialog open,
// so the requests it counts are its own.
class HighScoresOnline : public MiniGameFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, so that the service installed on the next line is the one in place
        // when a test opens the dialog.
        MiniGameFixture::SetUp();
        HighScoreService::SetInstance (&scores);
        // The two scripted replies differ in their top score, 25000 for the opening and 4560 for
        // the result, which is how ShowsTopScore tells which one has arrived. JSON::toString
        // quotes and escapes the XML so that it can stand inside the script.
        auto& standIn = TlsStandIn::Get();
        // The result's reply holds the new score at the top.
        standIn.SetScriptText ("{\"metrics/StartSession\": [{\"body\": \"<Reply><SessionID>" + juce::String (sessionId)
                               + "</SessionID><UserID>5</UserID></Reply>\"}],"
                                 " \"metrics/GetTinderInvaderHighScores\": [{\"body\": " + juce::JSON::toString (FakeHighScores::Reply (25)) + "}],"
                                 " \"metrics/RecordTinderInvadersResult\": [{\"body\": "
                               + juce::JSON::toString (FakeHighScores::Reply (3).replace ("<Score>3000</Score>", "<Score>4560</Score>")) + "}]}");
        standIn.ClearLog();
        UserInfo::GetInstance().ResetForTest();
        // Starting from user 0 means the UserID of 5 expected later is not left over from an
        // earlier test.
        SetCurrentUserId (0);
        ui.Run ([this] {
            ClientServer::Environment environment;
            environment.highScoreReply = [] (const juce::XmlElement* reply) { HighScoreLists::Deliver (reply); };
            client = std::make_unique<ClientServer> (TlsStandIn::Get().Base(), environment);
            ClientServer::SetInstance (client.get());
            client->QueueRequest (1);
        });
        ASSERT_TRUE (WaitUntil ([this] { return client->IsOnline(); }, 30000)) << "the session is up";
        // Being online is not enough: a request still in flight could be logged after the clearing
        // below and upset the counts.
        ASSERT_TRUE (WaitUntil ([this] { return client->IsIdle(); }, 30000));
        standIn.ClearLog();
    }

    void TearDown() override
    {
        MiniGameFixture::TearDown();
        ui.Run ([this] {
            // The global pointer is cleared before the client is destroyed, so nobody can fetch a
            // dangling one in between.
            ClientServer::SetInstance (nullptr);
            client.reset();
            // The lists outlive the fixture. Rows left here could satisfy the next test's wait for
            // 25000 before its own reply came.
            HighScoreLists::Clear();
        });
    }

    /** The logged requests to the path once the client has sent all it was asked. */
    std::vector<juce::var> Sent (const juce::String& path)
    {
        // Reading the log only when the client is idle keeps a queued request from being missed.
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE (WaitUntil ([this] { return client->IsIdle(); }, 30000));
        return TlsStandIn::Get().RequestsTo (path);
    }

    /** Waits until the shown list's first score is the given one (message 79 taken in). */
    bool ShowsTopScore (int score)
    {
        return WaitUntil ([&] {
            // Flushing first lets a delivered reply be handled before the lists are read on the UI
            // thread.
            ui.Flush();
            bool shown = false;
            ui.Run ([&] { shown = ! HighScoreLists::GetAllPlayers().empty() && HighScoreLists::GetAllPlayers()[0].score == score; });
            return shown;
        }, 30000);
    }

    ScopedSettingsStore settings;
    ClientHighScores scores;
    std::unique_ptr<ClientServer> client;
};
} // namespace

TEST_F (HighScoresOnline, OpeningAsksTheServiceOnceAndItsTwentyFiveRowsMakeThreePages)
{
    auto* dialog = Open();
    // Waiting for the reply before showing the scores means the page is filled from the full list.
    ASSERT_TRUE (ShowsTopScore (25000));
    const auto asked = Sent ("metrics/GetTinderInvaderHighScores");
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (LoggedValue (asked[0], "SessionID"), juce::String (sessionId));
    EXPECT_EQ (LoggedValue (asked[0], "UserID"), "5");
    EXPECT_EQ (TlsStandIn::Get().RequestsTo ("metrics/RecordTinderInvadersResult").size(), 0u);

    Post (dialog, MessageId::ShowMiniGameScores);
    auto& screen = dialog->GetScoresScreen();
    juce::Rectangle<int> next;
    ui.Run ([&] {
        EXPECT_EQ (screen.GetPage(), 0);
        EXPECT_EQ (screen.GetLastPage(), 2);
        next = screen.GetNextBounds();
    });
    EXPECT_EQ (RowTexts (dialog, 0), juce::StringArray ({ "1.", "Player 0", "25,000" }));
    ui.Click (screen, next.getCentre());
    ui.Click (screen, next.getCentre());
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (screen.GetPage(), 2);
        EXPECT_FALSE (screen.IsNextShown());
    });
    // Page 2 starts at index 20 of the list: position 21, Player 20, and a score of (25 - 20) *
    // 1000.
    EXPECT_EQ (RowTexts (dialog, 0), juce::StringArray ({ "21.", "Player 20", "5,000" }));
    EXPECT_EQ (RowTexts (dialog, 4), juce::StringArray ({ "25.", "Player 24", "1,000" }));
    EXPECT_EQ (RowTexts (dialog, 5), juce::StringArray ({ "", "", "" }));
    EXPECT_EQ (Sent ("metrics/GetTinderInvaderHighScores").size(), 1u) << "paging asks nothing";
}

TEST_F (HighScoresOnline, AFinishedGameSendsItsLevelAndScoreAndTheReplyShowsOnPageZero)
{
    auto* dialog = Open();
    ASSERT_TRUE (ShowsTopScore (25000));
    Post (dialog, MessageId::PlayMiniGame);
    // One life is left, so a single hit ends the game and sends the level and score set here.
    ui.Run ([&] {
        auto& st = dialog->GetGameScreen().GetState();
        st.level = 2;
        st.AddScore (4560);
        st.lives = 1;
        HitShip (dialog->GetGameScreen());
        EXPECT_FALSE (st.running) << "the last life is gone";
    });
    ASSERT_TRUE (ShowsTopScore (4560)) << "the reply to the result is shown";
    const auto recorded = Sent ("metrics/RecordTinderInvadersResult");
    ASSERT_EQ (recorded.size(), 1u);
    EXPECT_EQ (LoggedValue (recorded[0], "Level"), "2");
    EXPECT_EQ (LoggedValue (recorded[0], "Score"), "4560");
    EXPECT_EQ (LoggedValue (recorded[0], "SessionID"), juce::String (sessionId));
    EXPECT_EQ (Sent ("metrics/GetTinderInvaderHighScores").size(), 1u) << "only the opening asked for the lists";

    // HIGH SCORES on the game-over screen shows the new list from its first page.
    auto& game = dialog->GetGameScreen();
    juce::Point<int> at;
    ui.Run ([&] { at = game.GetState().scoresButton.bounds.getCentre(); });
    ui.Click (game, at);
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (dialog->GetCurrentScreen(), 2);
        EXPECT_EQ (dialog->GetScoresScreen().GetPage(), 0);
        // The reply to the result has three rows, which fit on one page, so the last page drops
        // from 2 to 0.
        EXPECT_EQ (dialog->GetScoresScreen().GetLastPage(), 0);
    });
    EXPECT_EQ (RowTexts (dialog, 0), juce::StringArray ({ "1.", "Player 0", "4,560" }));
}
