/*
 * Times each block between BeginBlock and EndBlock, adds the times up over a window, and publishes
 * their mean for GetLoadPercent. The running sum and count belong to the thread that calls the
 * pair; only the published mean passes through the lock.
 */
#include "engine/CpuLoadMeter.h"

#include "app/EngineGlobals.h"

namespace
{
double blockTimeMs()
{
    const auto rate = GetEngineSampleRate();
    return rate > 0.0 ? GetEngineBlockSize() / rate * 1000.0 : 0.0;
}
}

CpuLoadMeter::CpuLoadMeter (Clock c) : clock (std::move (c)) {}

double CpuLoadMeter::Now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void CpuLoadMeter::BeginBlock()
{
    blockStart = Now();
}

double CpuLoadMeter::EndBlock()
{
    // While disabled, the window in progress stands still and the last published average stays
    // readable.
    if (! enabled)
        return 0.0;

    const auto t = Now() - blockStart;
    ++blockCount;
    runningTotal += t;   // counted with its own block, so the average is the window's mean
    const auto blockTime = blockTimeMs();

    if (t >= blockTime)
        overrunSeen = true;
    if (t > peakBlockTime)
        peakBlockTime = t;

    // The window closes once its blocks span more than 500 ms: 480 samples at 48000 Hz last 10 ms,
    // so the 51st block publishes the mean.
    if (blockTime > 0.0 && blockCount > 500.0 / blockTime)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        averageBlockTime = runningTotal / blockCount;
        blockCount = 0;
        runningTotal = 0.0;
        peakBlockTime = 0.0;
        overrunSeen = false;
    }

    return t;
}

double CpuLoadMeter::GetLoadPercent() const
{
    const auto blockTime = blockTimeMs();
    double average;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        average = averageBlockTime;
    }
    return blockTime > 0.0 ? juce::jlimit (0.0, 110.0, average * 100.0 / blockTime) : 0.0;
}
