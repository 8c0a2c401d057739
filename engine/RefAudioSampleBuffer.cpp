/*
 * Sizes a float buffer and its separate trim size, clamping negative counts to zero but keeping at
 * least one trim channel.
 */
#include "engine/RefAudioSampleBuffer.h"

RefAudioSampleBuffer::RefAudioSampleBuffer (int numChannels, int numFrames)
    : juce::AudioBuffer<float> (juce::jmax (0, numChannels), juce::jmax (0, numFrames)),
      trimChannels (juce::jmax (1, numChannels)),
      trimFrames (juce::jmax (0, numFrames))
{
}

void RefAudioSampleBuffer::SetTrimSize (int channels, int frames) noexcept
{
    trimChannels = juce::jmax (1, channels);
    trimFrames = juce::jmax (0, frames);
}
