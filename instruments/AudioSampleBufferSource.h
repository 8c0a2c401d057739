#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** Plays a two-channel buffer already in memory as a positionable source (what the drum pads'
    resampler reads). Position 0 is the buffer's frame origin; past the end it reads silence and
    it never loops. Not thread-safe: one reader. */
class AudioSampleBufferSource : public juce::PositionableAudioSource
{
public:
    AudioSampleBufferSource (const juce::AudioBuffer<float>* buffer, bool owned, int origin = 0);
    ~AudioSampleBufferSource() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override { position = newPosition; }
    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override;
    bool isLooping() const override { return false; }

private:
    const juce::AudioBuffer<float>* buffer;
    std::unique_ptr<const juce::AudioBuffer<float>> ownedBuffer;
    const int origin;
    juce::int64 position = 0;
};
