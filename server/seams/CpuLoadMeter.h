#pragma once

// Stand-in for the audio engine's CPU-load meter, replaced when the engine lands. It keeps the
// time of the last block.

#include <juce_core/juce_core.h>

#include <atomic>

class CpuLoadMeter
{
public:
    void BeginBlock() noexcept { start.store (juce::Time::getHighResolutionTicks(), std::memory_order_relaxed); }

    void EndBlock() noexcept
    {
        lastBlockTicks.store (juce::Time::getHighResolutionTicks() - start.load (std::memory_order_relaxed), std::memory_order_relaxed);
        blocks.fetch_add (1, std::memory_order_relaxed);
    }

    std::atomic<juce::int64> start { 0 }, lastBlockTicks { 0 };
    std::atomic<int> blocks { 0 };
};
