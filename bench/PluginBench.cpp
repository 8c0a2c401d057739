// The audio thread's side of parameter hand-over: what a change costs there, and how long a
// block waits at its entry while other threads change parameters.

#include "platform/Threading.h"
#include "tests/plugins/TestProcessors.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Holds JUCE's message manager for the length of main. The DeletedAtShutdown objects go first, as
// their destructors may still need the manager.
struct MessageManagerScope
{
    MessageManagerScope() { juce::MessageManager::getInstance(); }
    ~MessageManagerScope() { juce::DeletedAtShutdown::deleteAll(); juce::MessageManager::deleteInstance(); }
};

void BM_AudioThreadSetValue (benchmark::State& state)
{
    ProbeProcessor probe;
    probe.NumberParameters();
    auto* gain = probe.GetManagedParameter (0);
    const ScopedAudioThreadMarker marker;

    int i = 0;
    for (auto _ : state)
    {
        // Steps through 0.00 to 0.99 and wraps (i = 100 gives 0.0 again), so each call passes a
        // value different from the last.
        gain->SetValue ((i++ % 100) / 100.0, ParameterValueObject::notifyAll);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_AudioThreadSetValue);

void BM_ProcessBlockEntryWait (benchmark::State& state)
{
    ProbeProcessor probe;
    probe.NumberParameters();
    // Stamped just before processBlock and read in onBlock, so the difference is the time taken to
    // reach the callback.
    std::atomic<std::chrono::steady_clock::time_point> called {};
    double worstMicroseconds = 0.0, totalMicroseconds = 0.0;
    int blocks = 0;
    probe.onBlock = [&] {
        const auto waited = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - called.load()).count();
        worstMicroseconds = std::max (worstMicroseconds, waited);
        totalMicroseconds += waited;
        ++blocks;
    };

    // Other threads keep changing parameters, each change taking the processing lock.
    std::atomic<bool> stop { false };
    std::vector<std::thread> changers;
    // Argument 0 starts no changers and gives the uncontended baseline.
    for (int t = 0; t < (int) state.range (0); ++t)
        changers.emplace_back ([&, t] {
            int i = 0;
            // With three changers, t = 0 and 2 share parameter 1 while t = 1 has parameter 2.
            // Values run from 20 to 1019.
            while (! stop.load())
                probe.GetManagedParameter (1 + t % 2)->SetValue (20.0 + (i++ % 1000), ParameterValueObject::notifySynchronousOnly);
        });

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const ScopedAudioThreadMarker marker;
    for (auto _ : state)
    {
        called = std::chrono::steady_clock::now();
        probe.processBlock (buffer, midi);
    }

    // The changers use probe and stop by reference, so they must be joined before those locals are
    // destroyed.
    stop = true;
    for (auto& t : changers)
        t.join();
    state.counters["worst_entry_us"] = worstMicroseconds;
    state.counters["mean_entry_us"] = blocks > 0 ? totalMicroseconds / blocks : 0.0;
}
// Wall time is measured because a thread blocked on a lock uses almost no processor time.
BENCHMARK (BM_ProcessBlockEntryWait)->Arg (0)->Arg (1)->Arg (3)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    const MessageManagerScope messages;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
