/*
 * Pulls a positionable source in blocks of blockSize frames, passes them through a resampler and
 * hands out the converted samples in requests of other lengths. Prepare sets the ratio, seeks the
 * source and fills the resampler's queue; GetNextAudioBlock drains that queue and calls Fill when
 * it runs short. A ratio above 0 marks the reader as prepared: without it Fill and SetPosition do
 * nothing and GetNextAudioBlock gives silence.
 */
#include "engine/ResamplingReader.h"

#include <cmath>

ResamplingReader::ResamplingReader (juce::PositionableAudioSource* s, bool owns) : source (s), ownsSource (owns) {}

ResamplingReader::~ResamplingReader()
{
    if (ownsSource)
        delete source;
}

juce::int64 ResamplingReader::GetSourcePosition() const
{
    return source != nullptr ? source->getNextReadPosition() : 0;
}

void ResamplingReader::Prepare (double sourceRate, int channels, double outputRate, double factor, juce::int64 outputPosition)
{
    if (source == nullptr || channels <= 0 || sourceRate <= 0.0)
        return;

    if (outputRate < 22050.0 || factor < 0.125)
    {
        // A rate or speed outside what the converter is set up for: play nothing rather than
        // the previous setting.
        ratio = 0.0;
        return;
    }

    // Source frames used per output frame: 44100 Hz to 48000 Hz at factor 2 gives 0.459375, so
    // output position 48000 seeks the source to frame 22050.
    ratio = sourceRate / outputRate / factor;
    speedFactor = factor;
    source->setNextReadPosition ((juce::int64) std::llround (ratio * (double) outputPosition));
    source->prepareToPlay (blockSize, sourceRate / factor);

    numChannels = channels;
    readBuffer.setSize (numChannels, blockSize);
    channelPointers.assign ((size_t) numChannels, nullptr);
    readPointers.assign ((size_t) numChannels, nullptr);
    // Dividing the source rate by the factor makes the stretch part of the rate conversion.
    resampler.Configure (numChannels, sourceRate / factor, blockSize, outputRate, blockSize);
    Fill();
}

void ResamplingReader::Fill()
{
    if (source == nullptr || ! IsPrepared() || readBuffer.getNumChannels() == 0)
        return;

    // The converter may hold a block back while its filter fills; a bound keeps a broken
    // converter from spinning here.
    for (int rounds = 0; rounds < 64 && resampler.GetAvailable() < blockSize; ++rounds)
    {
        // The source reads silence past its end.
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&readBuffer, 0, blockSize));
        for (int c = 0; c < numChannels; ++c)
            readPointers[(size_t) c] = readBuffer.getReadPointer (c);
        resampler.WriteAndProcess (readPointers.data(), numChannels, blockSize);
    }
}

void ResamplingReader::SetPosition (juce::int64 outputPosition)
{
    if (source == nullptr || ! IsPrepared())
        return;

    const auto position = (juce::int64) std::llround ((double) outputPosition * ratio);
    if (position != source->getNextReadPosition())
    {
        source->setNextReadPosition (position);
        // The queued samples belong to the old position; once they are gone, the next
        // GetNextAudioBlock finds too few and calls Fill.
        resampler.Clear();
    }
}

void ResamplingReader::GetNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto* buffer = info.buffer;
    if (buffer == nullptr || info.numSamples <= 0)
        return;

    if (! IsPrepared() || source == nullptr)
    {
        buffer->clear (info.startSample, info.numSamples);
        return;
    }

    const auto channels = juce::jmin (numChannels, buffer->getNumChannels());

    // Fill tops the queue up to blockSize only, so longer requests go in pieces: 2500 frames as
    // 1024, 1024 and 452.
    for (int position = 0; position < info.numSamples; position += blockSize)
    {
        const auto count = juce::jmin (blockSize, info.numSamples - position);
        const auto start = info.startSample + position;

        if (resampler.GetAvailable() < count)
            Fill();

        for (int c = 0; c < channels; ++c)
            channelPointers[(size_t) c] = buffer->getWritePointer (c, start);

        if (! resampler.Read (channelPointers.data(), channels, count))
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::clear (channelPointers[(size_t) c], count);

        // Has to come after the read or clear above, since it copies the finished channel 0.
        for (int c = channels; c < buffer->getNumChannels(); ++c)
            buffer->copyFrom (c, start, *buffer, 0, start, count);
    }
}
