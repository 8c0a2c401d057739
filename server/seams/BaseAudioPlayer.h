#pragma once

// Stand-in for the audio engine's player base, replaced when the players land: the audition
// player the server renders into the device outputs. It counts the blocks it rendered.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class BaseAudioPlayer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<BaseAudioPlayer>;

    void getNextAudioBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
    {
        (void) buffer; (void) startSample; (void) numSamples;
        blocksRendered.fetch_add (1, std::memory_order_relaxed);
    }

    std::atomic<int> blocksRendered { 0 };
};
