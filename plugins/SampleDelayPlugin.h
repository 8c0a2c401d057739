#pragma once

#include "plugins/InternalPlugin.h"
#include "effects/StereoSampleDelayQueue.h"

/** "Sample Delay": delays each of the first two channels by 300 samples and reports that latency. */
class SampleDelayPlugin : public InternalPlugin
{
public:
    SampleDelayPlugin();

    int GetPluginType() const override { return 27; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    StereoSampleDelayQueue delayLine;
    const int delayLength = 300;
};
