/*
 * Times a scope: the constructor takes the start time, and the destructor passes the elapsed
 * milliseconds to FormatLine and logs its text unless that is empty.
 */
#include "app/Profiler.h"

#include "platform/Log.h"

Profiler::Profiler (const juce::String& n, double thresholdMs)
    : startTime (juce::Time::getMillisecondCounterHiRes()), name (n), threshold (thresholdMs)
{
    checkpoints.ensureStorageAllocated (16);
}

Profiler::~Profiler()
{
    const auto line = FormatLine (name, juce::Time::getMillisecondCounterHiRes() - startTime, threshold);
    if (line.isNotEmpty())
        LogLine (line);
}

void Profiler::Checkpoint()
{
    checkpoints.add (juce::Time::getMillisecondCounterHiRes());
}

juce::String Profiler::FormatLine (const juce::String& n, double totalMs, double thresholdMs)
{
    // A total equal to the threshold gives no line; the negated test also rejects a NaN.
    if (! (totalMs > thresholdMs))
        return {};

    return "Profiler total: " + n + " took " + juce::String (totalMs, 3) + " ms";
}
