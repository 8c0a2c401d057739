#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

/** One region of a sample bank: its audio at the engine rate, the key and velocity ranges it
    answers to, its root key, gain, key crossfades and loop, and the merged opcodes it was built
    from (kept as text for the bank writer). Built by the bank loader, then only read: the voices
    play it on the audio thread under the synthesiser's lock, the bank writer copies it on the
    saving thread. The loader guarantees 0 <= loopStart < loopEnd <= frames when loop is set. */
class FMSamplerSound : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FMSamplerSound>;

    FMSamplerSound (juce::AudioBuffer<float>&& regionAudio, const juce::ValueTree& properties);

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;

    /** velocityLow <= velocity <= velocityHigh, velocity 0..1. */
    bool AppliesToVelocity (float velocity) const noexcept;

    /** The region gain times the crossfade factors that apply to the key: a fade in rises from
        -80 dB at its low key to 0 dB at its high key (silent at the low key), a fade out falls
        the other way; keys outside both ranges keep the region gain. */
    float GetKeyCrossfadeGain (int note) const noexcept;

    /** Copies each of the region's opcodes onto the tree. */
    void CopyRegionProperties (juce::ValueTree& tree) const;

    const juce::AudioBuffer<float>& GetAudio() const noexcept  { return audio; }
    int GetNumFrames() const noexcept                          { return audio.getNumSamples(); }
    const juce::ValueTree& GetRegionProperties() const noexcept { return regionProperties; }

    void SetKeyRange (int lowKey, int highKey);

    juce::int32 transpose = 0;
    float velocityLow = 0.0f;
    float velocityHigh = 127.0f;
    float gain = 1.0f;
    juce::int32 crossfadeInLowKey = -1, crossfadeInHighKey = -1;
    juce::int32 crossfadeOutLowKey = -1, crossfadeOutHighKey = -1;
    juce::int32 loopStart = 0, loopEnd = 0;
    bool loop = false;
    juce::BigInteger keys;
    juce::int32 rootKey = 60;

private:
    juce::AudioBuffer<float> audio;
    juce::ValueTree regionProperties;
};
