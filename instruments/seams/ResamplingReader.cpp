/*
 * Plays a file source at another rate by pulling it through JUCE's resampling source; Prepare must
 * set the ratio and the start before blocks give sound.
 */
#include "instruments/seams/ResamplingReader.h"

ResamplingReader::ResamplingReader (juce::AudioFormatReaderSource* s, bool owns)
    : source (s), ownsSource (owns)
{
}

ResamplingReader::~ResamplingReader()
{
    // The resampler holds a plain pointer to the source, so it goes first.
    resampler.reset();
    if (ownsSource)
        delete source;
}

void ResamplingReader::Prepare (double sourceRate, int channels, double outputRate, double speedFactor, juce::int64 outputPosition)
{
    ratio = 0.0;
    resampler.reset();

    if (source == nullptr || outputRate < 22050.0 || speedFactor < 0.125 || ! (sourceRate > 0.0) || channels < 1)
        return;

    ratio = sourceRate / outputRate / speedFactor;
    numChannels = juce::jmin (channels, 2);
    resampler = std::make_unique<juce::ResamplingAudioSource> (source, false, numChannels);
    resampler->setResamplingRatio (ratio);
    resampler->prepareToPlay (1024, outputRate);
    // With a 48000 Hz source, 44100 Hz output and speed 1, output position 44100 starts at source
    // sample 48000.
    source->setNextReadPosition ((juce::int64) std::llround ((double) outputPosition * ratio));
}

void ResamplingReader::GetNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (resampler == nullptr)
    {
        info.clearActiveBufferRegion();
        return;
    }

    resampler->getNextAudioBlock (info);

    for (int c = numChannels; c < info.buffer->getNumChannels(); ++c)
        info.buffer->copyFrom (c, info.startSample, *info.buffer, 0, info.startSample, info.numSamples);
}
