// The design families' cost per block of 512 stereo samples at 44.1 kHz: each family at a low
// and its top order, plain (fixed coefficients) and mid-transition (a smoothed design gliding,
// its sections recomputed every sample), beside a juce::dsp::IIR cascade of the same sections.
// Reported only.

#include "dsp/Bessel.h"
#include "dsp/Butterworth.h"
#include "dsp/Chebyshev.h"
#include "dsp/Elliptic.h"
#include "dsp/Legendre.h"
#include "dsp/SmoothedFilterDesign.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// Starts from the design's own defaults and overrides by parameter id, since the position of a
// parameter differs between designs.
Dsp::Params ParamsFor (const Dsp::Filter& f, double order, double frequency)
{
    Dsp::Params p = f.getParams();
    // A design that lacks the id is left as it is, so one list serves low-pass designs, which have
    // no bandwidth, as well as band designs.
    const auto set = [&] (int id, double v) { if (const int i = f.findParamId (id); i >= 0) p[i] = v; };
    set (Dsp::idSampleRate, rate);
    set (Dsp::idOrder, order);
    set (Dsp::idFrequency, frequency);
    set (Dsp::idBandwidthHz, 500.0);
    return p;
}

std::vector<float> Noise()
{
    // The fixed seed gives the same noise in each run, with values from -0.5 up to 0.5.
    juce::Random random (1);
    std::vector<float> n ((size_t) blockSize);
    for (auto& x : n)
        x = random.nextFloat() - 0.5f;
    return n;
}

/** mode 0: the design plain; 1: mid-transition; 2: the juce cascade of its sections. */
template <class Design>
void Family (benchmark::State& state)
{
    const double order = (double) state.range (0);
    const int mode = (int) state.range (1);
    auto noise = Noise();
    std::vector<float> left (noise), right (noise);
    float* channels[] = { left.data(), right.data() };

    if (mode == 2)
    {
        Design sections;
        // Needed just for its parameter layout and defaults, which ParamsFor reads; the sections
        // themselves come from the bare design.
        Dsp::FilterDesign<Design, 1> probe;
        sections.setParams (ParamsFor (probe, order, 1000.0));
        std::vector<juce::dsp::IIR::Filter<float>> cascade[2];
        for (auto& c : cascade)
            for (int s = 0; s < sections.getNumStages(); ++s)
            {
                // The fourth argument below is a0. JUCE divides by it, so passing 1 leaves the
                // other five values unchanged.
                const auto& b = sections.getStages()[s];
                c.emplace_back (new juce::dsp::IIR::Coefficients<float> ((float) b.b0, (float) b.b1, (float) b.b2, 1.0f, (float) b.a1, (float) b.a2));
            }
        for (auto _ : state)
        {
            // One section runs over the whole block before the next begins. The sections are in
            // series, so this gives the same output as taking each sample through the cascade.
            for (int ch = 0; ch < 2; ++ch)
                for (auto& f : cascade[ch])
                    for (int i = 0; i < blockSize; ++i)
                        channels[ch][i] = f.processSample (channels[ch][i]);
            benchmark::DoNotOptimize (left.data());
        }
        return;
    }

    std::unique_ptr<Dsp::Filter> filter;
    if (mode == 0)
        filter = std::make_unique<Dsp::FilterDesign<Design, 2, Dsp::DirectFormII>>();
    else
        filter = std::make_unique<Dsp::SmoothedFilterDesign<Design, 2, Dsp::DirectFormI>> (1 << 30);
    // In mode 1 this is the starting point and the second call sets the target, an octave higher.
    // The transition of 1 << 30 samples lasts about 6.8 hours of audio at 44.1 kHz.
    filter->setParams (ParamsFor (*filter, order, 1000.0));
    // A glide that never ends keeps the smoothed design mid-transition.
    if (mode == 1)
        filter->setParams (ParamsFor (*filter, order, 2000.0));
    for (auto _ : state)
    {
        filter->process (blockSize, channels);
        benchmark::DoNotOptimize (left.data());
    }
}

// Registers six runs per family: a top of 50 gives orders 4 and 50, each in modes 0, 1 and 2.
void Orders (benchmark::internal::Benchmark* b, int top)
{
    for (int order : { 4, top })
        for (int mode : { 0, 1, 2 })
            b->Args ({ order, mode });
    b->ArgNames ({ "order", "mode" });
}
} // namespace

BENCHMARK_TEMPLATE (Family, Dsp::Butterworth::Design::LowPass<50>)->Apply ([] (auto* b) { Orders (b, 50); });
// A band transform doubles the poles, so order 50 means 50 second-order sections here against 25
// for the low-pass.
BENCHMARK_TEMPLATE (Family, Dsp::Butterworth::Design::BandPass<50>)->Apply ([] (auto* b) { Orders (b, 50); });
BENCHMARK_TEMPLATE (Family, Dsp::ChebyshevI::Design::LowPass<50>)->Apply ([] (auto* b) { Orders (b, 50); });
BENCHMARK_TEMPLATE (Family, Dsp::ChebyshevII::Design::BandStop<50>)->Apply ([] (auto* b) { Orders (b, 50); });
BENCHMARK_TEMPLATE (Family, Dsp::Elliptic::Design::LowPass<50>)->Apply ([] (auto* b) { Orders (b, 50); });
// The template argument is the highest order the design has room for, so the top passed to Orders
// must not exceed it.
BENCHMARK_TEMPLATE (Family, Dsp::Bessel::Design::LowPass<25>)->Apply ([] (auto* b) { Orders (b, 25); });
BENCHMARK_TEMPLATE (Family, Dsp::Legendre::Design::LowPass<25>)->Apply ([] (auto* b) { Orders (b, 25); });

BENCHMARK_MAIN();
