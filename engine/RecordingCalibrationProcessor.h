#pragma once

// STAND-IN: the recording-latency calibration, until it is built. It is never active, so the
// engine never hands it a block. Replace this file with the calibration processor.

#include <juce_core/juce_core.h>

#include <atomic>

class RecordingCalibrationProcessor
{
public:
    bool IsActive() const noexcept { return false; }

    /** The server's switches. The stand-in only remembers them: it still never takes a block. */
    void Start() noexcept { running.store (true); }
    void Stop() noexcept { running.store (false); }
    bool IsRunning() const noexcept { return running.load(); }

    /** Takes the whole engine block while a measurement runs. */
    void ProcessBlock (const float* const* inputs, int numInputs, int numInputSamples, float* const* outputs,
                       int numOutputs, int numSamples)
    {
        juce::ignoreUnused (inputs, numInputs, numInputSamples, outputs, numOutputs, numSamples);
    }

    /** The measured recording latency; without measurements (always, here) twice the block
        size the stand-in assumes. */
    int GetLatencySamples() const noexcept { return 2 * assumedBlockSize; }

    /** The onset detection threshold as a linear gain. */
    void SetThresholdGain (double gain) noexcept { thresholdGain.store (gain); }
    double GetThresholdGain() const noexcept { return thresholdGain.load(); }

private:
    static constexpr int assumedBlockSize = 512;
    std::atomic<bool> running { false };
    std::atomic<double> thresholdGain { 0.1 };
};
