// One curve rebuild of each display that draws a filter response (the filter chart, the band
// display, the equalizer display) at 500 px, the band's with an order-4 and an order-50 design:
// each copies the installed design's parameters under the processor's lock and evaluates a
// display-side copy outside it. Reported only.

#include "effects/BandDesigns.h"
#include "effects/DynFilterProcessor.h"
#include "effects/EqualizerProcessor.h"
#include "effects/FilteringAudioProcessor.h"
#include "views/effects/BrickWallChart.h"
#include "views/effects/DynFilterDisplay.h"
#include "views/effects/ParaFreqDisplay.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int width = 500, height = 200;

void FilterChart (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI messages;
    FilteringAudioProcessor filter;
    filter.prepareToPlay (44100.0, 512);
    auto chart = CreateFilterChart (filter);
    chart->stopTimer();
    chart->setSize (width, height);
    for (auto _ : state)
        chart->RebuildResponse();
}
BENCHMARK (FilterChart);

void BandDisplay (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI messages;
    DynFilterProcessor band;
    band.prepareToPlay (44100.0, 512);
    auto design = BandDesigns::Create (2, 1, true);
    design->setParamById (Dsp::idOrder, (double) state.range (0));
    band.SetFilter (std::move (design));
    band.SetDesignRecord (2, 1);
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        band.processBlock (block, midi);
    }
    DynFilterDisplay display (band);
    display.stopTimer();
    display.setSize (width, height);
    for (auto _ : state)
        display.RebuildCurve();
}
BENCHMARK (BandDisplay)->Arg (4)->Arg (50)->ArgName ("order");

void EqualizerDisplay (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI messages;
    EqualizerProcessor equalizer;
    equalizer.prepareToPlay (44100.0, 512);
    ParaFreqDisplay display (equalizer);
    display.setSize (width, height);
    for (auto _ : state)
        display.UpdateCurve();
}
BENCHMARK (EqualizerDisplay);
} // namespace

BENCHMARK_MAIN();
