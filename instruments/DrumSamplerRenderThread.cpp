/*
 * Keeps a list of layers and renders those that ask for it, one at a time, on one low-priority
 * thread that walks the list by index. The layer in hand is named in rendering, which RemoveSample
 * and IsIdle read under the same lock. Each finished render is announced twice: renderEnded frees
 * a waiting RemoveSample, and renderCount with passEnded wakes WaitUntilIdle.
 */
#include "instruments/DrumSamplerRenderThread.h"

#include <atomic>

namespace
{
std::atomic<DrumSamplerRenderThread*> renderThread { nullptr };
} // namespace

DrumSamplerRenderThread::DrumSamplerRenderThread() : juce::Thread ("drum sampler render thread") {}

DrumSamplerRenderThread::~DrumSamplerRenderThread()
{
    // The thread has to end in this destructor, because run() uses members that are destroyed
    // before the juce::Thread base. The notify ends the untimed wait in run(), so the exit flag is
    // seen.
    signalThreadShouldExit();
    notify();
    stopThread (-1);   // a render ends at its next block: wait for it, never kill
}

void DrumSamplerRenderThread::AddSample (DrumSamplerSoundListener* layer)
{
    if (layer == nullptr)
        return;

    {
        const juce::ScopedLock sl (registryLock);
        registry.addIfNotAlreadyThere (layer);
        // Tested under the lock, so two first registrations cannot both start the thread.
        if (! isThreadRunning() && ! threadShouldExit())
            startThread (juce::Thread::Priority::background);
    }
    notify();
}

void DrumSamplerRenderThread::RemoveSample (DrumSamplerSoundListener* layer)
{
    const juce::ScopedLock sl (registryLock);
    registry.removeAllInstancesOf (layer);
    if (registry.isEmpty())
        registry.minimiseStorageOverheads();

    // The layer is being rendered: wait for that render to end (the layer cancels it first).
    while (rendering == layer && rendering != nullptr)
    {
        // The render thread needs this lock to clear rendering, so it is let go during the wait.
        // If another waiter takes the signal, the 1 ms limit brings the next test anyway.
        const juce::ScopedUnlock su (registryLock);
        renderEnded.wait (1);
    }
}

int DrumSamplerRenderThread::GetNumSamples() const
{
    const juce::ScopedLock sl (registryLock);
    return registry.size();
}

bool DrumSamplerRenderThread::IsIdle() const
{
    const juce::ScopedLock sl (registryLock);
    if (rendering != nullptr)
        return false;
    for (auto* layer : registry)
        if (layer->NeedsRender())
            return false;
    return true;
}

bool DrumSamplerRenderThread::WaitUntilIdle (int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    std::unique_lock<std::mutex> g (passMutex);
    for (;;)
    {
        // A render that ends after this test counts under passMutex, so its wake-up is not lost.
        if (IsIdle())
            return true;
        const auto seen = renderCount;
        if (! passEnded.wait_until (g, deadline, [&] { return renderCount != seen; }))
            return IsIdle();
    }
}

void DrumSamplerRenderThread::run()
{
    while (! threadShouldExit())
    {
        for (int i = 0;; ++i)
        {
            if (threadShouldExit())
                return;

            DrumSamplerSoundListener* layer = nullptr;
            {
                const juce::ScopedLock sl (registryLock);
                // The size is read again at each step, because layers may come and go while the
                // lock is free during a render.
                if (i >= registry.size())
                    break;
                layer = registry.getUnchecked (i);
                if (! layer->NeedsRender())
                    continue;
                rendering = layer;
            }

            layer->Render (false, this);

            {
                const juce::ScopedLock sl (registryLock);
                rendering = nullptr;
            }
            renderEnded.signal();
            {
                const std::lock_guard<std::mutex> g (passMutex);
                ++renderCount;
            }
            passEnded.notify_all();
        }

        // A notification during the pass makes this return at once: nothing is lost.
        wait (-1);
    }
}

void CreateDrumSamplerRenderThread()
{
    if (renderThread.load() == nullptr)
        renderThread = new DrumSamplerRenderThread();
}

void DeleteDrumSamplerRenderThread()
{
    // The pointer is already null while the destructor waits, so GetDrumSamplerRenderThread() no
    // longer hands out the dying object.
    delete renderThread.exchange (nullptr);
}

DrumSamplerRenderThread* GetDrumSamplerRenderThread() noexcept
{
    return renderThread.load();
}
