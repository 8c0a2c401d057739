#pragma once

/** A view that shows where the song plays: it hears the play position from the one
    PlayMarkerBroadcaster instead of polling the server. Constructing a callback registers it
    with the broadcaster (nothing when none exists) and destroying it unregisters it, so build
    and delete callbacks on the message thread, where the broadcaster ticks. */
class PlayMarkerCallback
{
public:
    PlayMarkerCallback();
    virtual ~PlayMarkerCallback();

    /** The song's play position in beats, every broadcaster tick (message thread). */
    virtual void PlayMarkerChanged (double beats) = 0;

private:
    PlayMarkerCallback (const PlayMarkerCallback&) = delete;
    PlayMarkerCallback& operator= (const PlayMarkerCallback&) = delete;
};
