#pragma once

#include "effects/FFTProcessor.h"
#include "effects/InlineBiquad.h"
#include "effects/ReverbCore.h"
#include "plugins/InternalPlugin.h"

#include <atomic>

/** The built-in reverb ("Reverb", type 5): a stereo pre-delay of up to 500 ms, the reverb core
    (ReverbCore: JUCE's reverb) fully wet, then a high cut and a low cut (second-order
    Butterworth sections); the output also feeds an analyser. The glitch machine and the instruments embed it (the
    instruments without the analyser).

    Parameters: 0 "Size", 1 "Damping", 2 "Width" (0..1), 3 "High Cut", 4 "Low Cut" (Hz), 5
    "Pre-Delay" (ms).

    Threads: PrepareInternal and ProcessBlockInternal run under the owner's processing (this
    processor's lock, or the embedding processor's). ParameterChanged, on the thread that set
    the value, only flags the core settings or the cuts; the next block applies them, so the
    core and the filters are only ever touched by the processing. Blocks longer than the
    prepared size are processed in pieces; nothing allocates after PrepareInternal. */
class ReverbProcessor : public InternalPlugin
{
public:
    enum ParameterIndex
    {
        sizeIndex = 0,
        dampingIndex,
        widthIndex,
        highCutIndex,
        lowCutIndex,
        preDelayIndex,
        numParameters
    };

    static constexpr double longestPreDelaySeconds = 0.5;

    ReverbProcessor();
    ~ReverbProcessor() override;

    int GetPluginType() const override                     { return 5; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void ParameterChanged (ParameterValueObject* parameter) override;

    void DisableAnalyser() noexcept                        { analyserFeed = false; }
    bool IsAnalyserEnabled() const noexcept                { return analyserFeed.load(); }
    FFTProcessor& GetAnalyser() noexcept                   { return analyser; }

    /** The pre-delay in whole samples that the next block of n samples uses. */
    int GetPreDelaySamples (int n) const noexcept;

private:
    void ApplySettings() noexcept;
    void ProcessPiece (juce::AudioBuffer<float>& piece) noexcept;

    void ResetCuts() noexcept;

    ReverbCore core;
    InlineBiquad lowCutFilters[2], highCutFilters[2];
    juce::AudioBuffer<float> preDelay;
    int preDelayPos = 0;
    double rate = 44100.0;
    int preparedBlockSize = 512;

    std::atomic<bool> coreChanged { true }, cutsChanged { true };
    std::atomic<bool> analyserFeed { true };
    FFTProcessor analyser { FFTProcessor::effectSize };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbProcessor)
};
