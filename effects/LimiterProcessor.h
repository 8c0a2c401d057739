#pragma once

#include "effects/CompressorAP.h"

/** The built-in limiter ("Limiter", type 9): an embedded compressor with fixed limiting
    settings (ratio 0.99, attack 5 ms, lookahead 2 ms, a 10-sample window) that publishes three
    of the compressor's own parameter objects: 0 Gain, 1 Release (1..200 ms), 2 Threshold. The
    output is (int) (rate x 0.002) samples late, which it reports as its latency.

    Threads: as the compressor's; the limiter's processing lock covers the call into it. */
class LimiterProcessor : public InternalPlugin
{
public:
    LimiterProcessor();
    ~LimiterProcessor() override;

    int GetPluginType() const override                     { return 9; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    CompressorAP& GetCompressor() noexcept                 { return compressor; }

private:
    CompressorAP compressor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterProcessor)
};
