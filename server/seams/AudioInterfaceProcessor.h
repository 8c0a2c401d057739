#pragma once

// Stand-in for the audio engine's front end, replaced when the engine lands. It opens no
// device: RunBlock is the device callback's block, which a test or harness thread pumps. Like
// the engine it is created suspended and skips blocks while suspended.

#include "engine/IOBox.h"

#include <juce_core/juce_core.h>

#include <atomic>

class AudioInterfaceProcessor
{
public:
    void ReopenDevice() noexcept { reopens.fetch_add (1); }
    void SetSuspended (bool on) noexcept { suspended.store (on); }
    bool IsSuspended() const noexcept { return suspended.load(); }

    /** Stops the engine's thread and closes the device. */
    void Stop() noexcept { stopped.store (true); }
    void PlayTestSound() noexcept { testSoundRequests.fetch_add (1); }

    void SetDevice (const juce::String& name, int inLow, int inHigh, int outLow, int outHigh, int bufferSize)
    {
        const juce::ScopedLock sl (settingsLock);
        deviceName = name;
        channels[0] = inLow; channels[1] = inHigh; channels[2] = outLow; channels[3] = outHigh;
        deviceBufferSize = bufferSize;
    }

    juce::String GetDeviceName() const { const juce::ScopedLock sl (settingsLock); return deviceName; }

    IOBox& GetIOBox() noexcept { return ioBox; }

    /** One device block: under the server lock, the set's block and the per-block broadcasts.
        Defined with the server's audio hooks. Call it from the thread that plays the device. */
    void RunBlock();

    /** The device callback; the channel data are not looked at by the stand-in. */
    void audioDeviceIOCallback (const float* const*, int, float* const*, int, int) { RunBlock(); }

    std::atomic<int> reopens { 0 }, testSoundRequests { 0 }, blocksRun { 0 };
    std::atomic<bool> stopped { false };

private:
    std::atomic<bool> suspended { true };
    IOBox ioBox;
    juce::CriticalSection settingsLock;
    juce::String deviceName;
    int channels[4] {};
    int deviceBufferSize = 0;
};
