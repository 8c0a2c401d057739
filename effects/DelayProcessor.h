#pragma once

#include "effects/FFTProcessor.h"
#include "effects/InlineBiquad.h"
#include "effects/TransportReader.h"
#include "plugins/InternalPlugin.h"

#include <array>
#include <atomic>

/** The built-in stereo delay ("Delay", type 2): two lines, each delaying the whole stereo
    input by its own time (whole samples, at least one block), feeding its echo back into
    itself, cutting what it outputs with a low and a high cut and adding that, as a mono sum
    placed by its pan and gain, to the block, whose input stays at unity. Times are in
    measures, following the song's tempo and meter, or in seconds ("Quantize"). With
    "linking" on, a change to one line's Gain, Feedback, Rate or cuts is copied to the other.
    Each line feeds an analyser with its filtered echo; the instruments embed the delay with
    the analysers off.

    Parameters, per line l = 1, 2 (six each, line 1 first): "Gain " l (dB), "Feedback" l (%),
    "Rate" l (meas or sec), "Pan" l (%), "Low Cut" l and "High Cut" l (Hz).

    Threads: blocks run under the owner's processing. ParameterChanged runs on the setting
    thread: it only flags the cuts, and computes the delay lengths into atomics; the next
    block takes both. The rings hold 11 s; every delay used to index them is kept a block
    short of that. Nothing allocates after PrepareInternal; blocks longer than prepared run in
    pieces. SetTempoSync, SetLinking and the state hooks: the message thread. */
class DelayProcessor : public InternalPlugin
{
public:
    static constexpr int numLines = 2;
    static constexpr int parametersPerLine = 6;
    static constexpr double ringSeconds = 11.0;

    enum LineParameter
    {
        gainOffset = 0,
        feedbackOffset,
        rateOffset,
        panOffset,
        lowCutOffset,
        highCutOffset
    };

    DelayProcessor();
    ~DelayProcessor() override;

    int GetPluginType() const override                     { return 2; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void ParameterChanged (ParameterValueObject* parameter) override;
    void PreLoadState (juce::ValueTree& state) override;
    void PostLoadState (juce::ValueTree& state) override;
    void SaveExtraState (juce::ValueTree& state) override;

    /** On: both Rates in measures (note lengths, 1/64 to 1); off: in seconds (0.1 to 10). The
        values are converted at the song's tempo. */
    void SetTempoSync (bool on);
    bool GetTempoSync() const noexcept                     { return tempoSync.load(); }

    /** Switching on copies line 1 to line 2 and pans the lines hard left and right. */
    void SetLinking (bool on);
    bool IsLinking() const noexcept                        { return linking.load(); }

    void DisableAnalyser() noexcept                        { analyserFeed = false; }
    bool IsAnalyserEnabled() const noexcept                { return analyserFeed.load(); }
    FFTProcessor& GetAnalyser (int line) noexcept          { return lines[(size_t) juce::jlimit (0, numLines - 1, line)].analyser; }

    /** Both lines' lengths from their Rates and the play head's tempo and meter. */
    void UpdateDelayTimes();

    /** A line's delay in samples as last computed (0 before any tempo was known). */
    double GetDelaySamples (int line) const noexcept       { return lines[(size_t) juce::jlimit (0, numLines - 1, line)].delaySamples.load(); }

    ParameterValueObject* GetLineParameter (int line, LineParameter which) const noexcept
    {
        return GetManagedParameter (juce::jlimit (0, numLines - 1, line) * parametersPerLine + (int) which);
    }

private:
    enum class RateUnits
    {
        measures,
        hertz,
        seconds,
        milliseconds
    };

    struct Line
    {
        InlineBiquad highPass[2], lowPass[2];         // the echo's cuts, per channel
        std::atomic<double> delaySamples { 0.0 };
        juce::AudioBuffer<float> ring { 2, 10240 };
        int writePos = 0;
        float lastGain = 0.0f;
        std::atomic<bool> cutsChanged { true };
        std::atomic<RateUnits> rateUnits { RateUnits::measures };   // the Rate's units, for the audio thread
        FFTProcessor analyser { FFTProcessor::effectSize };
    };

    /** The tempo and meter the play head gives; false without a play head. The program's
        own play head is taken as it reads (a tempo or meter of 0 gives no measures); another
        one's missing fields keep the last valid values, which the audio thread reads and
        other threads take from the last block. */
    bool ReadTempo (double& bpm, int& numerator, bool fromBlock);
    void UpdateDelayTimes (bool haveTempo, double bpm, int numerator) noexcept;
    double DelayMilliseconds (int line, bool haveTempo, double bpm, int numerator) const;
    void ApplyCuts (Line& line, int index) noexcept;
    void ProcessPiece (juce::AudioBuffer<float>& piece) noexcept;
    int LineOf (const ParameterValueObject* parameter, int& offset) const noexcept;
    /** Caches the Rates' units (text under the parameters' locks): not the audio thread. */
    void RefreshUnits();

    juce::AudioBuffer<float> scratch { 2, 512 };
    std::atomic<bool> analyserFeed { true };
    std::atomic<bool> linking { false };
    std::atomic<bool> tempoSync { true };
    TransportReader transport;                 // the audio thread's
    std::atomic<double> blockBpm { 120.0 };    // what the last block read from another play head
    std::atomic<int> blockNumerator { 4 };
    double lastTempo = 0.0;
    bool tempoSeen = false;                // lastTempo holds the tempo of an earlier block
    double rate = 0.0;
    int preparedBlockSize = 512;
    std::array<Line, numLines> lines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayProcessor)
};
