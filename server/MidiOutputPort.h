#pragma once

#include "engine/MidiDeviceBackend.h"

#include <memory>

/** One open system MIDI output of the control input manager. It remembers the notes it left
    sounding (one per note number, whatever the channel), so that the panic can silence them.

    Threads: Open and the destructor on the message thread, AllNotesOff on any thread but the
    audio thread (it allocates); Send from any thread,
    the audio thread included. The held-note lock is a leaf lock held for a few byte moves;
    nothing in Send allocates or waits on the device. */
class MidiOutputPort
{
public:
    MidiOutputPort() = default;
    ~MidiOutputPort();

    /** Stores the name, finds it among the system's outputs and opens it; false when it is not
        listed or does not open. */
    bool Open (const juce::String& name);

    void Send (const juce::MidiMessage& message) noexcept
    {
        Send (message.getRawData(), message.getRawDataSize(), message.getTimeStamp());
    }
    void Send (const juce::uint8* data, int size, double timeStamp = 0.0) noexcept;

    /** The held notes at once with velocity 0 (they stay held), then on the output's own thread
        note-offs for every note on every channel and sustain-off on every channel, one per ms,
        from 100 ms after the call. */
    void AllNotesOff();

    const juce::String& GetDeviceName() const noexcept { return deviceName; }
    bool IsOpen() const noexcept { return device != nullptr; }
    int GetNumHeldNotes() const noexcept;

private:
    juce::String deviceName;
    std::unique_ptr<MidiOutputConnection> device;

    // The held note of each note number: its status byte and velocity; status 0 = none.
    mutable juce::SpinLock heldLock;
    juce::uint8 heldStatus[128] {}, heldVelocity[128] {};

    JUCE_DECLARE_NON_COPYABLE (MidiOutputPort)
};
