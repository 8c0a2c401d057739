#pragma once

// STAND-IN (see PassThroughEffect.h): the delay's twelve parameters, two lines of "Gain ",
// "Feedback", "Rate", "Pan", "Low Cut", "High Cut" followed by the line number; tempo sync
// switches the rates between measures and seconds.

#include "instruments/seams/PassThroughEffect.h"

class DelayProcessor : public PassThroughEffect
{
public:
    DelayProcessor();

    void SetTempoSync (bool on);
    bool GetTempoSync() const noexcept { return tempoSync.load(); }

    void DisableAnalyser() noexcept { analyserEnabled = false; }
    bool IsAnalyserEnabled() const noexcept { return analyserEnabled.load(); }

private:
    std::atomic<bool> tempoSync { true }, analyserEnabled { true };
};
