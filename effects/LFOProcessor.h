#pragma once

#include "effects/TransportReader.h"
#include "effects/WaveGenerator.h"
#include "plugins/InternalPlugin.h"

#include <atomic>

/** A low-frequency wave as a processor (type 30): the chorus, flanger, filter and synthesisers
    embed one, forward their play head to it, run it once per block and read its two output
    channels as their modulation. Processed as a plug-in it replaces the audio with the wave.
    Parameter 0 "Speed" is a rate in Hz or, in tempo-sync mode, measures per cycle ("meas");
    parameter 1 "Depth" (%) scales the wave, which is the generator's at -3 dB (pan 0.5).

    Threads:
    - PrepareInternal: the message or the audio thread, before the blocks it sizes.
    - Run, ProcessBlockInternal, SyncToTransport, AdvanceWithoutRendering: the owner's audio
      thread, inside the owner's processing lock (or this one's as a plug-in). No allocation for
      blocks up to the prepared size.
    - ParameterChanged (Speed) runs UpdateRate on the thread that set it; UpdateRate only
      writes the generator's increment (atomic) from the transport last seen by a block.
    - SetTempoSync, state hooks, the generator's settings: the message thread. */
class LFOProcessor : public InternalPlugin
{
public:
    /** The largest phase jump when playback starts in tempo-sync mode. */
    static constexpr int maximumSyncJump = 15000;

    LFOProcessor();
    ~LFOProcessor() override;

    const juce::String getName() const override                { return "LFO"; }
    int GetPluginType() const override                         { return 30; }
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void ParameterChanged (ParameterValueObject* parameter) override;

    /** One block of the wave into the output buffer (two channels of numSamples). */
    void Run (int numSamples) noexcept;
    const juce::AudioBuffer<float>& GetOutputBuffer() const noexcept   { return outputBuffer; }

    /** Run for an owner that reads one value a block: the first channel's last sample of the
        block Run would render, with the wave moved exactly as Run moves it. The output buffer
        is left as it was. */
    float RunLastValue (int numSamples) noexcept;

    /** At a start of playback in tempo-sync mode: the phase jumps to where the bar's start
        puts it (at most maximumSyncJump samples forward). */
    void SyncToTransport (const TransportReader::State& position) noexcept;

    /** Moves the wave by a block without rendering it and returns its value -1..1 there: the
        filter's block-rate sweep. Follows tempo and Speed as Run does. */
    double AdvanceWithoutRendering (int numSamples) noexcept;

    void UpdateRate() noexcept;

    /** On: Speed in measures per cycle, 1/64 to 1; off: Hz, 0.1 to 30. Message thread. */
    void SetTempoSync (bool on);
    bool GetTempoSync() const noexcept                         { return quantize.load(); }

    WaveGenerator& GetWaveGenerator() noexcept                 { return generator; }
    ParameterValueObject* GetSpeedParameter() const noexcept   { return GetManagedParameter (0); }
    ParameterValueObject* GetDepthParameter() const noexcept   { return GetManagedParameter (1); }

    void SaveExtraState (juce::ValueTree& state) override;
    void PostLoadState (juce::ValueTree& state) override;

private:
    void FollowTransport (const TransportReader::State& position) noexcept;
    void FollowBlockStart() noexcept;

    std::atomic<bool> quantize { false };
    WaveGenerator generator;
    juce::AudioBuffer<float> outputBuffer;
    int outputCapacity = 1024;                    // samples the output buffer holds without the heap
    TransportReader transport;

    // Audio thread.
    double lastBpm = 0.0;
    bool wasPlaying = false;
    float lastDepth = 0.0f;

    std::atomic<double> sampleRate { 0.0 };
    std::atomic<bool> speedInMeasures { false };
    std::atomic<double> knownBpm { 120.0 };       // the transport the last block saw
    std::atomic<int> knownNumerator { 4 };
    std::atomic<double> rateSpeed { -1.0 };       // the Speed the increment was computed from

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOProcessor)
};
