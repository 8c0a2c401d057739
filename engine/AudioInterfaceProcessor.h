#pragma once

#include "engine/EngineDeviceCallback.h"
#include "engine/IOBox.h"
#include "engine/RecordingCalibrationProcessor.h"
#include "engine/ResamplerPro.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

class AudioStreamPlayer;
class OfflineAudioIODeviceType;

/** The one object between the audio device and the engine. It opens and restarts the device
    chosen in the options record (500 ms after each change, on the message thread), runs one
    engine block per device callback under the command server's lock (device inputs become
    particles in its input jacks, the current set processes them, what the set leaves in its
    output jacks is copied to the device outputs), publishes the engine rate and block size,
    resamples input that arrives at another rate, plays the test tone and outputs silence while
    a mixdown renders offline.

    Every callback writes every device output channel: engine output, or zeros when the cycle
    is skipped, the engine is suspended or bypassed, a block is too large, a jack is empty or a
    channel lies beyond the jacks.

    Threads: the message thread calls SetDevice, ReopenDevice, OpenDevice (through the timer),
    Start, Stop, SetEngineBypassed, PlayTestTone and the queries; the device thread calls the
    IO callbacks; the mixdown render job calls ProcessBlock with calledByRenderer; the ReWire
    thread calls audioDeviceIOCallback.
    Locks, in order: the callback lock (only tried by the IO callbacks; a busy cycle is
    skipped), the command server's lock (whole block, not for the renderer), the output lock
    (each channel copy and the bypass switch), then the meter master's lock. */
class AudioInterfaceProcessor : public IOBox, public EngineDeviceCallback, private juce::Timer
{
public:
    static constexpr int maxBlockSize = 4096;   // larger device blocks produce silence only
    static constexpr int openDelayMs = 500;

    /** Environment variable: the device types to offer, e.g. "Offline" or "ALSA,JACK" (all when
        unset); read when the engine creates its device manager. */
    static constexpr const char* deviceTypesVariable = "TINDERBOLT_AUDIO_DEVICE_TYPES";

    AudioInterfaceProcessor();
    ~AudioInterfaceProcessor() override;

    // EngineDeviceCallback: device thread (about-to-start and stopped: the starting thread)
    void audioDeviceIOCallbackWithRates (const float* const* inputs, int numInputs, int numInputSamples,
                                         int inputBufferSize, double inputSampleRate, float* const* outputs,
                                         int numOutputs, int numOutputSamples, double outputSampleRate) override;
    void audioDeviceIOCallback (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                int numSamples) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& message) override;

    /** Starts the open device with this engine (message thread). */
    void Start();

    /** Stops the resampler thread, then the device. */
    void Stop();

    /** SetDevice with the options record's device name, channel ranges and buffer size. */
    void ReopenDevice();

    /** Schedules a device change: nothing when that device already runs so; else the engine is
        suspended, the device closed, the options saved with an empty device name, and (for a
        name) the device opens 500 ms later. A buffer size of 0 or less means the device's. */
    void SetDevice (const juce::String& name, int inputLow, int inputHigh, int outputLow, int outputHigh,
                    int bufferSize);

    /** Opens and starts the requested device; true when started. */
    bool OpenDevice();

    /** A requested device has not been opened yet (the opening timer runs). */
    bool IsOpeningPending() const           { return isTimerRunning(); }

    /** One engine block. The renderer calls it with calledByRenderer, no inputs and its own
        outputs; it then runs without the server lock and also while bypassed. */
    void ProcessBlock (const float* const* inputs, int numInputs, int numInputSamples, float* const* outputs,
                       int numOutputs, int numSamples, bool calledByRenderer);

    /** While bypassed the device hears silence. After a change this returns only once no
        device-driven block that began before it is still running. */
    void SetEngineBypassed (bool bypassed);
    bool IsEngineBypassed() const noexcept  { return bypassed; }

    /** A one-second 440 Hz tone with a fade-in and a fade-out block. */
    void PlayTestTone();
    bool IsTestToneOn() const noexcept      { return testToneOn; }

    /** Records what the device plays (its first two outputs, after the test tone) into a new
        WAV file of the recordings folder, through a stream player in recording mode; nothing
        when one records already. Message thread. */
    void StartLiveStreamRecording();
    /** A live-stream player exists. Any thread. */
    bool IsLiveStreamRecording() const noexcept { return liveStreamRecording.load(); }
    /** Ends the recording: its file is completed by the recorder's thread and stays where it
        is (GetLiveStreamFile); the player goes. Message thread, or the device's thread when it
        stops (under the callback lock, which this takes). */
    void StopLiveStreamRecording();
    /** The file of the live-stream recording running or last stopped; none before the first. */
    juce::File GetLiveStreamFile() const;
    /** The last stopped recording's file is complete. */
    bool IsLiveStreamFileWritten() const;
    /** A full half of the recording waits for the recorder's thread. */
    bool IsLiveStreamBehind() const;

    /** A device exists, is open and is playing. Message thread. */
    bool IsDeviceRunning();

    int GetNumInputChannelNames() const    { return inputChannelNames.size(); }
    juce::String GetInputChannelName (int index) const;
    int GetNumOutputChannelNames() const   { return outputChannelNames.size(); }
    juce::String GetOutputChannelName (int index) const;
    int GetNumBufferSizes();
    int GetBufferSize (int index);

    RecordingCalibrationProcessor& GetCalibrationProcessor() noexcept { return calibration; }

    /** Server::Initialize clears it after construction; every opening attempt clears it too. */
    void SetSuspended (bool shouldBeSuspended) noexcept  { suspended = shouldBeSuspended; }
    bool IsSuspended() const noexcept                    { return suspended; }

    juce::AudioDeviceManager& GetDeviceManager() noexcept;
    juce::AudioIODevice* GetCurrentDevice();
    OfflineAudioIODeviceType* GetOfflineDeviceType();
    ResamplerPro& GetResampler() noexcept                { return resampler; }
    juce::CriticalSection& GetCallbackLock() noexcept    { return callbackLock; }

    /** New device types, created as the engine creates its own (so the environment's choice
        of types applies); none of them has scanned yet. */
    static void CreateDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types);

    /** The device types the engine runs. */
    static bool IsAcceptedDeviceType (const juce::String& typeName);

private:
    class DeviceManager;

    void timerCallback() override;
    template <typename Body>
    void RunCycle (float* const* outputs, int numOutputs, int numSamples, Body&& body);
    void RatesCycle (const float* const* inputs, int numInputs, int numInputSamples, int inputBufferSize,
                     double inputSampleRate, float* const* outputs, int numOutputs, int numOutputSamples,
                     double outputSampleRate);
    void CloseDevice();
    void WaitForBlocksToEnd() const;
    bool LockServerUnlessSuspended();
    void PrepareInputResampling (juce::AudioIODevice& device, int blockSize);
    void EnsureResampledInput (int numChannels, int numSamples);
    void InputParticles (const float* const* inputs, int numInputs, int numInputSamples);
    void OutputCopy (float* const* outputs, int numOutputs, int numSamples);
    void TestTone (float* const* outputs, int numOutputs, int numSamples);

    std::atomic<bool> suspended { true };
    juce::CriticalSection callbackLock;
    std::unique_ptr<DeviceManager> deviceManager;
    EngineCallbackAdapter adapter { *this };

    // The requested device (message thread).
    juce::String deviceName;
    int inputChannelLow = 0, inputChannelHigh = 0, outputChannelLow = 0, outputChannelHigh = 0;
    int bufferSize = 0;
    int numOutputs = 2, numInputs = 0;
    juce::StringArray outputChannelNames, inputChannelNames;

    juce::ToneGeneratorAudioSource testTone;
    juce::AudioBuffer<float> toneBuffer;
    std::atomic<bool> testToneOn { false };
    std::atomic<bool> testToneFadeInPending { true };
    std::atomic<juce::uint32> testToneEnd { 0 };

    ResamplerPro resampler;
    std::vector<std::vector<float>> resampledInput;
    std::vector<float*> resampledPointers;
    int resampledCapacity = 0;

    std::atomic<bool> bypassed { false };
    juce::CriticalSection outputLock;
    RecordingCalibrationProcessor calibration;

    std::atomic<int> blocksInProgress { 0 };   // ProcessBlock calls of any caller

    // The live-stream player records in the device's blocks (under the callback lock, which
    // guards the pointer); a stopped one waits in finishedLiveStream until its file is written.
    juce::ReferenceCountedObjectPtr<AudioStreamPlayer> liveStream, finishedLiveStream;
    std::atomic<bool> liveStreamRecording { false };
    void recordLiveStream (float* const* outputs, int numOutputs, int numSamples) noexcept;
    std::atomic<bool> deviceRunning { false };

    JUCE_DECLARE_NON_COPYABLE (AudioInterfaceProcessor)
};
