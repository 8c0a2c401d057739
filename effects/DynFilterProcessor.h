#pragma once

#include "effects/DynFilterCore.h"
#include "plugins/InternalPlugin.h"

#include <atomic>
#include <memory>

/** One filter band ("DynamicFilter", type 29, built by class only: the factory has no entry):
    an installed filter design driven by three parameters whose names, ranges and units follow
    the design (0 the frequency, 1 gain, stopband or ripple, 2 bandwidth in Hz, Q or slope;
    "none" where the design has no counterpart), with an analyser for its display. The
    equalizer owns four. Values reach the design in their own units (DynFilterCore) once the
    band has a sample rate, and changes glide; they never clear the filter's history.

    Threads: ProcessBlockInternal and PrepareInternal take this band's processing lock (inside
    the owner's, when the equalizer drives the band), and so do SetFilter, reset and the
    response, so the design is never read and changed at once. Parameter values are taken at
    the start of each block, whichever thread set them. */
class DynFilterProcessor : public InternalPlugin
{
public:
    static constexpr int numBandParameters = DynFilterCore::numValues;

    /** A smoothed cookbook band-pass at 44100 Hz, parameters "Freq", "none", "none". */
    DynFilterProcessor();
    ~DynFilterProcessor() override;

    int GetPluginType() const override                     { return 29; }
    void reset() override;

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void ParameterChanged (ParameterValueObject* parameter) override;

    /** A block in two steps, for an owner that runs several bands in one pass (the equalizer),
        both under this band's processing lock: StartBlock applies a pending reset and the
        parameters' values (a change starts its glide); then either ProcessStartedBlock filters
        the block as ProcessBlockInternal would, or the owner runs GetStartedBlockFilter() on
        the block itself. */
    void StartBlock() noexcept;
    void ProcessStartedBlock (juce::AudioBuffer<float>& buffer) noexcept;
    Dsp::Filter* GetStartedBlockFilter() noexcept          { return core.GetFilter(); }

    /** Takes the design (built by the caller, off the audio thread); the previous one is
        freed after the lock is released. */
    void SetFilter (std::unique_ptr<Dsp::Filter> filter);

    /** The chooser's (family, type) pair of the installed design, kept in memory only so that
        an editor shows the design without installing one: 1 / 4 (cookbook band-pass 2) after
        construction. Whoever installs a design records its pair. */
    struct DesignRecord
    {
        int family, type;
    };
    void SetDesignRecord (int family, int type) noexcept   { recordFamily = family; recordType = type; }
    DesignRecord GetDesignRecord() const noexcept          { return { recordFamily.load(), recordType.load() }; }

    /** The installed design: read it under GetProcessingLock. */
    const Dsp::Filter* GetFilter() const noexcept          { return core.GetFilter(); }
    juce::CriticalSection& GetProcessingLock() noexcept    { return processLock; }

    /** Names, ranges, skews and units of parameters 1 and 2 after the installed design; each
        name ends in the suffix (the equalizer numbers its bands so). */
    void UpdateParameterLabels();
    void SetParameterNameSuffix (const juce::String& suffix);

    /** |H| at x times half the sample rate (x = f / (fs / 2)); 1 without a design. */
    float GetMagnitudeResponse (double fractionOfNyquist);

    void SetAnalyserEnabled (bool on) noexcept             { core.SetAnalyserEnabled (on); }
    bool IsAnalyserEnabled() const noexcept                { return core.IsAnalyserEnabled(); }
    FFTProcessor& GetAnalyser() noexcept                   { return core.GetAnalyser(); }

private:
    /** Hands the parameters' values that changed to the core. */
    void FollowParameters() noexcept;

    DynFilterCore core;
    juce::String nameSuffix;
    std::atomic<bool> resetPending { false };
    std::atomic<int> recordFamily { 1 }, recordType { 4 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynFilterProcessor)
};
