// One engine block with 16 learned controls moving, and the controller echo through a full
// repeat filter, on the headless server and its stepped offline device. Run by hand: build
// with TINDERBOLT_BUILD_BENCHMARKS=ON and start bench/tb_control_input_bench.

#include "model/ControllerMap.h"
#include "model/SongData.h"
#include "server/ControlInputManager.h"
#include "server/DataTypes.h"
#include "server/ServerLock.h"
#include "tests/common/ServerHarness.h"

#include <benchmark/benchmark.h>

namespace
{
void BlockWithSixteenMovingControls (benchmark::State& state)
{
    ServerHarness harness (true, [] (FakeMidiBackend& midi) { midi.AddInput ("Knobs"); });
    if (! harness.OpenOfflineDevice (ServerHarness::SteppedDevice()))
    {
        state.SkipWithError ("the offline device did not open");
        return;
    }
    auto* song = harness.AddSong ("Song");
    harness.AddTrack (song, "Keys");
    {
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        for (int i = 0; i < 16; ++i)
            song->GetControllerMap().AddLearnedAction (20 + i, 1, nullptr, DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, i);
    }
    auto& midi = harness.GetMidiBackend();
    auto* manager = harness.GetServer().GetControlInputManager();

    int value = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        midi.ClearSent();
        value = (value + 1) % 128;
        for (int i = 0; i < ControlInputManager::repeatRingSize; ++i) // the filter's ring full of recent messages
            manager->SendMidi (juce::MidiMessage::controllerEvent (1, 60 + i % 60, (value + i) % 128));
        for (int i = 0; i < 16; ++i)
            midi.Inject ("Knobs", juce::MidiMessage::controllerEvent (1, 20 + i, value));
        state.ResumeTiming();

        harness.RunBlocks (1);
        for (int i = 0; i < 16; ++i)
            manager->SendMidi (juce::MidiMessage::controllerEvent (1, 20 + i, value));
    }
}
BENCHMARK (BlockWithSixteenMovingControls)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
