// The audio thread's reads of the model: a pattern's notes block by block, and an automation
// set's sweep. Run by hand: build with TINDERBOLT_BUILD_BENCHMARKS=ON and start bench/tb_model_bench.

#include "model/PatternData.h"
#include "server/DataTypes.h"

#include <benchmark/benchmark.h>

namespace
{
// Takes the automation's values and does nothing else with them; DoNotOptimize keeps the compiler
// from dropping the store.
struct SilentTarget : ServerObject
{
    void SetProperty (int, int, const ServerValue& v) override { benchmark::DoNotOptimize (last = v.GetDouble()); }
    double last = 0.0;
};

// Fills rows 24 to 95 with quarter-beat notes half a beat apart, shifted by an eighth of a beat
// per row modulo 4: row 25 has notes at 0.125, 0.625 and so on.
PatternData::Ptr MakePattern (int notesPerRow)
{
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    for (int row = 24; row < 96; ++row)
        for (int i = 0; i < notesPerRow; ++i)
            pattern->AddNote (row, i * 0.5 + (row % 4) * 0.125, i * 0.5 + (row % 4) * 0.125 + 0.25);
    pattern->DeselectAllNotes();
    return pattern;
}

// One block of 512 samples at 44.1 kHz and 120 bpm is about 0.023 beat.
constexpr double blockBeats = 512.0 / 44100.0 * 2.0;

void CollectInRangePerBlock (benchmark::State& state)
{
    auto pattern = MakePattern ((int) state.range (0));
    const double length = state.range (0) * 0.5;

    NoteList collected;
    collected.ensureStorageAllocated (1024);
    int hints[128];
    // Each row has a hint of its own, carried from block to block and not reset when the beat
    // wraps.
    std::fill (std::begin (hints), std::end (hints), -1);
    double beat = 0.0;

    for (auto _ : state)
    {
        // All 128 rows are asked, including the 56 that hold no notes, so an item in the result is
        // a whole block and not a row.
        for (int row = 0; row < 128; ++row)
        {
            collected.clearQuick();
            pattern->CollectNotesInRange (row, beat, beat + blockBeats, hints[row], collected);
        }
        benchmark::DoNotOptimize (collected.size());
        beat += blockBeats;
        if (beat > length)
            beat = 0.0;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (CollectInRangePerBlock)->Arg (16)->Arg (256)->Arg (4096);

void AutomationUpdateSweep (benchmark::State& state)
{
    PatternData::Ptr pattern = new PatternData (PatternData::midiPattern);
    ServerObject::Ptr target = new SilentTarget();
    const int points = (int) state.range (0);

    // Eight curves on one target, told apart by the last argument, with a point on each beat and
    // values cycling through 0, 0.2, 0.4, 0.6 and 0.8.
    for (int c = 0; c < 8; ++c)
    {
        auto* curve = pattern->GetAutomationSet()->AddCurve (new AutomationCurveData());
        curve->SetTarget (target.get(), DT_TRACK, DF_POST_GAIN, c);
        for (int i = 0; i < points; ++i)
            curve->AddPoint (i * 1.0, (i % 5) / 5.0, false, i % 3 != 1);
    }

    double beat = 0.0;
    for (auto _ : state)
    {
        pattern->GetAutomationSet()->Update (beat);
        beat += blockBeats;
        if (beat > points)
            beat = 0.0;
    }
    // An item is one curve's update, hence eight per iteration.
    state.SetItemsProcessed (state.iterations() * 8);
}
BENCHMARK (AutomationUpdateSweep)->Arg (16)->Arg (1024);
} // namespace

// This main also serves the load and write benchmarks, which are run from the same program.
BENCHMARK_MAIN();
