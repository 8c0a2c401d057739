// The timeline's paint of a 64-track song with 32 patterns a track at 1920 pixels, one
// play-marker tick of the timeline, one broadcaster tick to 16 callbacks with its single
// server query, the track list's row update over 128 tracks, and the raster of a 10 000-point
// curve, on the message thread of a real server. Run by hand: bench/tb_song_view_bench.

#include "model/AutomationCurveData.h"
#include "model/AutomationPointData.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "tests/common/ServerHarness.h"
#include "views/song/PlayMarkerBroadcaster.h"
#include "views/song/AutomationCurveRaster.h"
#include "views/song/PlayMarkerControl.h"
#include "views/song/TimelineControl.h"
#include "views/song/TrackListView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int trackCount = 64, patternsPerTrack = 32, width = 1920, height = 1080;

/** A server with the song loaded and a timeline over it, made and deleted on its message thread. */
struct Bed
{
    Bed()
    {
        harness.RunOnMessageThread ([this] {
            auto* song = harness.AddSong ("Bench");
            for (int t = 0; t < trackCount; ++t)
            {
                auto* track = harness.AddTrack (song, "Track " + juce::String (t));
                for (int p = 0; p < patternsPerTrack; ++p)
                    harness.AddPattern (track, p * 8.0, p * 8.0 + 6.0);
            }
            song->SetViewportStart (0.0);
            song->SetViewportEnd (patternsPerTrack * 8.0);
            timeline = std::make_unique<TimelineControl>();
            timeline->setBounds (0, 0, width, height);
            timeline->SetRowHeight (69);
        });
    }
    ~Bed()
    {
        harness.RunOnMessageThread ([this] { timeline.reset(); });
    }

    ServerHarness harness;
    std::unique_ptr<TimelineControl> timeline;
};

void PaintSixtyFourTracks (benchmark::State& state)
{
    Bed bed;
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (auto _ : state)
        bed.harness.RunOnMessageThread ([&] {
            juce::Graphics g (image);
            bed.timeline->paint (g);
        });
}
BENCHMARK (PaintSixtyFourTracks)->Unit (benchmark::kMillisecond);

void PlayMarkerTick (benchmark::State& state)
{
    Bed bed;
    double beat = 0.0;
    for (auto _ : state)
        bed.harness.RunOnMessageThread ([&] {
            beat = beat > 200.0 ? 0.0 : beat + 0.1;
            bed.timeline->PlayMarkerChanged (beat);
        });
}
BENCHMARK (PlayMarkerTick);

/** Sixteen markers on their pattern, the number a song screen with its editors open keeps; not
    on screen, so each returns before any lookup, as hidden editors do. */
void BroadcastTickToSixteenCallbacks (benchmark::State& state)
{
    Bed bed;
    std::unique_ptr<PlayMarkerBroadcaster> broadcaster;
    std::vector<std::unique_ptr<PlayMarkerControl>> markers;
    bed.harness.RunOnMessageThread ([&] {
        broadcaster = std::make_unique<PlayMarkerBroadcaster> (false);
        for (int i = 0; i < 16; ++i)
        {
            markers.push_back (std::make_unique<PlayMarkerControl>());
            markers.back()->SetMode (DT_PATTERN);
            markers.back()->setBounds (0, 0, width, height);
        }
    });
    for (auto _ : state)
        bed.harness.RunOnMessageThread ([&] { broadcaster->Broadcast(); });
    bed.harness.RunOnMessageThread ([&] {
        markers.clear();
        broadcaster.reset();
    });
}
BENCHMARK (BroadcastTickToSixteenCallbacks);

/** A forced row update of the track list over 128 tracks: the headers of the rows that fit are
    laid out again from the server's values. */
void UpdateRowsOverOneHundredTwentyEightTracks (benchmark::State& state)
{
    ServerHarness harness;
    std::unique_ptr<TrackListView> list;
    harness.RunOnMessageThread ([&] {
        auto* song = harness.AddSong ("Rows");
        for (int t = 0; t < 128; ++t)
            harness.AddTrack (song, "Track " + juce::String (t));
        list = std::make_unique<TrackListView>();
        list->setBounds (0, 0, 1280, 800);
        list->ShowTimeline();
    });
    for (auto _ : state)
        harness.RunOnMessageThread ([&] { list->UpdateRows (true); });
    harness.RunOnMessageThread ([&] {
        state.counters["headers"] = list->GetNumHeaders();
        list.reset();
    });
}
BENCHMARK (UpdateRowsOverOneHundredTwentyEightTracks);

/** A curve of 10 000 points, nodes and handles alternating, rastered into 1920 columns. */
void RasterOfTenThousandPoints (benchmark::State& state)
{
    ServerHarness harness;
    std::unique_ptr<AutomationCurveData> curve;
    harness.RunOnMessageThread ([&] {
        curve = std::make_unique<AutomationCurveData> (DT_RACK_AUTOMATION_CURVE);
        curve->SetTargetAddress (DT_RACK, DF_POST_GAIN, -1, {});
        for (int i = 0; i < 10000; ++i)
            curve->InsertSorted (new AutomationPointData (curve->GetPointDataType(), i * 0.05, 0.5 + 0.4 * std::sin (i * 0.01),
                                                          i % 3 != 1));
    });
    AutomationCurveRaster raster;
    for (auto _ : state)
        harness.RunOnMessageThread ([&] { RasterizeAutomationCurve (*curve, 1920.0 / 500.0, 0.0, { 0, 0, 1920, 200 }, raster); });
    state.counters["columns"] = raster.GetNumColumns();
    harness.RunOnMessageThread ([&] { curve.reset(); });
}
BENCHMARK (RasterOfTenThousandPoints);
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
