#pragma once

#include "engine/ResamplerPro.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Plays an audio file (or audio in memory, through any positionable source) at the engine's
    rate, optionally slower or faster (speed and pitch change together), converting
    synchronously on the caller's thread. The speed factor f stretches time: the output lasts f
    times the source's duration, at 1/f of its pitch.
    Prepare, SetPosition and GetNextAudioBlock run on one thread at a time (the owner's). */
class ResamplingReader
{
public:
    static constexpr int blockSize = 1024;

    ResamplingReader (juce::PositionableAudioSource* source, bool ownsSource);
    ~ResamplingReader();

    /** ratio = source rate / output rate / speed factor; seeks the source to round(ratio x
        output position) and fills the queues. An output rate below 22050 or a factor below
        0.125 leaves the reader unprepared: it then plays silence. */
    void Prepare (double sourceRate, int numChannels, double outputRate, double speedFactor, juce::int64 outputPosition);

    /** Seeks the source to round(position x ratio) and empties the queues, unless the source is
        already there. */
    void SetPosition (juce::int64 outputPosition);

    /** Fills the region; channels beyond the file's are copies of channel 0. Whatever cannot be
        filled (unprepared reader) is cleared. */
    void GetNextAudioBlock (const juce::AudioSourceChannelInfo& info);

    bool IsPrepared() const noexcept      { return ratio > 0.0; }
    double GetRatio() const noexcept      { return ratio; }
    juce::int64 GetSourcePosition() const;
    ResamplerPro& GetResampler() noexcept { return resampler; }

private:
    void Fill();

    juce::PositionableAudioSource* source;
    bool ownsSource;
    double ratio = 0.0;
    double speedFactor = 1.0;
    ResamplerPro resampler;
    int numChannels = 0;
    std::vector<float*> channelPointers;
    std::vector<const float*> readPointers;
    juce::AudioBuffer<float> readBuffer;

    JUCE_DECLARE_NON_COPYABLE (ResamplingReader)
};
