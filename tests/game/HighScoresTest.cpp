// The high scores: the reply reader and display names, the scores screen's pages and colours on
// the real dialog, the result of a finished game sent and shown, failed replies, and replies that
// arrive from the client's thread while the dialog closes.

#include "tests/game/MiniGameFixture.h"

#include "app/TextHelpers.h"
#include "game/TinderInvadersGameScreen.h"
#include "game/TinderInvadersScoresScreen.h"

namespace
{
class HighScores : public MiniGameFixture
{
protected:
    TinderInvadersScoresScreen& ScoresOf (TinderInvaders* dialog) { return dialog->GetScoresScreen(); }
};
} // namespace

// These are plain functions, so the test needs neither the dialog nor the UI thread.
TEST (HighScoreRows, NamesNumbersAndMissingFieldsReadAsTheServiceMeansThem)
{
    struct Case { const char* first; const char* email; const char* want; };
    // A first name wins. Without one, the name is the part of the email before the @ with its
    // spaces removed, so "a b@x" gives "ab"; an email with no @ is used whole, and "@x" leaves
    // nothing.
    for (const auto& c : { Case { "", "a b@x", "ab" }, Case { "", "a b", "ab" }, Case { "Ann", "a@x", "Ann" },
                           Case { "", "", "" }, Case { "", "@x", "" } })
        EXPECT_EQ (HighScoreDisplayName (c.first, c.email), c.want) << c.email;
    EXPECT_EQ (FormatWithThousandsSeparators (1234567), "1,234,567");
    EXPECT_EQ (FormatWithThousandsSeparators (999), "999");

    // The second element has another tag name, a score that is not a number and most fields
    // missing, to show that the reader takes children by position and fills gaps with defaults.
    const auto xml = juce::parseXML ("<R><ALLHighScores>"
                                     "<Row><Rank>1</Rank><UserID>5</UserID><Level>3</Level><Score>1234567</Score>"
                                     "<TimePlayed>12:00</TimePlayed><Email>a b@x</Email><FirstName></FirstName></Row>"
                                     "<Other><Score>abc</Score><FirstName>Bo</FirstName></Other>"
                                     "</ALLHighScores></R>");
    ASSERT_NE (xml, nullptr);
    // The entry already in the list shows that reading appends instead of replacing.
    HighScoreList list { HighScoreEntry { 9, 9, 9, 9, "kept", "kept" } };
    ReadHighScoreList (*xml, list, "ALLHighScores");
    ReadHighScoreList (*xml, list, "UserHighScores");
    ASSERT_EQ (list.size(), 3u) << "appended, whatever the rows' names; a missing list adds nothing";
    EXPECT_EQ (list[0].displayName, "kept");
    EXPECT_EQ (list[1].rank, 1);
    EXPECT_EQ (list[1].userId, 5);
    EXPECT_EQ (list[1].level, 3);
    EXPECT_EQ (list[1].score, 1234567);
    EXPECT_EQ (list[1].timePlayed, "12:00");
    EXPECT_EQ (list[1].displayName, "ab");
    // Text that is not a number reads as 0, just as the absent rank does below.
    EXPECT_EQ (list[2].score, 0);
    EXPECT_EQ (list[2].rank, 0);
    EXPECT_EQ (list[2].timePlayed, "");
    EXPECT_EQ (list[2].displayName, "Bo");
    ClearHighScoreList (list);
    EXPECT_TRUE (list.empty());
}

TEST_F (HighScores, OpeningAsksOnceAndTwentyFiveRowsMakeThreePages)
{
    // The reply must be set before Open, because opening the dialog already sends request 32.
    service.reply = FakeHighScores::Reply (25);
    auto* dialog = Open();
    // Taking the requests also empties the record, so the check at the end of the test sees only
    // what paging might have added.
    EXPECT_EQ (service.TakeRequests(), juce::StringArray ({ "32" }));
    Post (dialog, MessageId::ShowMiniGameScores);
    auto& scores = ScoresOf (dialog);
    ui.Run ([&] {
        EXPECT_EQ (scores.GetPage(), 0);
        EXPECT_EQ (scores.GetLastPage(), 2);
        EXPECT_FALSE (scores.IsPreviousShown());
        EXPECT_TRUE (scores.IsNextShown());
    });
    EXPECT_EQ (RowTexts (dialog, 0), juce::StringArray ({ "1.", "Player 0", "25,000" }));

    juce::Rectangle<int> next, previous;
    // Both places are read on page 0, where the previous button is not shown yet; the click on it
    // further down relies on its place staying the same from page to page.
    ui.Run ([&] { next = scores.GetNextBounds(); previous = scores.GetPreviousBounds(); });
    ui.Click (scores, next.getCentre());
    ui.Click (scores, next.getCentre());
    ui.Flush();
    ui.Run ([&] {
        EXPECT_EQ (scores.GetPage(), 2);
        EXPECT_TRUE (scores.IsPreviousShown());
        EXPECT_FALSE (scores.IsNextShown());
    });
    // Row k of page 2 is list entry 20 + k: k = 0 gives "21.", "Player 20", "5,000" and k = 4
    // gives "25.", "Player 24", "1,000".
    for (int k = 0; k < 5; ++k)
    {
        const juce::StringArray want { juce::String (21 + k) + ".", "Player " + juce::String (20 + k),
                                       juce::String (5 - k) + ",000" };
        EXPECT_EQ (RowTexts (dialog, k), want);
    }
    // The last page has only five entries, so its other five rows must be blanked and not keep the
    // texts of page 1.
    for (int k = 5; k < 10; ++k)
        EXPECT_EQ (RowTexts (dialog, k), juce::StringArray ({ "", "", "" }));
    ui.Run ([&] { EXPECT_TRUE (UiHarness::MatchesGolden (scores, "minigame_scores_page2")); });

    ui.Click (scores, previous.getCentre());
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (scores.GetPage(), 1); });
    // The last row of page 1 is entry 19, shown as position 20.
    EXPECT_EQ (RowTexts (dialog, 9)[0], "20.");
    EXPECT_EQ (service.TakeRequests(), juce::StringArray()) << "paging asks nothing";
}

TEST_F (HighScores, TenRowsAreOnePageAndThePlayersOwnRowsAreGreen)
{
    // Row 3 is user 5's own: the session's user.
    service.reply = FakeHighScores::Reply (10).replace ("<UserID>103</UserID>", "<UserID>5</UserID>");
    auto* dialog = Open();
    Post (dialog, MessageId::ShowMiniGameScores);
    auto& scores = ScoresOf (dialog);
    ui.Run ([&] {
        // Ten entries fill page 0 exactly; a last page of 1 here would mean an empty extra page.
        EXPECT_EQ (scores.GetLastPage(), 0);
        EXPECT_FALSE (scores.IsPreviousShown());
        EXPECT_FALSE (scores.IsNextShown());
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ (scores.GetRow (k).own, k == 3) << k;

        // Probe the drawn colours: green name and score in the own row, the position in the text colour.
        const auto shot = UiHarness::Snapshot (scores);
        // Collects the distinct colours drawn in an area. One pixel of the exact green is enough,
        // so the blended edges of the letters do not matter.
        auto colours = [&] (juce::Rectangle<int> area) {
            std::set<juce::uint32> found;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    found.insert (shot.getPixelAt (x, y).getARGB());
            return found;
        };
        const auto& own = scores.GetRow (3);
        const auto green = TinderInvaders::highlightGreen.getARGB();
        EXPECT_TRUE (colours (own.nameBounds).count (green));
        EXPECT_TRUE (colours (own.scoreBounds).count (green));
        EXPECT_FALSE (colours (own.positionBounds).count (green));
        // The row above belongs to another user and shows that the green is not simply used for
        // every name.
        EXPECT_FALSE (colours (scores.GetRow (2).nameBounds).count (green));
    });
}

TEST_F (HighScores, AFinishedGameSendsItsResultAndTheReplyShowsIt)
{
    auto* dialog = Open();
    // Takes the opening's request out of the record, so that the later check sees the result
    // alone.
    EXPECT_EQ (service.TakeRequests(), juce::StringArray ({ "32" }));
    // The service's reply to the result holds the new score at the top.
    service.reply = FakeHighScores::Reply (3, {}).replace ("<Score>3000</Score>", "<Score>4560</Score>");
    Post (dialog, MessageId::PlayMiniGame);
    // The state is changed on the UI thread, and with one life left the hit ends the game, which
    // stops the timer and sends the result.
    ui.Run ([&] {
        auto& screen = dialog->GetGameScreen();
        auto& st = screen.GetState();
        st.level = 2;
        st.AddScore (4560);
        st.lives = 1;
        HitShip (screen);
        EXPECT_FALSE (st.running);
        EXPECT_EQ (screen.GetTimerPeriod(), 0);
    });
    // The record reads as request number, level and score.
    EXPECT_EQ (service.TakeRequests(), juce::StringArray ({ "33 2 4560" }));
    ui.Flush();
    // HIGH SCORES on the game-over screen.
    auto& screen = dialog->GetGameScreen();
    juce::Point<int> at;
    ui.Run ([&] { at = screen.GetState().scoresButton.bounds.getCentre(); });
    ui.Click (screen, at);
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (dialog->GetCurrentScreen(), 2); });
    EXPECT_EQ (RowTexts (dialog, 0), juce::StringArray ({ "1.", "Player 0", "4,560" }));
}

TEST_F (HighScores, NoAnswerOrABrokenReplyEmptiesTheListsWithoutARefresh)
{
    // Twelve rows make two pages, so the next button is shown on page 0 and can reveal below
    // whether the screen was refreshed.
    service.reply = FakeHighScores::Reply (12);
    auto* dialog = Open();
    Post (dialog, MessageId::ShowMiniGameScores);
    EXPECT_EQ (RowTexts (dialog, 0)[0], "1.");
    // The two cases are no answer at all and text that cannot be parsed.
    for (const char* reply : { "", "this is no xml" })
    {
        SCOPED_TRACE (reply);
        service.reply = reply;
        ui.Run ([&] { service.RecordResult (1, 10); });
        ui.Flush();
        // A refresh from the emptied lists would have hidden the next button.
        ui.Run ([&] { EXPECT_TRUE (ScoresOf (dialog).IsNextShown()) << "no refresh came"; });
        EXPECT_EQ (RowTexts (dialog, 0)[0], "1.") << "the rows keep their texts";
    }
    // The rows hold their own texts until a page is shown again, so only this call reveals that
    // the lists are empty.
    ui.Run ([&] { ScoresOf (dialog).ShowPage (0); });
    EXPECT_EQ (RowTexts (dialog, 0), juce::StringArray ({ "", "", "" })) << "the lists were emptied";

    // Without a session nothing is asked of the service, and nothing arrives.
    service.session = false;
    // Three rows stand ready, so blank rows after reopening prove that no request went out.
    service.reply = FakeHighScores::Reply (3);
    Close (dialog);
    dialog = Open();
    Post (dialog, MessageId::ShowMiniGameScores);
    EXPECT_EQ (RowTexts (dialog, 0), juce::StringArray ({ "", "", "" }));
}
