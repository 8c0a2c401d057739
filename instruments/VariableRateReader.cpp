/*
 * Limits the channel count to 1 up to the resampling reader's channelCount, and hands linear reads
 * to that reader's one-shot mode.
 */
#include "instruments/VariableRateReader.h"

VariableRateReader::VariableRateReader (int channels) noexcept
    : numChannels (juce::jlimit (1, Effects::ResamplingReader::channelCount, channels))
{
}

void VariableRateReader::ReadLinear (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                     const float* rates, double startPosition) noexcept
{
    reader.ReadOneShot (source, destination, rates, startPosition);
}
