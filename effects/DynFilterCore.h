#pragma once

#include "dsp/Filter.h"
#include "effects/FFTProcessor.h"

#include <atomic>
#include <memory>

/** The DSP of one filter band (the band processor of the equalizer): one installed filter
    design, driven by three band values (a frequency in Hz, a gain-like value and a width-like
    value) whose meaning follows the design, and the band's spectrum analyser.

    The values are handed to the design as they read: Hz and dB pass through (limited to the
    design's range, the frequency also below 0.45 of the sample rate); Q, slope and bandwidth
    in octaves take 2^v. A change never clears the filter's state, so a smoothed design glides
    to it.

    Threads: SetValue may be called on any thread at any time (the values are atomics, taken by
    Process at the start of the next block). Prepare, Process, Reset, SetFilter and the
    responses belong to the owner's processing lock: the audio thread processes under it, and
    the message thread takes it briefly to read a response or install a design. Process does
    not allocate. */
class DynFilterCore
{
public:
    /** What a band value stands for in a design, and how a band parameter is then shown. */
    struct ParameterDescription
    {
        bool exists = false;
        juce::String name;
        float minimum = 0.0f, maximum = 1.0f;
        double skew = 1.0;
        juce::String units;
    };

    static constexpr int numValues = 3;
    static constexpr int transitionSamples = 1024;

    /** Installs a smoothed RBJ band-pass (two channels, direct form I) at 44100 Hz. */
    DynFilterCore();
    ~DynFilterCore();

    /** Takes the design; with a known sample rate it gets the rate and the current values.
        Returns the previous design, for the caller to free outside its lock. */
    std::unique_ptr<Dsp::Filter> SetFilter (std::unique_ptr<Dsp::Filter> newFilter);
    Dsp::Filter* GetFilter() const noexcept      { return filter.get(); }

    /** The label, range, skew and units of band parameter 1 (gain, stopband or ripple) or 2
        (bandwidth in Hz, Q or slope) for a design; "none" without a counterpart. Parameter 0
        is the design's frequency. */
    static ParameterDescription DescribeParameter (const Dsp::Filter& design, int index);

    void SetValue (int index, double value) noexcept;
    double GetValue (int index) const noexcept;

    /** The rate goes to the design and every current value is applied at once. */
    void Prepare (double sampleRate, int blockSize);
    double GetSampleRate() const noexcept        { return sampleRate; }

    /** Clears the filter's state. */
    void Reset() noexcept;

    /** Filters channels 0 and 1 in place, then feeds the analyser when it is enabled. Without a
        design the audio is left as it is and the analyser is not fed. */
    void Process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Values set since the last block reach the design (they glide from there); Process does
        this first. */
    void ApplyPendingValues() noexcept;

    void SetAnalyserEnabled (bool enabled) noexcept { analyserEnabled = enabled; }
    bool IsAnalyserEnabled() const noexcept      { return analyserEnabled; }
    FFTProcessor& GetAnalyser() noexcept         { return analyser; }

    /** |H| at x times half the sample rate (x = f / (fs / 2)), of the coefficients in use; 1
        without a design, 0 when not a number. */
    float GetMagnitudeResponse (double fractionOfNyquist) const noexcept;

    /** The design parameters the current values give at the current rate. */
    Dsp::Params TargetParams() const noexcept;

private:
    std::unique_ptr<Dsp::Filter> filter;
    std::atomic<double> values[numValues];
    std::atomic<bool> pending { false };
    double sampleRate = 0.0;
    bool analyserEnabled = true;
    FFTProcessor analyser { FFTProcessor::effectSize };

    JUCE_DECLARE_NON_COPYABLE (DynFilterCore)
};
