/*
 * Copies blocks out of a memory buffer from a moving read position and fills whatever the buffer
 * cannot supply with silence. The position is relative to origin, which is added when samples are
 * copied and subtracted from the total length.
 */
#include "instruments/AudioSampleBufferSource.h"

AudioSampleBufferSource::AudioSampleBufferSource (const juce::AudioBuffer<float>* b, bool owned, int originFrame)
    : buffer (b), ownedBuffer (owned ? b : nullptr), origin (juce::jmax (0, originFrame))
{
}

AudioSampleBufferSource::~AudioSampleBufferSource() = default;

void AudioSampleBufferSource::prepareToPlay (int, double)
{
    position = 0;
}

// An owned buffer is freed, after which the length is 0 and blocks are silent. A borrowed one
// stays attached and can be played again.
void AudioSampleBufferSource::releaseResources()
{
    if (ownedBuffer != nullptr)
    {
        ownedBuffer.reset();
        buffer = nullptr;
    }
}

juce::int64 AudioSampleBufferSource::getTotalLength() const
{
    return buffer != nullptr ? juce::jmax ((juce::int64) 0, (juce::int64) buffer->getNumSamples() - origin) : 0;
}

void AudioSampleBufferSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (info.buffer == nullptr || info.numSamples <= 0)
        return;

    const juce::int64 length = getTotalLength();
    // With 1000 frames, position 900 and a block of 512, 100 frames are copied and 412 cleared.
    // Past the end the difference is negative and is limited to 0.
    const int available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) info.numSamples, length - position);
    const int channels = buffer != nullptr ? juce::jmin (buffer->getNumChannels(), info.buffer->getNumChannels()) : 0;

    for (int c = 0; c < info.buffer->getNumChannels(); ++c)
    {
        if (c < channels && available > 0)
        {
            info.buffer->copyFrom (c, info.startSample, *buffer, c, origin + (int) position, available);
            info.buffer->clear (c, info.startSample + available, info.numSamples - available);
        }
        else
        {
            info.buffer->clear (c, info.startSample, info.numSamples);
        }
    }

    position += info.numSamples;
}
