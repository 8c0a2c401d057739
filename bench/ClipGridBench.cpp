// One tick of a clip grid of 64 tracks and 32 scenes, every slot holding a clip: each cell's
// 50 ms update, as its timer runs it, and the grid's paint. Run by hand: bench/tb_song_view_bench.

#include "tests/common/ServerHarness.h"

#include "model/ClipPatternData.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/ServerLock.h"
#include "views/song/ClipGrid.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int trackCount = 64, sceneCount = 32;

void TickOfAFullClipGrid (benchmark::State& state)
{
    ServerHarness harness;
    std::unique_ptr<ClipGrid> grid;
    harness.RunOnMessageThread ([&] {
        auto* song = harness.AddSong ("Grid");
        {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            harness.GetSet().SetCurrentSong (song);
            song->ShowClipView();
            auto* scenes = song->GetClipSceneList();
            while (scenes->GetCount() < sceneCount)
                scenes->AddScene (new ClipSceneData(), -1);
            for (int t = 0; t < trackCount; ++t)
            {
                auto* track = song->AddNewTrack (1, {});
                for (int s = 0; s < sceneCount && s < track->GetClipSlotCount(); ++s)
                {
                    auto* clip = track->AddClipPattern (s, 4.0, PatternData::midiPattern);
                    for (int n = 0; n < 8; ++n)
                        clip->AddNote (48 + (t + n) % 24, 0.5 * n, 0.5 * n + 0.25);
                }
            }
        }
        grid = std::make_unique<ClipGrid>();
        grid->setSize (sceneCount * (int) grid->GetColumnWidth(), trackCount * grid->GetRowHeight());
        grid->RebuildCells();
    });
    harness.TakeNotifications();

    harness.RunOnMessageThread ([&] {
        juce::Image canvas (juce::Image::ARGB, grid->getWidth(), grid->getHeight(), true);
        for (auto _ : state)
        {
            // What each cell's timer runs while the cell shows (the grid here is on no screen).
            for (auto& cell : grid->GetCells())
                cell->UpdateContent (false);
            juce::Graphics g (canvas);
            grid->paintEntireComponent (g, false);
        }
        state.counters["cells"] = (double) grid->GetCells().size();
        grid.reset();
    });
}
BENCHMARK (TickOfAFullClipGrid)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
