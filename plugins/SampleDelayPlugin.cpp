/*
 * Holds stereo audio back by a fixed number of samples, each block passing through a delay line
 * that prepare must first set up for the block size.
 */
#include "plugins/SampleDelayPlugin.h"

SampleDelayPlugin::SampleDelayPlugin()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                       .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
    setLatencySamples (delayLength);
}

void SampleDelayPlugin::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
    delayLine.SetDelay (blockSize, delayLength);
}

void SampleDelayPlugin::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    delayLine.ProcessBuffer (buffer);
}
