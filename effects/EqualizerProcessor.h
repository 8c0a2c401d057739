#pragma once

#include "effects/DynFilterProcessor.h"
#include "effects/FFTProcessor.h"
#include "plugins/InternalPlugin.h"

#include <array>
#include <memory>

/** The four-band equalizer ("Equalizer", type 4): a low shelf, two band shelves and a high
    shelf (Butterworth, order 2, gliding over 1024 samples) in series, then an analyser. Its
    ten parameters are the bands' own objects, numbered: "Freq 1", "Gain 1", "Freq 2",
    "Gain 2", "BW 2", "Freq 3", "Gain 3", "BW 3", "Freq 4", "Gain 4". Each band's complete
    state is kept in a child "filter0" .. "filter3" of the equalizer's state.

    Threads: PrepareInternal and ProcessBlockInternal run under the equalizer's lock and take
    the bands' locks inside it (never the other way round; a block holds all four, taken in
    the bands' order), so a band moved from another thread, or a response read by a display,
    never meets the band's filter mid-block. While no band glides the block runs all four in
    one pass (Dsp::ProcessInSeries). */
class EqualizerProcessor : public InternalPlugin
{
public:
    static constexpr int numBands = 4;

    EqualizerProcessor();
    ~EqualizerProcessor() override;

    int GetPluginType() const override                     { return 4; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void SaveExtraState (juce::ValueTree& state) override  { SaveBandStates (state); }
    void PostLoadState (juce::ValueTree& state) override   { LoadBandStates (state); }

    void SaveBandStates (juce::ValueTree& state);
    void LoadBandStates (juce::ValueTree& state);

    /** The product of the bands' magnitudes at x times half the sample rate (x = f / (fs / 2));
        0 when that is not a number. */
    double GetMagnitudeResponse (double fractionOfNyquist);

    void UpdateBandLabels();

    DynFilterProcessor& GetBand (int index) noexcept       { return *bands[(size_t) juce::jlimit (0, numBands - 1, index)]; }
    FFTProcessor& GetAnalyser() noexcept                   { return analyser; }

private:
    FFTProcessor analyser { FFTProcessor::effectSize };
    std::array<std::unique_ptr<DynFilterProcessor>, numBands> bands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqualizerProcessor)
};
