#pragma once

#include "effects/InlineBiquad.h"
#include "plugins/InternalPlugin.h"

#include <array>
#include <atomic>
#include <vector>

/** The built-in dynamics compressor ("Compressor", type 1), also embedded with fixed settings in
    the limiter. The detector is a windowed RMS of the stereo-summed, band-limited signal with
    one-pole attack and release smoothing; a hard-knee gain computer turns the level above the
    threshold into a gain. With a lookahead of D samples the audio is delayed by D before the
    gain is applied, so the detector sees D samples ahead, and D is reported as the latency.
    A make-up gain ramps in after it (the very first block fades in from silence).

    Parameters (index: name): 0 Threshold (dB), 1 Drive (detector only), 2 Ratio (amount r,
    slope 1 - r above the threshold), 3 Attack, 4 Release (ms), 5 Lookahead (ms), 6 Window
    (samples, 1..100), 7 Low Cut and 8 Hi Cut (the detector's filters), 9 Gain (make-up),
    10 Knee (the drawn curve only).

    Threads:
    - PrepareInternal: message or audio thread, serialised with the blocks; it sizes everything.
    - ProcessBlockInternal: the audio thread. It takes this processor's lock too, so that the
      limiter, which calls it inside its own lock, is still serialised with ParameterChanged.
    - ParameterChanged: the thread that set the value, under the processing lock; it only
      copies values and swaps filter coefficients.
    - The transfer curve is rebuilt and read on the message thread (asynchronous parameter
      notifications); the latency is reported there as well.
    - The meter fields are atomics written by the blocks and read by editors on any thread. */
class CompressorAP : public InternalPlugin,
                     private ParameterValueObject::AsynchronousListener
{
public:
    enum ParameterIndex
    {
        thresholdIndex = 0,
        driveIndex,
        ratioIndex,
        attackIndex,
        releaseIndex,
        lookaheadIndex,
        windowIndex,
        lowCutIndex,
        hiCutIndex,
        gainIndex,
        kneeIndex
    };

    static constexpr int maximumWindow = 100;

    CompressorAP();
    ~CompressorAP() override;

    int GetPluginType() const override                     { return 1; }

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void ParameterChanged (ParameterValueObject* parameter) override;

    /** The lookahead in samples at the prepared rate, as the blocks use it. */
    int GetLookaheadSamples() const noexcept;

    /** Which processor reports the lookahead as its latency: this one, or the limiter that
        embeds it. Before the first PrepareInternal. */
    void ReportLatencyTo (juce::AudioProcessor& processor) noexcept  { latencyReceiver = &processor; }

    /** The transfer curve in a 1000 x 1000 box, y downwards. Message thread. */
    const juce::Path& GetTransferCurve() const noexcept     { return transferCurve; }

    // Meter fields, any thread.
    double GetGainReduction() const noexcept               { return gainReduction.load(); }
    double GetInputLevel (int channel) const noexcept      { return inputLevels[channel == 0 ? 0 : 1].load(); }
    double GetOutputLevel (int channel) const noexcept     { return outputLevels[channel == 0 ? 0 : 1].load(); }
    double GetEnvelope() const noexcept                    { return publishedEnvelope.load(); }

private:
    void AsynchronousValueChanged (ParameterValueObject* parameter) override;
    void CacheValues() noexcept;
    void UpdateFilter (int index) noexcept;
    void RebuildCurve();
    void ReportLatency() noexcept;
    void ProcessPiece (juce::AudioBuffer<float>& block) noexcept;
    double ParameterValue (int index) const noexcept       { return GetManagedParameter (index)->GetValueAsDouble(); }

    juce::AudioBuffer<float> delayBuffer;           // a ring of half a second per channel
    int writePosition = 0;
    InlineBiquad highPass, lowPass;                 // on the mono detector signal, run inline

    // The RMS window: the newest squared detector samples and their running sum.
    std::array<double, maximumWindow> history {};
    int historyNewest = 0, historyCount = 0;
    double runningSum = 0.0;

    std::atomic<double> threshold { -3.0 }, ratio { 0.5 }, attack { 0.1 }, release { 10.0 }, lookahead { 0.0 }, window { 10.0 };
    double previousOutputGain = 0.0;
    double envelope = 0.0;
    std::vector<float> gains;                       // one block's gains; sized by PrepareInternal
    std::atomic<int> lookaheadLimit { 0 };       // the ring less one block, once prepared

    juce::Path transferCurve;
    juce::AudioProcessor* latencyReceiver = this;

    std::atomic<double> gainReduction { 1.0 }, publishedEnvelope { 0.0 };
    std::atomic<double> inputLevels[2] {}, outputLevels[2] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorAP)
};
