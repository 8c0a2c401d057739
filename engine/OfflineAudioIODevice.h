#pragma once

#include "engine/OfflineDeviceSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

class EngineDeviceCallback;

/** An audio device without hardware: it produces its input from a generator or a WAV file,
    runs the callback block by block at the pace its settings ask for, and captures what the
    callback writes, in memory or to a float WAV file (written by its own thread, never in the
    callback). Every output channel is filled with a sentinel NaN before each callback, so a
    channel the callback leaves unwritten is counted (GetUnwrittenOutputCount).

    In dual-rate mode (an input rate of its own) input arrives in whole input buffers at the
    input rate; each cycle hands what has arrived since the last one (0, 1, 2 ... buffers) with
    one output block to EngineDeviceCallback::audioDeviceIOCallbackWithRates, which it finds at
    start behind the JUCE callback (an EngineCallbackAdapter).

    Threads: open, close, start and stop on the message thread; the cycles on the device's own
    thread ("Offline Audio", realtime and fast pacing) or on the thread that calls RunBlocks
    (stepped). The capture readers may be called from any thread; what they return is complete
    up to GetNumCapturedFrames. */
class OfflineAudioIODevice : public juce::AudioIODevice
{
public:
    OfflineAudioIODevice (const OfflineDeviceSettings& settings, const juce::String& typeName);
    ~OfflineAudioIODevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;

    //==============================================================================
    const OfflineDeviceSettings& GetSettings() const noexcept  { return settings; }

    /** The input side as announced at opening (the output's rate and size when single-rate). */
    double GetInputSampleRate() const noexcept  { return settings.GetInputRate(); }
    int GetInputBufferSize() const noexcept;
    bool IsDualRate() const noexcept            { return settings.IsDualRate(); }

    /** Stepped pacing: runs up to n cycles on the calling thread (fewer when the block limit
        is reached or the device is not started); returns how many ran. */
    int RunBlocks (int n);

    /** Waits (without pumping messages) until at least n blocks ran; false on time-out. */
    bool WaitForBlocks (juce::int64 n, int timeoutMs) const;

    juce::int64 GetBlocksRun() const noexcept        { return blocksRun.load (std::memory_order_acquire); }
    juce::int64 GetOutputFramesRun() const noexcept  { return outputFrames.load (std::memory_order_acquire); }

    /** The device's own clock: output frames run, in milliseconds. */
    juce::uint32 GetDeviceMilliseconds() const noexcept;

    /** Output channels, summed over all cycles, that still held the sentinel somewhere after
        the callback returned; and the count of the last cycle. */
    juce::int64 GetUnwrittenOutputCount() const noexcept  { return unwrittenTotal.load(); }
    int GetLastUnwrittenOutputCount() const noexcept      { return unwrittenLast.load(); }

    /** Memory capture: frames kept so far (each channel), and the channel data. */
    int GetNumCapturedFrames() const noexcept        { return capturedFrames.load (std::memory_order_acquire); }
    const float* GetCapturedOutput (int channel) const;
    int GetNumCapturedInputFrames() const noexcept   { return capturedInputFrames.load (std::memory_order_acquire); }
    const float* GetCapturedInput (int channel) const;

    /** Frames that found the capture (memory or the WAV writer's queue) full. */
    juce::int64 GetCaptureOverflow() const noexcept  { return captureOverflow.load(); }

    /** The callback's cost: the last cycle and the sum over all cycles, in microseconds. */
    double GetLastCallbackMicroseconds() const noexcept   { return lastCallbackMicros.load(); }
    double GetTotalCallbackMicroseconds() const noexcept  { return totalCallbackMicros.load(); }

    /** True on a thread while it is inside the callback of an offline device (allocation
        counters in tests arm themselves by it). */
    static bool IsInsideCallback() noexcept;

    /** The value every output sample holds before the callback; IsSentinel tests the bits. */
    static float GetSentinel() noexcept;
    static bool IsSentinel (float value) noexcept;

private:
    class BlockThread;
    class CaptureWriter;

    int RunCycleFromThread();   // one cycle on the calling thread; its output frames, 0 when none ran
    int NextBlockSize() noexcept;
    void FillInput (int channelSlot, int deviceChannel, juce::int64 firstFrame, int numFrames);
    void Capture (int numFrames, int numInputFrames);
    void FillLoopback (int numFrames);
    void KeepLoopback (int numFrames);
    void StopBlocks();

    const OfflineDeviceSettings settings;

    bool opened = false;
    juce::String lastError;
    juce::BigInteger activeInputs, activeOutputs;
    std::vector<int> inputChannelIndexes, outputChannelIndexes;   // device channel of each slot
    double currentRate = 0.0;
    int currentBufferSize = 0;
    int maxBlock = 0, inputCapacity = 0;

    std::vector<std::vector<float>> inputData, outputData;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<juce::Random> noise;
    juce::AudioBuffer<float> fileInput;
    std::vector<std::vector<float>> loopback;   // the last outputs, per output slot, as a ring

    std::vector<std::vector<float>> capturedOutput, capturedInput;
    int captureCapacity = 0, inputCaptureCapacity = 0;
    std::atomic<int> capturedFrames { 0 }, capturedInputFrames { 0 };
    std::atomic<juce::int64> captureOverflow { 0 };
    std::unique_ptr<CaptureWriter> writer;

    juce::CriticalSection cycleLock;   // held for each cycle; guards the callback pointers
    juce::AudioIODeviceCallback* callback = nullptr;
    EngineDeviceCallback* ratesCallback = nullptr;
    std::atomic<bool> playing { false };
    std::unique_ptr<BlockThread> thread;

    size_t patternIndex = 0;
    juce::int64 inputFramesDelivered = 0;
    std::atomic<juce::int64> blocksRun { 0 }, outputFrames { 0 };
    std::atomic<int> xruns { 0 };
    std::atomic<juce::int64> unwrittenTotal { 0 };
    std::atomic<int> unwrittenLast { 0 };
    std::atomic<double> lastCallbackMicros { 0.0 }, totalCallbackMicros { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (OfflineAudioIODevice)
};
