#pragma once

#include "plugins/InternalPlugin.h"

#include <atomic>

/** The built-in distortion ("Drive", type 24): a pre-gain, an optional square-root
    "overdrive" step and a rational clipper above a threshold, per sample on every channel.
    Decibels turn into factors as 2^(dB / 6). Note the clipper's numerator is the whole
    magnitude: with a hardness constant k > 1 the output falls to t / k just above the
    threshold t before it rises towards 1.

    Threads: the blocks run under the processing lock and read the parameters at their start;
    the output levels are written there and read by meters on any thread. */
class DriveProcessor : public InternalPlugin
{
public:
    DriveProcessor();
    ~DriveProcessor() override;

    int GetPluginType() const override                     { return 24; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** The clipper: x (after the pre-gain) for threshold t and constant k. */
    static float Clip (float x, float threshold, float hardness, bool overdrive) noexcept;

    double GetOutputLevel (int channel) const noexcept     { return outputLevels[channel == 0 ? 0 : 1].load(); }

private:
    std::atomic<double> outputLevels[2] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveProcessor)
};
