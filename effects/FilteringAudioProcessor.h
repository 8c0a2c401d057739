#pragma once

#include "dsp/Filter.h"
#include "effects/FFTProcessor.h"
#include "effects/LFOProcessor.h"
#include "effects/SilenceDetector.h"
#include "plugins/InternalPlugin.h"

#include <atomic>
#include <memory>

/** The built-in stereo filter ("Filter", type 3; the AutoFilter subclass is type 21): one of
    nine cookbook biquad shapes whose cutoff follows "Freq", swept once per block by an
    embedded LFO and offset by an external modulation, with every change gliding over 128
    samples. The auto-wah, the glitch machine and the instruments embed it. Blocks are skipped
    while the input has been silent for a second; processed blocks also feed an analyser.

    Parameters: 0 "Freq" (20..20000 Hz), 1 "Res" (Q, bandwidth or shelf gain through the
    design's control mapping), 2 and 3 the LFO's Speed and Depth (labels "LFO F", "LFO %").
    Every path sets the same cutoff, 20 + 19980 n Hz for the swept position n, kept below
    0.45 of the sample rate so that the section stays stable at low rates.

    Filter types: 1 Low Pass, 2 High Pass, 3 Band Pass 1, 4 Band Pass 2, 5 Band Stop, 6 Low
    Shelf, 7 High Shelf, 8 Band Shelf, 9 All Pass.

    Threads:
    - ProcessBlockInternal: the audio thread. It takes this processor's lock too, so that an
      owner that calls it inside its own lock is still serialised with ParameterChanged and
      SetFilterType.
    - SetFilterType: any thread that may allocate (the message thread, state loading). The new
      design is built outside the lock, swapped in under it, and the old one deleted after.
    - ParameterChanged: the thread that set the value, under the processing lock.
    - SetModulation, SetAnalyserEnabled: any thread (atomics). GetDesign: under the lock. */
class FilteringAudioProcessor : public InternalPlugin,
                                private ParameterValueObject::AsynchronousListener
{
public:
    static constexpr int transitionSamples = 128;

    FilteringAudioProcessor();
    ~FilteringAudioProcessor() override;

    int GetPluginType() const override                     { return 3; }
    void reset() override;
    void setPlayHead (juce::AudioPlayHead* playHead) override;

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void ParameterChanged (ParameterValueObject* parameter) override;
    void SaveExtraState (juce::ValueTree& state) override;
    void PostLoadState (juce::ValueTree& state) override;

    void SetFilterType (int type);
    int GetFilterType() const noexcept                     { return filterType.load(); }

    /** External cutoff modulation, added as m x 0.5 to the normalised frequency. */
    void SetModulation (float m) noexcept                  { modulation = m; }
    void SetAnalyserEnabled (bool on) noexcept             { analyserEnabled = on; }

    const Dsp::Filter* GetDesign() const noexcept          { return design.get(); }
    juce::CriticalSection& GetProcessingLock() noexcept    { return processLock; }

    LFOProcessor& GetLFO() noexcept                        { return lfo; }
    FFTProcessor& GetAnalyser() noexcept                   { return analyser; }

    /** The cutoff the design is given now, in Hz. */
    double GetCutoff() const noexcept;

    /** A design of a type (1..9) with the given channels, not yet set; null for other types. */
    static std::unique_ptr<Dsp::Filter> CreateDesign (int type, int channels);

private:
    void AsynchronousValueChanged (ParameterValueObject* parameter) override;
    double DesignRate() const noexcept;
    void ApplyCutoff() noexcept;
    void ApplyResonance (bool always) noexcept;

    std::atomic<int> filterType { 0 };
    double sampleRate = 0.0;
    std::unique_ptr<Dsp::Filter> design;           // replaced under processLock
    SilenceDetector silence;
    std::atomic<bool> analyserEnabled { true };
    std::atomic<float> modulation { 0.0f };
    double lfoValue = 0.0;                         // the LFO's value at the last block
    LFOProcessor lfo;
    FFTProcessor analyser { FFTProcessor::effectSize };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilteringAudioProcessor)
};
