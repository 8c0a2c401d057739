#pragma once

// Stand-in for the link to the progress watcher process, replaced when the watcher link lands.
// It starts no process and keeps the last progress message it was given.

#include <juce_core/juce_core.h>

#include <atomic>

class ProgressWatcherConnection
{
public:
    /** The connection's state flag; nothing in the program sets it. */
    bool GetStatus() const noexcept { return status.load(); }

    void SendProgress (int type, int step, const juce::String& text)
    {
        const juce::ScopedLock sl (lock);
        lastType = type;
        lastStep = step;
        lastText = text;
    }

    std::atomic<bool> status { false };
    juce::CriticalSection lock;
    int lastType = 0, lastStep = 0;
    juce::String lastText;
};
