/*
 * Keeps a per-thread flag that says whether the current thread counts as the audio thread, and
 * turns numeric priorities into JUCE's enum.
 */
#include "platform/Threading.h"

namespace
{
thread_local bool audioThreadFlag = false;
}

bool IsAudioThread() noexcept
{
    return audioThreadFlag;
}

// Saving the earlier value lets markers nest: when an inner one ends, the outer one's mark stays.
ScopedAudioThreadMarker::ScopedAudioThreadMarker() noexcept : previous (audioThreadFlag)
{
    audioThreadFlag = true;
}

ScopedAudioThreadMarker::~ScopedAudioThreadMarker() noexcept
{
    audioThreadFlag = previous;
}

juce::Thread::Priority ToThreadPriority (int legacyPriority) noexcept
{
    if (legacyPriority <= 1)  return juce::Thread::Priority::background;
    if (legacyPriority <= 3)  return juce::Thread::Priority::low;
    if (legacyPriority <= 6)  return juce::Thread::Priority::normal;
    if (legacyPriority <= 8)  return juce::Thread::Priority::high;
    return juce::Thread::Priority::highest;
}
