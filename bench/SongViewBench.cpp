// One tick of the play-position broadcaster handing the position to 16 play markers, the
// number a song screen with its editors open keeps. No server runs and no window shows the
// markers, so the tick's query answers at once and each marker returns before any lookup, as
// hidden editors do: what is timed is the tick's own cost. Run by hand: bench/tb_song_view_bench.

#include "server/DataTypes.h"
#include "views/song/PlayMarkerBroadcaster.h"
#include "views/song/PlayMarkerControl.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
void BroadcastTickToSixteenMarkers (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI messages;
    PlayMarkerBroadcaster broadcaster (false);
    {
        juce::Component parent;
        parent.setSize (800, 400);
        std::vector<std::unique_ptr<PlayMarkerControl>> markers;
        for (int i = 0; i < 16; ++i)
        {
            auto marker = std::make_unique<PlayMarkerControl>();
            marker->SetMode (DT_PATTERN);
            marker->setBounds (0, 0, 800, 400);
            parent.addAndMakeVisible (*marker);
            markers.push_back (std::move (marker));
        }
        for (auto _ : state)
            broadcaster.Broadcast();
        state.SetItemsProcessed (state.iterations() * 16);
    }
}
BENCHMARK (BroadcastTickToSixteenMarkers);
} // namespace
BENCHMARK_MAIN();
