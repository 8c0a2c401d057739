#include "engine/AudioStreamRecorderThreadPool.h"

#include "engine/GlobalInstance.h"
#include "engine/ThreadStopping.h"

namespace
{
GlobalInstance<AudioStreamRecorderThreadPool> recorderThread;
} // namespace

AudioStreamRecorderThreadPool::AudioStreamRecorderThreadPool() : juce::Thread ("AudioStreamRecorderThreadPool")
{
    startThread (juce::Thread::Priority::high);
}

AudioStreamRecorderThreadPool::~AudioStreamRecorderThreadPool()
{
    StopServiceThread (*this, 1000);
}

void AudioStreamRecorderThreadPool::Register (Callback* callback)
{
    if (callback == nullptr)
        return;
    {
        const juce::ScopedLock sl (lock);
        for (int i = 0; i < numCallbacks; ++i)
            if (callbacks[(size_t) i] == callback)
                return;
        if (numCallbacks < maxCallbacks)
            callbacks[(size_t) numCallbacks++] = callback;
    }
    notify();
}

void AudioStreamRecorderThreadPool::Unregister (Callback* callback)
{
    const juce::ScopedLock sl (lock);
    removeAt (indexOf (callback));
}

int AudioStreamRecorderThreadPool::indexOf (Callback* callback) const
{
    for (int i = 0; i < numCallbacks; ++i)
        if (callbacks[(size_t) i] == callback)
            return i;
    return -1;
}

void AudioStreamRecorderThreadPool::removeAt (int index)
{
    if (! juce::isPositiveAndBelow (index, numCallbacks))
        return;
    for (int k = index + 1; k < numCallbacks; ++k)
        callbacks[(size_t) k - 1] = callbacks[(size_t) k];
    --numCallbacks;
}

void AudioStreamRecorderThreadPool::run()
{
    while (! threadShouldExit())
    {
        {
            const juce::ScopedLock sl (lock);
            for (int i = numCallbacks; --i >= 0;)
            {
                auto* callback = callbacks[(size_t) i];
                if (callback->NeedsWork())
                    callback->DoWork();
                if (callback->IsDone())
                    removeAt (i);
            }
        }
        wait (100);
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
