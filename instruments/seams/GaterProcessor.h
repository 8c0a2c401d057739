#pragma once

// STAND-IN (see PassThroughEffect.h): the gater's "Attack", "Release" and "Stereo", its step
// count and its two rows of 32 steps (0 closed, 1 open).

#include "instruments/seams/PassThroughEffect.h"

#include <array>

class GaterProcessor : public PassThroughEffect
{
public:
    static constexpr int maxSteps = 32;

    GaterProcessor();

    void PrepareInternal (double sampleRate, int blockSize) override;
    void SaveExtraState (juce::ValueTree& tree) override;
    void PostLoadState (juce::ValueTree& tree) override;

    std::atomic<int> numSteps { 16 };
    std::array<std::array<std::atomic<float>, maxSteps>, 2> steps {};
};
