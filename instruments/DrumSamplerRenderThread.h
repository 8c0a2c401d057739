#pragma once

#include "instruments/DrumSamplerSoundListener.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>

/** The one background thread ("drum sampler render thread") that re-renders drum sample layers
    whose settings changed, so that pitch, filter, gain, pan and region changes never run on the
    audio thread. Layers register when they are built and unregister before they are destroyed;
    a change notifies the thread, which renders every layer that needs it, then sleeps until
    the next notification.

    Locks: the registry lock guards the list and the layer being rendered; it is never held while
    a layer renders (under the layer's own lock), so the two locks never nest. RemoveSample waits
    only while the layer it removes is the one being rendered, and once it returns the thread
    no longer touches that layer. The thread is started on the first registration and runs
    until the object is destroyed, which asks it to exit (checked between layers and between the
    stretcher's blocks) and waits for it: it is never killed. */
class DrumSamplerRenderThread : private juce::Thread
{
public:
    DrumSamplerRenderThread();
    ~DrumSamplerRenderThread() override;

    /** Any thread except the audio thread (it may wait for a render in progress). */
    void AddSample (DrumSamplerSoundListener* layer);
    void RemoveSample (DrumSamplerSoundListener* layer);

    /** Wakes the thread; any thread, no lock. */
    void Notify() noexcept { notify(); }

    int GetNumSamples() const;

    /** Waits until no registered layer wants a render or is being rendered; false when that
        did not happen within the time. Not on this thread. */
    bool WaitUntilIdle (int timeoutMs) const;
    bool IsRenderThread() const noexcept { return juce::Thread::getCurrentThreadId() == getThreadId(); }

private:
    void run() override;

    mutable juce::CriticalSection registryLock;
    juce::Array<DrumSamplerSoundListener*> registry;
    DrumSamplerSoundListener* rendering = nullptr;   // under registryLock
    juce::WaitableEvent renderEnded;

    bool IsIdle() const;
    mutable std::mutex passMutex;   // taken alone or before registryLock, never inside it
    mutable std::condition_variable passEnded;
    juce::uint64 renderCount = 0;   // under passMutex
};

/** The program's render thread: made by the start-up sequence and deleted at shutdown, after
    every layer. Null until then; layers then render only when they are built. */
void CreateDrumSamplerRenderThread();
void DeleteDrumSamplerRenderThread();
DrumSamplerRenderThread* GetDrumSamplerRenderThread() noexcept;
