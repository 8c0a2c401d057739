// The mini-game's dialog against other threads: the shell's resumes and the client's replies
// racing the dialog's close reach nothing that was deleted.

#include "tests/game/MiniGameFixture.h"

#include "app/CustomMessage.h"
#include "game/TinderInvadersScoresScreen.h"

namespace
{
class GameThreads : public MiniGameFixture
{
};
} // namespace

TEST_F (GameThreads, ResumesRacingTheDialogsCloseReachNothingDeleted)
{
    for (int round = 0; round < 5; ++round)
    {
        auto* dialog = Open();
        Post (dialog, MessageId::PlayMiniGame);
        std::atomic<bool> stop { false };
        std::thread shell ([&] {
            for (int k = 0; k < 2000 && ! stop.load(); ++k)
            {
                PostMiniGameMessage (MessageId::ResumeMiniGame, 0, {});
                std::this_thread::yield();
            }
        });
        Close (dialog);
        stop = true;
        shell.join();
        ui.Flush();
        ui.Run ([] { EXPECT_EQ (TinderInvaders::GetInstance(), nullptr); });
    }
}

TEST_F (GameThreads, RepliesFromTheClientsThreadWhileTheDialogClosesReachNothing)
{
    service.onThread = true;
    service.reply = FakeHighScores::Reply (25);
    for (int round = 0; round < 10; ++round)
    {
        auto* dialog = Open();
        ui.Run ([&] {
            service.RecordResult (1, round);
            dialog->CloseDialog (0);
        });
        service.Join();
        ui.Flush();
        ui.Run ([] {
            EXPECT_EQ (TinderInvaders::GetInstance(), nullptr);
            HighScoreLists::Accept();
        });
    }

    // A reply that came after the last close is not shown by the next opening.
    service.onThread = false;
    service.reply = FakeHighScores::Reply (4);
    service.RecordResult (1, 1); // no dialog: arrives after the close
    service.session = false;
    auto* dialog = Open();
    Post (dialog, MessageId::ShowMiniGameScores);
    ui.Run ([&] {
        dialog->GetScoresScreen().ShowPage (0);
        EXPECT_EQ (dialog->GetScoresScreen().GetRow (0).position, "");
        EXPECT_FALSE (dialog->GetScoresScreen().IsNextShown());
    });
}
