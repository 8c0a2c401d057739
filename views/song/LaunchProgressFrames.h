#pragma once

#include "ui/CircularProgressMeter.h"

/** The two frame strips of the launch buttons' progress rings, drawn from the window scheme:
    a ring that fills clockwise (a playing clip's share of its loop, or the wait to the launch
    beat) and a mark on the ring where a queued stop falls. Rebuilt when the scheme's
    control height changes. Message thread. */
class LaunchProgressFrames
{
public:
    static constexpr int frameCount = 32;

    static const CircularProgressMeter::Frames& GetProgressFrames();
    static const CircularProgressMeter::Frames& GetEndFrames();
    /** The size of a frame: the scheme's control height times its icon scale. */
    static int GetFrameSize();
};
