/*
 * Forwards each call to two mono filters, which keep separate signal memory but receive the same
 * position.
 */
#include "effects/StereoSubtractiveFilter.h"

StereoSubtractiveFilter::StereoSubtractiveFilter (int kind)
    : left (kind), right (kind)
{
}

void StereoSubtractiveFilter::SetPosition (double position) noexcept
{
    left.SetPosition (position);
    right.SetPosition (position);
}

double StereoSubtractiveFilter::GetPosition() const noexcept
{
    // SetPosition moves both sides together, so the left one answers for the pair unless GetLeft
    // or GetRight was used to move one alone.
    return left.GetPosition();
}

void StereoSubtractiveFilter::ProcessChannels (float* const* channels, int numSamples, int numChannels) noexcept
{
    if (channels == nullptr)
        return;

    if (numChannels >= 1 && channels[0] != nullptr)
        left.ProcessSamples (channels[0], numSamples);
    if (numChannels >= 2 && channels[1] != nullptr)
        right.ProcessSamples (channels[1], numSamples);
}

void StereoSubtractiveFilter::Reset() noexcept
{
    left.Reset();
    right.Reset();
}
