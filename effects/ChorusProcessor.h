#pragma once

#include "effects/ModulatedDelayProcessor.h"

/** The built-in chorus ("Chorus", type 7): the input mixed at 0.7 with a copy read out of a
    one-second memory at a base delay ("Delay", ms) that an embedded LFO sweeps by up to
    50 ms (its Depth proportion squared, as the wave is scaled by it too); with "Stereo" the
    right channel's sweep is inverted. A change of Delay glides across one block. The LFO's
    Speed and Depth are the chorus's parameters 1 and 2, and its whole state is kept inside
    the chorus's. The instruments embed it.

    Blocks longer than prepared run in pieces. */
class ChorusProcessor : public ModulatedDelayProcessor
{
public:
    enum ParameterIndex
    {
        delayIndex = 0,
        speedIndex,
        depthIndex,
        stereoIndex,
        numParameters
    };

    static constexpr double sweepMilliseconds = 50.0;

    ChorusProcessor();

    int GetPluginType() const override                     { return 7; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** The base delay in whole samples a block uses (kept inside the memory). */
    double GetBaseDelaySamples() const noexcept;

private:
    void ProcessPiece (juce::AudioBuffer<float>& piece) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusProcessor)
};
