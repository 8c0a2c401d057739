#pragma once

#include "effects/BitCrusherProcessor.h"
#include "effects/ChanceSequence.h"
#include "effects/FilteringAudioProcessor.h"
#include "effects/GrowableAudioBuffer.h"
#include "effects/ReverbProcessor.h"
#include "effects/TransportReader.h"
#include "instruments/ADSR_Generator.h"
#include "plugins/InternalPlugin.h"

#include <array>
#include <atomic>

/** The built-in glitch machine ("Duveri6", type 19): it records the last bar of its input
    and, driven by six step sequences of sixteen steps a bar, replays slices of it. At each
    sixteenth note each sequence acts with its step's chance: repeat starts a slice ("Length"
    of a bar, "Repeats" times, each "Decay" dB quieter), reverse and pitch set its direction
    and speed (gliding by "Ramp"), gate opens or closes an envelope on the dry and wet
    signals, reverb and crush switch the embedded reverb and bit crusher in. The wet signal
    runs through an embedded filter with its own LFO; pan places it.

    Parameters: 0 "Dry", 1 "Wet" (dB), 2 "Length" (meas), 3 "Repeats", 4 "Decay" (dB), 5 "Pan",
    6 "Pitch Up", 7 "Pitch Down" (semitones), 8 "Ramp" (%), 9-12 the filter's four, 13
    "Reverb Mix", 14-19 the reverb's six, 20 "Crusher Mix", 21-23 the crusher's three, 24
    "Gate Attack", 25 "Gate Release" (the embedded objects under these names).

    The bar follows tempo and meter; a longer bar's memory is made on a background thread and
    taken over (cleared) once ready, the current one serving until then. Without a tempo or
    meter the last valid ones hold (120 bpm in 4/4 before any).

    Threads: blocks run under the owner's processing and never allocate; blocks longer than
    prepared run in pieces. The editor writes the sequences' steps and the gate switches from
    the message thread (atomics, read at the next block). The sequences' generators belong to
    the blocks (seed them before blocks run). */
class GlitchProcessor : public InternalPlugin
{
public:
    enum Sequence
    {
        repeatSequence = 0,
        reverbSequence,
        crushSequence,
        pitchSequence,
        reverseSequence,
        gateSequence,
        numSequences
    };

    enum ParameterIndex
    {
        dryIndex = 0,
        wetIndex,
        lengthIndex,
        repeatsIndex,
        decayIndex,
        panIndex,
        pitchUpIndex,
        pitchDownIndex,
        rampIndex,
        filterFirstIndex,
        reverbMixIndex = 13,
        reverbFirstIndex,
        crusherMixIndex = 20,
        crusherFirstIndex,
        gateAttackIndex = 24,
        gateReleaseIndex,
        numParameters
    };

    static constexpr int stepsPerBar = 16;
    static constexpr int tailLength = 256;

    GlitchProcessor();
    ~GlitchProcessor() override;

    int GetPluginType() const override                     { return 19; }
    void setPlayHead (juce::AudioPlayHead* playHead) override;

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void SaveExtraState (juce::ValueTree& state) override;
    void PostLoadState (juce::ValueTree& state) override;

    ChanceSequence& GetSequence (Sequence which) noexcept  { return sequences[(size_t) which]; }
    void SetGateDry (bool on) noexcept                     { gateDry = on; }
    void SetGateWet (bool on) noexcept                     { gateWet = on; }
    bool GetGateDry() const noexcept                       { return gateDry.load(); }
    bool GetGateWet() const noexcept                       { return gateWet.load(); }

    /** The current slice's bounds as fractions of the bar, for the stutter display. */
    double GetRepeatStartFraction() const noexcept         { return repeatStartFraction.load(); }
    double GetRepeatEndFraction() const noexcept           { return repeatEndFraction.load(); }

    FilteringAudioProcessor& GetFilter() noexcept          { return filter; }
    BitCrusherProcessor& GetCrusher() noexcept             { return crusher; }
    ReverbProcessor& GetReverb() noexcept                  { return reverb; }

    /** A fixed summary of the recorded bar's left channel for displays: the bar split into
        summaryBins equal bins, each bin's RMS, kept up to date as the bar is recorded and
        cleared when the bar changes length. Any thread. */
    static constexpr int summaryBins = 1024;
    float GetBarSummary (int bin) const noexcept
    {
        return bin >= 0 && bin < summaryBins ? summary[(size_t) bin].load (std::memory_order_relaxed) : 0.0f;
    }

    /** The bar's length in use, in samples. */
    int GetBarLength() const noexcept                      { return bar.GetLength(); }

    /** Seeds every sequence's generator (tests). */
    void SetSeed (juce::int64 seed) noexcept;

private:
    void ProcessPiece (juce::AudioBuffer<float>& piece, const TransportReader::State& position, double ppq) noexcept;
    void StartStep (int step, double samplesPerBar, int barLength) noexcept;
    void PlaySlice (int n, double samplesPerBar, int barLength) noexcept;
    void FadeOutFrom (int position, int barLength) noexcept;
    void Mix (juce::AudioBuffer<float>& piece, InternalPlugin& insert, int insertMixIndex) noexcept;
    int SliceLength (double samplesPerBar, int barLength) const noexcept;
    void ClearSummary() noexcept;
    void UpdateSummary (const juce::AudioBuffer<float>& barView, int start, int n) noexcept;

    float lastPosition = 0.0f;
    int repeatStart = 0, repeatEnd = 0, repeatCount = 0;
    FilteringAudioProcessor filter;
    BitCrusherProcessor crusher;
    ReverbProcessor reverb;
    float tail[2][tailLength] {};
    int tailCount = 0;
    ADSR_Generator gate;
    double rate = 1.0, rateStart = 1.0, targetRate = 1.0;
    float dryGain = 1.0f, wetGain = 1.0f;
    int remaining = 0;
    bool gateOpen = true;
    std::atomic<bool> gateDry { false }, gateWet { false };
    std::array<ChanceSequence, numSequences> sequences;
    juce::AudioBuffer<float> wetBuffer { 2, 512 }, sendBuffer { 2, 512 };
    GrowableAudioBuffer bar { GrowableAudioBuffer::Keep::nothing };
    int readPosition = 0, readIndex = 0;
    std::atomic<double> repeatStartFraction { 0.0 }, repeatEndFraction { 0.0 };
    // The displays read these, never the bar itself, which is swapped when its length changes.
    std::array<std::atomic<float>, summaryBins> summary;
    int summaryLength = 0;                 // the bar length the summary describes
    TransportReader transport;
    juce::MidiBuffer noMidi;               // the embedded processors get no events
    double sampleRate = 0.0;
    int preparedBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlitchProcessor)
};
