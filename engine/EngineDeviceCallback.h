#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The engine's device callback interface: besides the single-rate block, a cycle whose input
    and output come with their own sample counts and rates (input count 0 or more, independent
    of the output count). JUCE 7's devices call only the single-rate form, through
    EngineCallbackAdapter; the offline device finds the extension through the adapter once, at
    start, and calls the two-rate form in its dual-rate mode.

    Threads: the IO operations run on the device's thread; about-to-start and stopped on the
    thread that starts or stops the device. A null channel pointer is a missing channel. */
class EngineDeviceCallback
{
public:
    virtual ~EngineDeviceCallback() = default;

    virtual void audioDeviceIOCallbackWithRates (const float* const* inputs, int numInputs, int numInputSamples,
                                                 int inputBufferSize, double inputSampleRate,
                                                 float* const* outputs, int numOutputs, int numOutputSamples,
                                                 double outputSampleRate) = 0;

    virtual void audioDeviceIOCallback (const float* const* inputs, int numInputs, float* const* outputs,
                                        int numOutputs, int numSamples) = 0;

    virtual void audioDeviceAboutToStart (juce::AudioIODevice* device) = 0;
    virtual void audioDeviceStopped() = 0;
    virtual void audioDeviceError (const juce::String& message) = 0;
};

/** What a device is started with: forwards JUCE's callbacks to the engine's single-rate path,
    and hands devices that know the two-rate form the engine itself. */
class EngineCallbackAdapter : public juce::AudioIODeviceCallback
{
public:
    explicit EngineCallbackAdapter (EngineDeviceCallback& target) : engine (target) {}

    EngineDeviceCallback& GetEngineCallback() const noexcept { return engine; }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        engine.audioDeviceIOCallback (inputs, numInputs, outputs, numOutputs, numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override  { engine.audioDeviceAboutToStart (device); }
    void audioDeviceStopped() override                                   { engine.audioDeviceStopped(); }
    void audioDeviceError (const juce::String& message) override         { engine.audioDeviceError (message); }

private:
    EngineDeviceCallback& engine;
};
