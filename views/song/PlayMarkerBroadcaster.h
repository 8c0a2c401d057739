#pragma once

#include <juce_events/juce_events.h>

class PlayMarkerCallback;

/** The program's one reader of the play position: every 25 ms it asks the server once and
    hands the position to every registered callback, in registration order. The shell makes it
    at start-up and deletes it at shutdown, after every callback is gone. The timer runs on the
    message thread; the lock guards the callback list, and a callback being removed is never
    called at the same time. */
class PlayMarkerBroadcaster : private juce::Timer
{
public:
    static constexpr int periodMs = 25;

    /** Ticking: its timer runs; without, only Broadcast ticks (tests tick by hand). */
    explicit PlayMarkerBroadcaster (bool ticking = true);
    ~PlayMarkerBroadcaster() override;

    /** The instance alive now, or null. */
    static PlayMarkerBroadcaster* GetInstance() noexcept;

    void AddCallback (PlayMarkerCallback* callback);
    /** Removes every occurrence. */
    void RemoveCallback (PlayMarkerCallback* callback);
    int GetCallbackCount() const;
    PlayMarkerCallback* GetCallback (int index) const;

    /** One tick: one server query for all callbacks. */
    void Broadcast();

private:
    void timerCallback() override { Broadcast(); }

    juce::CriticalSection lock;
    juce::Array<PlayMarkerCallback*> callbacks;
};
