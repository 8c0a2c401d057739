/*
 * Flips the polarity of stereo audio in place, keeping nothing from one block to the next.
 */
#include "plugins/PhaseInvertorPlugin.h"

PhaseInvertorPlugin::PhaseInvertorPlugin()
    : InternalPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                       .withOutput ("Output", juce::AudioChannelSet::stereo()))
{
}

void PhaseInvertorPlugin::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);
}

void PhaseInvertorPlugin::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Source and destination are the same channel memory, so 0.5 becomes -0.5 where it stands and
    // no second buffer is needed.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::negate (buffer.getWritePointer (c), buffer.getReadPointer (c), buffer.getNumSamples());
}
