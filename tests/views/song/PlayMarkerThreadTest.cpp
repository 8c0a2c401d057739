// The play marker and the transport while the engine plays on its own thread: the broadcaster
// ticks on the message thread as blocks run beside it, the marker reads the playing pattern
// under the server lock, and the heard positions only move forward. Run again under
// ThreadSanitizer (ctest -L tsan).

#include "tests/views/song/SongFrameFixture.h"

#include "views/song/PlayMarkerControl.h"

namespace
{
class PlayMarkerThreads : public SongFrameTest
{
};

/** Notes every position it hears. */
class Positions : public PlayMarkerCallback
{
public:
    void PlayMarkerChanged (double beats) override { heard.push_back (beats); }
    std::vector<double> heard;
};
} // namespace

TEST_F (PlayMarkerThreads, TicksBesideRunningBlocksHearPositionsThatOnlyMoveOn)
{
    {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        pattern->SetLoop (true);
        pattern->SetLoopStart (0.0);
        pattern->SetLoopEnd (4.0);
        pattern->SetViewportStart (0.0);
        pattern->SetViewportEnd (16.0);
    }
    auto marker = ui.Make<PlayMarkerControl>();
    auto positions = ui.Make<Positions>();
    ui.Run ([&] { marker->SetMode (DT_PATTERN); });
    ui.Show (*marker, { 0, 0, 320, 100 });

    ui.GetServer().StartPump (1);
    Set (DT_SONG, DF_PLAY, true);
    double last = -1.0;
    int moved = 0;
    for (int tick = 0; tick < 200 && moved < 20; ++tick)
    {
        ui.Run ([&] {
            broadcaster->Broadcast();
            ASSERT_FALSE (positions->heard.empty());
            const double now = positions->heard.back();
            EXPECT_GE (now, last);
            moved += now > last ? 1 : 0;
            last = now;
            // Wherever the song is, the marker is on the pattern's loop or shows nothing.
            const int x = marker->GetMarkerX();
            EXPECT_TRUE (x == -1 || (x >= 0 && x <= 4 * 20)) << x;
        });
        ui.Flush();
    }
    EXPECT_GT (moved, 0) << "the song plays on its own thread";
    Set (DT_SONG, DF_STOP, true);
    ui.GetServer().StopPump();
}
