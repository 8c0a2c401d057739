#pragma once

#include "effects/SubtractiveFilter.h"

/** Two subtractive filters of one kind, left and right: the rack's low and high cut. Thread
    rules as SubtractiveFilter's. */
class StereoSubtractiveFilter
{
public:
    explicit StereoSubtractiveFilter (int kind);

    void SetPosition (double position) noexcept;
    double GetPosition() const noexcept;    // the left filter's

    /** The left filter takes channel 0 and the right one channel 1, where they exist and are
        not null. */
    void ProcessChannels (float* const* channels, int numSamples, int numChannels) noexcept;

    void Reset() noexcept;

    SubtractiveFilter& GetLeft() noexcept     { return left; }
    SubtractiveFilter& GetRight() noexcept    { return right; }

private:
    SubtractiveFilter left, right;
};
