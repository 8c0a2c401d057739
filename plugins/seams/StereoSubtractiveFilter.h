#pragma once

// STAND-IN, replaced when the built-in effects land: the rack's low-cut (kind 0, high-pass)
// and high-cut (kind 1, low-pass) filter pair. It keeps the position; the audio passes
// untouched, as the real filters pass it at their open positions (0 for the high-pass, 1 for
// the low-pass).

#include "engine/AudioParticle.h"

#include <atomic>

class StereoSubtractiveFilter
{
public:
    explicit StereoSubtractiveFilter (int filterKind) : kind (filterKind), position (filterKind == 0 ? 0.0 : 1.0) {}

    /** Any thread. */
    void SetPosition (double x) noexcept { position.store (juce::jlimit (0.0, 1.0, x)); }
    double GetPosition() const noexcept { return position.load(); }

    /** Audio thread: both particles in place, nothing unless both exist. */
    void Process (AudioParticle* left, AudioParticle* right) noexcept
    {
        if (left != nullptr && right != nullptr)
            ++blocksProcessed;
    }

    const int kind;
    int blocksProcessed = 0;

private:
    std::atomic<double> position;
};
