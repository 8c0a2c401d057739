#pragma once

#include "platform/Log.h"

#include <juce_core/juce_core.h>

/** Stops a service thread that checks its exit flag between every piece of work. The framework's
    own stop kills a thread that overruns its time-out, which leaves its locks and objects in
    pieces; a thread that is merely slow (a busy machine, a slow disk) is waited for instead,
    with a line in the log once the time-out has passed. */
inline void StopServiceThread (juce::Thread& thread, int timeoutMs)
{
    thread.signalThreadShouldExit();
    thread.notify();
    if (thread.waitForThreadToExit (timeoutMs))
        return;
    LogLine (thread.getThreadName() + " is slow to stop; waiting for it");
    thread.waitForThreadToExit (-1);
}
