#pragma once

#include "engine/PeakData.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** A reference-counted float sample buffer shared between players, loaders and the recording
    pool: the samples of one file (or recording) with the file's name, its peak data, and the size
    the recording pool trims a finished recording to. Its samples are written before it is shared
    and only read afterwards. */
class RefAudioSampleBuffer : public juce::AudioBuffer<float>, public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RefAudioSampleBuffer>;

    RefAudioSampleBuffer() = default;
    RefAudioSampleBuffer (int numChannels, int numFrames);

    int GetTrimChannels() const noexcept          { return trimChannels; }
    int GetTrimFrames() const noexcept            { return trimFrames; }
    void SetTrimSize (int channels, int frames) noexcept;

    const juce::String& GetFileName() const noexcept { return fileName; }
    void SetFileName (const juce::String& name)   { fileName = name; }

    PeakData* GetPeakData() const noexcept        { return peakData.get(); }
    void SetPeakData (PeakData* peaks)            { peakData = peaks; }

    /** Held for reading by whoever reads the samples off the audio thread for a while (a
        render); the recording pool takes it for writing to shrink a finished take in place, and
        leaves a take that is being read for its next pass. */
    juce::ReadWriteLock& GetSampleLock() const noexcept { return sampleLock; }

private:
    mutable juce::ReadWriteLock sampleLock;
    int trimChannels = 1;
    int trimFrames = 0;
    juce::String fileName;
    PeakData::Ptr peakData;

    JUCE_DECLARE_NON_COPYABLE (RefAudioSampleBuffer)
};
