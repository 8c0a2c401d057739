#include "views/song/PlayMarkerBroadcaster.h"

#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/PlayMarkerCallback.h"

#include <atomic>

namespace
{
std::atomic<PlayMarkerBroadcaster*> instance { nullptr };
}

PlayMarkerBroadcaster::PlayMarkerBroadcaster (bool ticking)
{
    instance.store (this);
    // The shell may make it on its start-up thread: the timer then starts through the message queue.
    if (ticking)
        startTimer (periodMs);
}

PlayMarkerBroadcaster::~PlayMarkerBroadcaster()
{
    stopTimer();
    auto* self = this;
    instance.compare_exchange_strong (self, nullptr);
}

PlayMarkerBroadcaster* PlayMarkerBroadcaster::GetInstance() noexcept
{
    return instance.load();
}

void PlayMarkerBroadcaster::AddCallback (PlayMarkerCallback* callback)
{
    const juce::ScopedLock sl (lock);
    callbacks.add (callback);
}

void PlayMarkerBroadcaster::RemoveCallback (PlayMarkerCallback* callback)
{
    const juce::ScopedLock sl (lock);
    for (int i = callbacks.size(); --i >= 0;)
        if (callbacks.getUnchecked (i) == callback)
            callbacks.remove (i);
}

int PlayMarkerBroadcaster::GetCallbackCount() const
{
    const juce::ScopedLock sl (lock);
    return callbacks.size();
}

PlayMarkerCallback* PlayMarkerBroadcaster::GetCallback (int index) const
{
    const juce::ScopedLock sl (lock);
    return callbacks[index];
}

void PlayMarkerBroadcaster::Broadcast()
{
    const juce::ScopedLock sl (lock);
    const double position = CallServerDirect (DT_SONG, DF_PLAY_MARKER).GetDouble();
    // The lock is re-entrant, so a callback may add or remove callbacks: walk by index and
    // check the bounds again at every step.
    for (int i = 0; i < callbacks.size(); ++i)
        if (auto* callback = callbacks[i])
            callback->PlayMarkerChanged (position);
}
