#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** STAND-IN, replaced when the audio engine's resampling reader lands (same name, constructor
    and operations; delete this file and include the engine's header then). It converts an
    audio file source to another rate with JUCE's resampling source instead of the engine's
    resampler.

    ratio = source rate / output rate / speed factor. An output rate below 22050 or a factor
    below 0.125 leaves it unprepared: it then gives silence. One thread at a time. */
class ResamplingReader
{
public:
    ResamplingReader (juce::AudioFormatReaderSource* source, bool ownsSource);
    ~ResamplingReader();

    void Prepare (double sourceRate, int numChannels, double outputRate, double speedFactor, juce::int64 outputPosition);

    /** Fills the region; channels beyond the source's are copies of channel 0. */
    void GetNextAudioBlock (const juce::AudioSourceChannelInfo& info);

    bool IsPrepared() const noexcept    { return ratio > 0.0; }

private:
    juce::AudioFormatReaderSource* source;
    bool ownsSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    double ratio = 0.0;
    int numChannels = 0;

    JUCE_DECLARE_NON_COPYABLE (ResamplingReader)
};
