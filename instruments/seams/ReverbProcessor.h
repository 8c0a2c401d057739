#pragma once

// STAND-IN (see PassThroughEffect.h): the reverb's "Size", "Damping", "Width", "High Cut",
// "Low Cut", "Pre-Delay".

#include "instruments/seams/PassThroughEffect.h"

class ReverbProcessor : public PassThroughEffect
{
public:
    ReverbProcessor();

    void DisableAnalyser() noexcept { analyserEnabled = false; }
    bool IsAnalyserEnabled() const noexcept { return analyserEnabled.load(); }

private:
    std::atomic<bool> analyserEnabled { true };
};
