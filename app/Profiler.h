#pragma once

#include <juce_core/juce_core.h>

/** A stack object that logs how long a named operation took when it goes out of scope:
    "Profiler total: <name> took <ms> ms" when the total exceeds the threshold. */
class Profiler
{
public:
    explicit Profiler (const juce::String& name, double thresholdMs = 0.0);
    ~Profiler();

    /** Records an intermediate time (kept, up to 16 without reallocation). */
    void Checkpoint();

    /** The line the destructor would write for a total, or empty when it writes none. */
    static juce::String FormatLine (const juce::String& name, double totalMs, double thresholdMs);

private:
    double startTime;
    juce::String name;
    juce::Array<double> checkpoints;
    double threshold;

    JUCE_DECLARE_NON_COPYABLE (Profiler)
};
