#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** Per-block timing of an engine object, averaged over about half a second, as a percentage
    of the block time (engine block size / engine rate) clamped to 0..110.
    BeginBlock and EndBlock run on the audio thread; GetLoadPercent on any thread. */
class CpuLoadMeter
{
public:
    using Clock = std::function<double()>;   // milliseconds

    /** The clock defaults to the high-resolution millisecond counter; tests inject their own. */
    explicit CpuLoadMeter (Clock clock = {});

    void SetEnabled (bool shouldBeEnabled) noexcept  { enabled = shouldBeEnabled; }

    void BeginBlock();

    /** The block's time in ms (0 while disabled). */
    double EndBlock();

    double GetLoadPercent() const;

    /** Whether a block took at least its block time during the window in progress. */
    bool HasOverrun() const noexcept                 { return overrunSeen; }
    double GetPeakBlockTime() const noexcept         { return peakBlockTime; }

private:
    double Now() const;

    Clock clock;
    std::atomic<bool> enabled { true };
    double blockStart = 0.0;
    double runningTotal = 0.0;
    std::atomic<double> peakBlockTime { 0.0 };
    std::atomic<bool> overrunSeen { false };
    int blockCount = 0;

    mutable juce::SpinLock lock;    // guards the published average
    double averageBlockTime = 0.0;
};
