#pragma once

#include "effects/ChanceSequence.h"
#include "effects/TransportReader.h"
#include "instruments/ADSR_Generator.h"
#include "plugins/InternalPlugin.h"

#include <atomic>

/** The built-in step gate ("Gater", type 22): four beats are divided into 8, 16 or 32 steps;
    at each step boundary a pattern's chance decides whether the gate opens (attack) or closes
    (release), and the envelope level l gives the gain 10^((1 - l) x -80 / 20), ramped across
    each block. With Stereo on, the right channel follows its own pattern and envelope. The
    transport's position drives the steps while it plays; stopped, the gate keeps stepping
    at the tempo from where it was (without a tempo, the last valid one: 120 bpm before any).
    The pulse synthesiser embeds it.

    Parameters: 0 "Attack" (ms, copied to both envelopes at the next block), 1 "Release" (ms, the first
    envelope's own, shared by the second), 2 "Stereo". "Mix" is kept at its maximum.

    Threads: blocks run under the owner's processing; the editor writes pattern steps and the
    step count from the message thread (atomics, read at the next block). The patterns'
    generators belong to the blocks. */
class GaterProcessor : public InternalPlugin
{
public:
    enum ParameterIndex
    {
        attackIndex = 0,
        releaseIndex,
        stereoIndex,
        numParameters
    };

    GaterProcessor();
    ~GaterProcessor() override;

    int GetPluginType() const override                     { return 22; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void SaveExtraState (juce::ValueTree& state) override;
    void PostLoadState (juce::ValueTree& state) override;

    /** 8, 16 or 32; any other count is ignored. */
    void SetNumOfSteps (int steps) noexcept;
    int GetNumOfSteps() const noexcept                     { return numOfSteps.load(); }
    bool IsStereo() const noexcept;

    ChanceSequence& GetLeftPattern() noexcept              { return patterns[0]; }
    ChanceSequence& GetRightPattern() noexcept             { return patterns[1]; }
    ADSR_Generator& GetEnvelope (int channel) noexcept     { return envelopes[channel > 0 ? 1 : 0]; }

    /** One opening per beat at every step count: slots 0, 8, 16 and 24 of 32. */
    static void SetDefaultPattern (ChanceSequence& pattern) noexcept;

private:
    /** Attack reaches the envelopes at the start of a block, on the thread that runs them,
        whichever lock the owner holds. */
    void FollowAttack() noexcept;

    ChanceSequence patterns[2];
    ADSR_Generator envelopes[2];
    float lastGain[2] {};
    float position = 0.0f;                 // beats, as the last block saw them
    bool decided = false;                  // whether a step has been decided since preparing
    TransportReader transport;
    double rate = 44100.0;
    double attackMs = -1.0;                // the Attack the envelopes have
    std::atomic<int> numOfSteps { 16 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GaterProcessor)
};
