/*
 * Runs one background thread over a list of recorder callbacks, and creates, deletes and hands out
 * the program's instance of it. The first Register starts the thread; an entry then leaves the
 * list either by reporting itself done during a pass or through Unregister. The thread goes on
 * with an empty list until the destructor stops it.
 */
#include "engine/AudioStreamRecorderThreadPool.h"

#include "engine/AudioThreadLog.h"
#include "engine/GlobalInstance.h"
#include "engine/ThreadStopping.h"

namespace
{
GlobalInstance<AudioStreamRecorderThreadPool> recorderThread;
constexpr int stopTimeoutMs = 1000;
constexpr int passIntervalMs = 100;
} // namespace

AudioStreamRecorderThreadPool::AudioStreamRecorderThreadPool() : juce::Thread ("AudioStreamRecorderThreadPool") {}

AudioStreamRecorderThreadPool::~AudioStreamRecorderThreadPool()
{
    // Stopped here, while the list and the lock that run uses still exist.
    StopServiceThread (*this, stopTimeoutMs);
}

void AudioStreamRecorderThreadPool::Register (Callback* callback)
{
    if (callback == nullptr)
        return;
    const juce::ScopedLock sl (lock);
    callbacks.addIfNotAlreadyThere (callback);
    // Checked under the lock, so two callers registering at once cannot both start the thread.
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::high);
}

void AudioStreamRecorderThreadPool::Unregister (Callback* callback)
{
    const juce::ScopedLock sl (lock);
    callbacks.removeAllInstancesOf (callback);
}

bool AudioStreamRecorderThreadPool::IsRegistered (Callback* callback) const
{
    const juce::ScopedLock sl (lock);
    return callbacks.contains (callback);
}

void AudioStreamRecorderThreadPool::run()
{
    while (! threadShouldExit())
    {
        {
            // Not left half-way for an exit request: a take being closed is closed.
            const juce::ScopedLock sl (lock);
            // The lock is re-entrant, so a callback may register or unregister from inside DoWork
            // without blocking itself.
            for (int i = callbacks.size(); --i >= 0;)
            {
                // A finished take's callback (on this thread) may change the list.
                if (i >= callbacks.size())
                    continue;
                auto* callback = callbacks.getUnchecked (i);
                if (callback->NeedsWork())
                    callback->DoWork();
                // Removed by value, because DoWork may have shifted the entries behind index i.
                if (callback->IsDone())
                    callbacks.removeFirstMatchingValue (callback);
            }
        }
        // The list lock is released by now, so Register and Unregister get in while the thread
        // logs and waits.
        ++passes;
        AudioThreadLog::Drain();
        wait (passIntervalMs);
    }
}

void CreateAudioStreamRecorderThreadPool()
{
    recorderThread.Create();
}

void DeleteAudioStreamRecorderThreadPool()
{
    recorderThread.Delete();
}

AudioStreamRecorderThreadPool* GetAudioStreamRecorderThreadPool() noexcept
{
    return recorderThread.Get();
}
