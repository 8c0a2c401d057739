#pragma once

#include "effects/LFOProcessor.h"
#include "effects/ModulatedTap.h"
#include "plugins/InternalPlugin.h"

/** What the chorus and the flanger share: a stereo effect that writes each block into a delay
    memory and mixes it at 0.7 with a tap read out of it, swept by an embedded LFO whose state
    is kept inside the effect's own.

    Threads: blocks run under the owner's processing and never allocate. ParameterChanged only
    tells the editors; the values are read at every block. */
class ModulatedDelayProcessor : public InternalPlugin
{
public:
    static constexpr float mixLevel = 0.7f;        // of the input and of the echo

    ~ModulatedDelayProcessor() override;

    void setPlayHead (juce::AudioPlayHead* playHead) override;

    void ParameterChanged (ParameterValueObject* parameter) override;
    void SaveExtraState (juce::ValueTree& state) override;
    void PostLoadState (juce::ValueTree& state) override;

    LFOProcessor& GetLFO() noexcept                        { return lfo; }

protected:
    ModulatedDelayProcessor();

    /** Sizes the scratch to the block and the memory to ringLength, empties both and prepares
        the LFO. False (nothing changed) for a rate that is not a positive number. */
    bool PrepareDelay (double sampleRate, int blockSize, int ringLength);

    /** Runs the LFO over the piece, writes the piece into the memory and reads the tap at
        delay, swept by span samples. The echo returned is scratch, valid until FinishPiece. */
    juce::AudioBuffer<float> ReadTap (juce::AudioBuffer<float>& piece, double delay, double span) noexcept;

    /** Mixes the echo into the piece and moves the memory on past it. */
    void FinishPiece (juce::AudioBuffer<float>& piece, const juce::AudioBuffer<float>& echo) noexcept;

    int GetRingLength() const noexcept                     { return ring.getNumSamples(); }

    double rate = 44100.0;
    int preparedBlockSize = 512;
    LFOProcessor lfo;

private:
    int writePos = 0;
    juce::AudioBuffer<float> scratch { 2, 512 }, modulation { 2, 512 };
    juce::AudioBuffer<float> ring { 2, 2048 };
    ModulatedTap tap;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatedDelayProcessor)
};
