#pragma once

// STAND-IN (see PassThroughEffect.h): the filter with "Freq", "Res" and its LFO's two
// parameters labelled "LFO F" and "LFO %"; it keeps its type, modulation and analyser switch.

#include "instruments/seams/LFOProcessor.h"

class FilteringAudioProcessor : public PassThroughEffect
{
public:
    FilteringAudioProcessor();

    void SetModulation (float x) noexcept { modulation = x; }
    float GetModulation() const noexcept { return modulation.load(); }

    /** 1 .. 9; other values keep the current type. */
    void SetFilterType (int t) noexcept;
    int GetFilterType() const noexcept { return filterType.load(); }

    void SetAnalyserEnabled (bool on) noexcept { analyserEnabled = on; }
    bool IsAnalyserEnabled() const noexcept { return analyserEnabled.load(); }

    void SaveExtraState (juce::ValueTree& tree) override;
    void PostLoadState (juce::ValueTree& tree) override;

    void setPlayHead (juce::AudioPlayHead* head) override;

    LFOProcessor& GetLFO() noexcept { return lfo; }

private:
    LFOProcessor lfo;
    std::atomic<float> modulation { 0.0f };
    std::atomic<int> filterType { 1 };
    std::atomic<bool> analyserEnabled { true };
};
