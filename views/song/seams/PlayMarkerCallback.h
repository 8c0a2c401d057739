#pragma once

// Stands in for the play-position callback until the song view's frame lands it.

/** A view that follows the play position. Message thread. */
class PlayMarkerCallback
{
public:
    virtual ~PlayMarkerCallback() = default;
    virtual void PlayPositionChanged (double beats) = 0;
};
