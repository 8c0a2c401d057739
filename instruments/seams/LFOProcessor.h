#pragma once

// STAND-IN (see PassThroughEffect.h): the LFO with its "Speed" and "Depth". It renders a sine
// of Speed Hz scaled by Depth / 100 into its output buffer, so that its owners' modulation
// paths run; tempo sync only switches the units of Speed.

#include "instruments/seams/PassThroughEffect.h"

class LFOProcessor : public PassThroughEffect
{
public:
    LFOProcessor();

    void PrepareInternal (double sampleRate, int blockSize) override;

    /** One block of n samples into the output buffer (audio thread). */
    void RenderBlock (int n) noexcept;
    const juce::AudioBuffer<float>& GetOutputBuffer() const noexcept { return outputBuffer; }

    void SetTempoSync (bool on);
    bool GetTempoSync() const noexcept { return tempoSync.load(); }

    void SetWaveType (int type) noexcept { waveType = type; }
    int GetWaveType() const noexcept { return waveType.load(); }

    ParameterValueObject* GetSpeedParameter() const noexcept { return GetManagedParameter (0); }
    ParameterValueObject* GetDepthParameter() const noexcept { return GetManagedParameter (1); }

private:
    juce::AudioBuffer<float> outputBuffer;
    double phase = 0.0;
    std::atomic<bool> tempoSync { false };
    std::atomic<int> waveType { 0 };
};
