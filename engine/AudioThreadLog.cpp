/*
 * Carries log lines from threads that must not block to one that may write them, through a fixed
 * ring of slots. Post fills a slot; Drain copies it out, formats it and passes it to the log. Each
 * side has its own lock, so a slow log write does not hold up a poster.
 */
#include "engine/AudioThreadLog.h"

#include "platform/Log.h"

#include <array>
#include <atomic>

namespace
{
struct Line
{
    // Only the pointer is queued, so the text must still exist when Drain formats it.
    const char* format = nullptr;
    int a = 0, b = 0;
    bool withPrefix = true;
};

// AbstractFifo keeps one slot free to tell full from empty, so at most 255 lines wait at once.
constexpr int capacity = 256;
std::array<Line, capacity> lines;
juce::AbstractFifo fifo (capacity);
juce::SpinLock postLock;            // several audio threads (chain jobs) may post
juce::CriticalSection drainLock;    // one reader of the fifo at a time
std::atomic<int> dropped { 0 };
} // namespace

void AudioThreadLog::Post (const char* format, int a, int b, bool withPrefix) noexcept
{
    if (format == nullptr)
        return;

    const juce::SpinLock::ScopedTryLockType sl (postLock);
    if (! sl.isLocked() || fifo.getFreeSpace() < 1)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    // The slot becomes readable when scope is destroyed, after the fields below are set.
    const auto scope = fifo.write (1);
    auto& line = lines[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    line.format = format;
    line.a = a;
    line.b = b;
    line.withPrefix = withPrefix;
}

int AudioThreadLog::Drain()
{
    const juce::ScopedLock sl (drainLock);
    int written = 0;
    while (fifo.getNumReady() > 0)
    {
        Line line;
        {
            // The inner block hands the slot back to posters before the slow formatting and
            // writing.
            const auto scope = fifo.read (1);
            line = lines[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        }
        const auto text = juce::String::formatted (line.format, line.a, line.b);
        if (line.withPrefix)
            LogLine (text);
        else
            LogLineWithPrefix ({}, text);
        ++written;
    }
    return written;
}

int AudioThreadLog::GetDropped() noexcept
{
    return dropped.load (std::memory_order_relaxed);
}
