#pragma once

#include "effects/EnvFollowerProcessor.h"
#include "effects/FilteringAudioProcessor.h"

#include <atomic>

/** The built-in auto-wah ("AutoWah", type 20): an envelope follower listens to a copy of the
    input, and once per block the envelope relative to the threshold moves an embedded filter's
    cutoff from Base up by at most Strength. Parameters 0-5 are the embedded processors' own
    objects (Threshold, Attack, Release of the follower; Res, LFO F, LFO % of the filter);
    6 Base and 7 Strength are its own. The state holds the filter's and the follower's whole
    states as children, which are read after its own values and so win.

    Threads: blocks on the audio thread under the processing lock, calling into the embedded
    processors (which take their own locks too); PrepareInternal on the message or audio
    thread; state and filter-type changes on the message thread. */
class AutoWahProcessor : public InternalPlugin,
                         private ParameterValueObject::AsynchronousListener
{
public:
    AutoWahProcessor();
    ~AutoWahProcessor() override;

    int GetPluginType() const override                     { return 20; }
    void setPlayHead (juce::AudioPlayHead* playHead) override;

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void SaveExtraState (juce::ValueTree& state) override;
    void PostLoadState (juce::ValueTree& state) override;

    EnvFollowerProcessor& GetFollower() noexcept           { return follower; }
    FilteringAudioProcessor& GetFilter() noexcept          { return filter; }

    double GetInputLevel (int channel) const noexcept      { return inputLevels[channel == 0 ? 0 : 1].load(); }

private:
    void AsynchronousValueChanged (ParameterValueObject* parameter) override;
    void ProcessPiece (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept;

    EnvFollowerProcessor follower;
    FilteringAudioProcessor filter;
    juce::AudioBuffer<float> sideChain;
    std::atomic<double> inputLevels[2] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoWahProcessor)
};
