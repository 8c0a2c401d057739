// The track list's row pass over a song of 128 tracks: one forced UpdateRows (every header made
// again and bound to its track through the server) and one unforced (the headers re-bound in
// place, as scrolling does). Run by hand: bench/tb_track_list_bench.

#include "tests/common/ServerHarness.h"

#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/TrackListView.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int trackCount = 128;

void UpdateRowsOver128Tracks (benchmark::State& state)
{
    ServerHarness harness;
    harness.AddSong ("Bench");
    std::unique_ptr<TrackListView> list;
    harness.RunOnMessageThread ([&] {
        CallServer (DT_SONG, DF_SELECT, ServerValue::FromInt (0));
        CallServer (DT_SONG, DF_SHOW_TIMELINE_VIEW, {}, ServerValue::FromBool (true));
        for (int i = 0; i < trackCount; ++i)
            CallServer (DT_TRACK, DF_ADD, ServerValue::FromString ({}), ServerValue::FromInt (i % 2 == 0 ? 1 : 3));
        CallServer (DT_SONG, DF_SHOW_TRACK_HEADER_WIDE, {}, ServerValue::FromBool (true));
        CallServer (DT_TRACK, DF_HEIGHT, {}, ServerValue::FromInt (0));
        list = std::make_unique<TrackListView>();
        list->setSize (1280, 800);
    });
    const bool force = state.range (0) != 0;
    // The list lives on the harness's message thread, so the timed loop runs there too.
    harness.RunOnMessageThread ([&] {
        for (auto _ : state)
            list->UpdateRows (force);
    });
    harness.RunOnMessageThread ([&] { list.reset(); });
    state.SetLabel (force ? "forced" : "in place");
}
BENCHMARK (UpdateRowsOver128Tracks)->Arg (1)->Arg (0)->UseRealTime();
}

BENCHMARK_MAIN();
