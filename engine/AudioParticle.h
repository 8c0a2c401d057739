#pragma once

#include "engine/StreamParticle.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>
#include <vector>

/** One channel of one block of audio. Its buffer is one channel long as the engine block size
    at the time its pool was (re)built, and is never reallocated on the audio thread. */
class AudioParticle : public StreamParticle
{
public:
    using Peak = std::pair<float, float>;   // (min, max)

    explicit AudioParticle (int length);

    int GetType() const override { return audioType; }

    /** Copies the other's first channel over at most both lengths (a clear source clears this
        one); samples beyond the other's length are cleared. */
    void CopyFrom (const StreamParticle& other) override;
    void Reset() override;

    /** Adds the other's samples with gain 1 over this particle's length (at most the other's);
        nothing is added into itself. The other is then released when asked (never this one). */
    void MixIn (AudioParticle* other, bool releaseOther);

    /** Copies min(count, length) samples into the channel. */
    void SetSamples (const float* samples, int count);

    /** Peak magnitude; 0 when clear. */
    double GetLevel() const;
    int GetNumSamples() const noexcept { return buffer.getNumSamples(); }

    /** Appends (min, max) pairs of windows of samplesPerPeak samples; a window cut by the end of
        the buffer is carried into the next particle's call. */
    void AppendPeaks (int samplesPerPeak, std::vector<Peak>& peaks, Peak& carried, int& carriedCount) const;

    juce::AudioBuffer<float>& GetBuffer() noexcept              { return buffer; }
    const juce::AudioBuffer<float>& GetBuffer() const noexcept  { return buffer; }

    /** Resizes the buffer to a new length, cleared. Message thread, from the pool's rebuild. */
    void Refit (int length);

private:
    juce::AudioBuffer<float> buffer;
};
