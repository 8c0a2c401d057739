#pragma once

#include "effects/LFOProcessor.h"
#include "effects/ModulatedTap.h"
#include "plugins/InternalPlugin.h"

/** The built-in chorus ("Chorus", type 7): the input mixed at 0.7 with a copy read out of a
    one-second memory at a base delay ("Delay", ms) that an embedded LFO sweeps by up to
    50 ms (its Depth proportion squared, as the wave is scaled by it too); with "Stereo" the
    right channel's sweep is inverted. A change of Delay glides across one block. The LFO's
    Speed and Depth are the chorus's parameters 1 and 2, and its whole state is kept inside
    the chorus's. The instruments embed it.

    Threads: blocks run under the owner's processing and never allocate; blocks longer than
    prepared run in pieces. ParameterChanged (the setting thread) only tells the editors; the
    values are read at every block. */
class ChorusProcessor : public InternalPlugin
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
    static constexpr float mixLevel = 0.7f;        // of the input and of the echo

    ChorusProcessor();
    ~ChorusProcessor() override;

    int GetPluginType() const override                     { return 7; }
    bool hasEditor() const override                        { return false; }
    juce::AudioProcessorEditor* createEditor() override    { return nullptr; }
    void setPlayHead (juce::AudioPlayHead* playHead) override;

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void ParameterChanged (ParameterValueObject* parameter) override;
    void SaveExtraState (juce::ValueTree& state) override;
    void PostLoadState (juce::ValueTree& state) override;

    LFOProcessor& GetLFO() noexcept                        { return lfo; }

    /** The base delay in whole samples a block uses (kept inside the memory). */
    double GetBaseDelaySamples() const noexcept;

private:
    void ProcessPiece (juce::AudioBuffer<float>& piece) noexcept;

    int writePos = 0;
    juce::AudioBuffer<float> scratch { 2, 512 }, modulation { 2, 512 };
    juce::AudioBuffer<float> ring { 2, 2048 };
    ModulatedTap tap;
    double rate = 44100.0;
    int preparedBlockSize = 512;
    LFOProcessor lfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusProcessor)
};
