// The pitch-preserving stretcher as the players use it: one streamed step of 1024 output frames
// of stereo, and a whole render of 60 s of stereo, at stretch factors from 0.5 to 2. A streamed
// step has 1024 / 44100 s (23 ms) of real time; the aim is at most a tenth of that. Run by hand:
// build with TINDERBOLT_BUILD_BENCHMARKS=ON and start bench/tb_stretch_bench.

#include "engine/TimeStretcher.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int step = 1024;
constexpr double rate = 44100.0;

/** Stereo material with some spectrum to it: two tones and a little seeded noise. */
juce::AudioBuffer<float> Material (int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    juce::Random random (3);
    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / rate;
        const auto v = 0.3 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                       + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 1375.0 * t);
        b.setSample (0, i, (float) (v + 0.01 * (random.nextFloat() - 0.5f)));
        b.setSample (1, i, (float) (0.8 * v + 0.01 * (random.nextFloat() - 0.5f)));
    }
    return b;
}

struct Stream
{
    explicit Stream (float stretch)
        : stretcher (TimeStretcher::Create (step, 2, rate, 0)), source (Material ((int) (10 * rate)))
    {
        if (stretcher == nullptr)
            return;
        stretcher->SetStretchPitchFactor (stretch, 1.0f);
        input.setSize (2, stretcher->GetMaxInputFramesNeeded (0.2f, 5.0f));
        output.setSize (2, step);
    }

    /** One step; the source loops. */
    void Step()
    {
        const auto needed = juce::jmin (input.getNumSamples(), stretcher->GetInputFramesNeeded (step));
        for (int done = 0; done < needed;)
        {
            const auto n = juce::jmin (needed - done, source.getNumSamples() - position);
            for (int c = 0; c < 2; ++c)
                input.copyFrom (c, done, source, c, position, n);
            done += n;
            position = (position + n) % source.getNumSamples();
        }
        const float* in[2] = { input.getReadPointer (0), input.getReadPointer (1) };
        float* out[2] = { output.getWritePointer (0), output.getWritePointer (1) };
        stretcher->ProcessData (in, needed, out, step);
    }

    std::unique_ptr<TimeStretcher> stretcher;
    juce::AudioBuffer<float> source, input, output;
    int position = 0;
};

void StreamedStep (benchmark::State& state)
{
    Stream s ((float) state.range (0) / 100.0f);
    if (s.stretcher == nullptr)
    {
        state.SkipWithError ("no stretcher");
        return;
    }
    for (int i = 0; i < 8; ++i)   // past the start-up
        s.Step();
    for (auto _ : state)
    {
        s.Step();
        benchmark::DoNotOptimize (s.output.getReadPointer (0)[0]);
    }
    state.counters["share_of_real_time"] = benchmark::Counter (
        (double) state.iterations() * step / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SixtySecondRender (benchmark::State& state)
{
    const auto stretch = (float) state.range (0) / 100.0f;
    for (auto _ : state)
    {
        Stream s (stretch);
        if (s.stretcher == nullptr)
        {
            state.SkipWithError ("no stretcher");
            return;
        }
        const auto steps = (int) std::ceil (60.0 * rate * stretch / step);
        for (int i = 0; i < steps; ++i)
            s.Step();
        benchmark::DoNotOptimize (s.output.getReadPointer (0)[0]);
    }
}
} // namespace

BENCHMARK (StreamedStep)->Arg (50)->Arg (75)->Arg (100)->Arg (150)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (SixtySecondRender)->Arg (50)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_MAIN();
