// The meter master's two sides: one block's post of levels from the audio side, and one 40 ms
// pass that hands the levels to 200 meters. Run by hand: bench/tb_ui_bench.

#include "engine/VUMeterMaster.h"
#include "server/DataTypes.h"
#include "ui/VUMeter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int meterCount = 200;

void SetLevelsPerBlock (benchmark::State& state)
{
    VUMeterMaster master;
    for (int i = 0; i < meterCount; ++i)
        master.SetLevels (DT_TRACK, DF_AUDIO_OUTPUT_VU, i, 0.0, 0.0);   // the keys exist, as in a running song

    int index = 0;
    for (auto _ : state)
    {
        master.SetLevels (DT_TRACK, DF_AUDIO_OUTPUT_VU, index, 0.5, 0.25);
        index = (index + 1) % meterCount;
    }
}
BENCHMARK (SetLevelsPerBlock);

void PassOverTwoHundredMeters (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI messages;
    VUMeterMaster master;
    SetVUMeterMaster (&master);
    {
        std::vector<std::unique_ptr<VUMeter>> meters;
        for (int i = 0; i < meterCount; ++i)
        {
            auto meter = std::make_unique<VUMeter>();
            meter->SetTarget (DT_TRACK, DF_AUDIO_OUTPUT_VU, i);
            meter->setSize (12, 100);
            meter->StartMetering();
            meters.push_back (std::move (meter));
        }

        double gain = 0.0;
        for (auto _ : state)
        {
            gain = gain > 1.0 ? 0.0 : gain + 0.1;
            for (int i = 0; i < meterCount; ++i)
                master.SetLevels (DT_TRACK, DF_AUDIO_OUTPUT_VU, i, gain, gain * 0.5);
            master.RunPass();
        }
    }
    SetVUMeterMaster (nullptr);
}
BENCHMARK (PassOverTwoHundredMeters);
} // namespace

BENCHMARK_MAIN();
