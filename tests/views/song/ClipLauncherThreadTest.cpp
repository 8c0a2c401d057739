// The clip launcher while the engine steps on its own thread: launches, stops, picture redraws
// and rebuilds on the message thread against the blocks of the pump (run under ThreadSanitizer
// by ctest -L tsan).

#include "tests/views/song/ClipLauncherFixture.h"

using namespace ClipLauncherTesting;

TEST_F (ClipLauncher, LaunchesRedrawsAndRebuildsRunWhileTheEngineSteps)
{
    ui.Run ([&] { grid->SetRowHeight (2 * rowHeight); });
    ui.GetServer().StartPump (1);
    StartSilentClip();
    for (int round = 0; round < 20; ++round)
    {
        auto* cell = Cell (round % 2 == 0 ? 0 : 1, 2);
        ASSERT_NE (cell, nullptr);
        auto& play = cell->GetPlayButton();
        ui.Click (play, { play.getWidth() / 2, play.getHeight() / 2 });
        ui.Run ([&] {
            {
                const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
                song->GetTrack (0)->GetClipPattern (0)->AddNote (40 + round, 0.25 * (round % 8), 0.25 * (round % 8) + 0.2);
            }
            for (auto& c : grid->GetCells())
                c->timerCallback();
            play.GetProgressMeter().timerCallback();
            if (round % 5 == 0)
                grid->RebuildCells();
        });
        Deliver();
    }
    ui.GetServer().StopPump();
    ui.Run ([&] {
        auto* cell = grid->FindCell (0, 0);
        ASSERT_NE (cell, nullptr);
        EXPECT_GT (cell->GetPictureRenders(), 0) << "the picture was drawn while the engine played";
    });
}
