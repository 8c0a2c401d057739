/*
 * Refills streaming players in the background from a list of callbacks guarded by one lock.
 * Register and ResumeStreaming start the thread when needed and notify it; run then wakes, makes
 * one pass over the list and sleeps again. While streaming is suspended, ServeCallbacks makes the
 * same pass on the caller's thread.
 */
#include "engine/AudioFileStreamThread.h"

#include "engine/GlobalInstance.h"
#include "engine/ThreadStopping.h"
#include "engine/AudioThreadLog.h"

namespace
{
GlobalInstance<AudioFileStreamThread> streamThread;
constexpr int stopTimeoutMs = 1000;
} // namespace

AudioFileStreamThread::AudioFileStreamThread() : juce::Thread ("AudioStreamReaderThreadPool") {}

AudioFileStreamThread::~AudioFileStreamThread()
{
    // Stopped here, while the list and its lock still exist, because run uses both.
    StopServiceThread (*this, stopTimeoutMs);
}

void AudioFileStreamThread::Register (AudioStreamReaderCallback* callback)
{
    if (callback == nullptr)
        return;
    {
        const juce::ScopedLock sl (lock);
        callbacks.addIfNotAlreadyThere (callback);
    }
    if (suspended)
        return;
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::high);
    notify();
}

void AudioFileStreamThread::SuspendStreaming (int timeoutMs)
{
    // Set before the stop, so that a Register that sees the flag only lists its callback.
    suspended = true;
    StopServiceThread (*this, timeoutMs);
}

void AudioFileStreamThread::ResumeStreaming()
{
    suspended = false;
    bool any;
    {
        const juce::ScopedLock sl (lock);
        any = ! callbacks.isEmpty();
    }
    // An empty list starts no thread; the next Register does.
    if (any && ! isThreadRunning())
        startThread (juce::Thread::Priority::high);
    notify();
}

void AudioFileStreamThread::ServeCallbacks()
{
    {
        const juce::ScopedLock sl (lock);
        for (int i = 0; i < callbacks.size(); ++i)
        {
            auto* callback = callbacks.getUnchecked (i);
            if (callback->NeedsRefill())
                callback->FillBuffers();
        }
    }
    ++passes;
    AudioThreadLog::Drain();
}

void AudioFileStreamThread::Unregister (AudioStreamReaderCallback* callback)
{
    const juce::ScopedLock sl (lock);
    callbacks.removeAllInstancesOf (callback);
}

bool AudioFileStreamThread::IsRegistered (AudioStreamReaderCallback* callback) const
{
    const juce::ScopedLock sl (lock);
    return callbacks.contains (callback);
}

void AudioFileStreamThread::run()
{
    while (! threadShouldExit())
    {
        // No time-out: only a notify or a stop ends this wait. A notify during a pass stays
        // signalled, so the next wait returns at once; several of them merge into one further
        // pass.
        wait (-1);
        if (threadShouldExit())
            break;

        {
            const juce::ScopedLock sl (lock);
            for (int i = 0; i < callbacks.size(); ++i)
            {
                // Checked between players, so a stop never has to kill the thread mid-read.
                if (threadShouldExit())
                    break;
                auto* callback = callbacks.getUnchecked (i);
                if (callback->NeedsRefill())
                    callback->FillBuffers();
            }
        }
        ++passes;
        AudioThreadLog::Drain();
    }
}

void CreateAudioFileStreamThread()
{
    streamThread.Create();
}

void DeleteAudioFileStreamThread()
{
    streamThread.Delete();
}

AudioFileStreamThread* GetAudioFileStreamThread() noexcept
{
    return streamThread.Get();
}
