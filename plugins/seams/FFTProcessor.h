#pragma once

// STAND-IN, replaced when the built-in effects land: the spectrum analyser a rack feeds with
// its output. It counts the blocks it was given.

#include "engine/AudioParticle.h"

#include <atomic>

class FFTProcessor
{
public:
    void SetFFTSize (int size) noexcept { fftSize = size; }
    int GetFFTSize() const noexcept { return fftSize; }

    /** Audio thread. */
    void Process (const AudioParticle* left, const AudioParticle* right) noexcept
    {
        if (left != nullptr || right != nullptr)
            blocksAnalysed.fetch_add (1, std::memory_order_relaxed);
    }

    std::atomic<int> blocksAnalysed { 0 };

private:
    int fftSize = 512;
};
