#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** The one program-wide instance of a service that start-up creates and shutdown deletes. Get is
    lock-free and may be called from any thread (the audio thread included); Create and Delete
    belong to start-up and shutdown (and to tests). */
template <typename Service>
class GlobalInstance
{
public:
    void Create()
    {
        const juce::ScopedLock sl (lock);
        if (owned != nullptr)
            return;
        owned = std::make_unique<Service>();
        instance = owned.get();
    }

    void Delete()
    {
        std::unique_ptr<Service> old;
        {
            const juce::ScopedLock sl (lock);
            instance = nullptr;
            old = std::move (owned);
        }
        // Destroyed outside the lock: a service's destructor may wait for its thread.
    }

    Service* Get() const noexcept { return instance.load(); }

private:
    juce::CriticalSection lock;
    std::unique_ptr<Service> owned;
    std::atomic<Service*> instance { nullptr };
};
