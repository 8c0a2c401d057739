#pragma once

#include "plugins/InternalPlugin.h"

/** The built-in bit crusher ("BitCrusher", type 8): per sample and channel it truncates the
    amplitude towards zero to a grid of 2^Bits steps, holds every Rate-th sample over the next
    Rate - 1 samples (groups counted from each block's start) and scales each sample by its own
    random factor between 1 - Noise/1000 and 1 - Noise/100000. A block whose level is not a
    number comes out silent.

    Threads: blocks run under the processing lock and read the parameters at their start; the
    random generator is only used there. SetRandomSeed: before blocks run (tests). */
class BitCrusherProcessor : public InternalPlugin
{
public:
    BitCrusherProcessor();
    ~BitCrusherProcessor() override;

    int GetPluginType() const override                     { return 8; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** The noise generator is seeded from the clock; tests fix it. */
    void SetRandomSeed (juce::int64 seed) noexcept         { random.setSeed (seed); }

private:
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitCrusherProcessor)
};
