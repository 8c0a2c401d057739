#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** One system MIDI device as the backend lists it: matched by name, opened by identifier. */
struct MidiDeviceEntry
{
    juce::String name, identifier;
};

/** An open MIDI input. Deleting it stops the device; when the destructor returns, the callback
    given at the open is not running and is never called again. */
class MidiInputConnection
{
public:
    virtual ~MidiInputConnection() = default;
};

/** An open MIDI output. */
class MidiOutputConnection
{
public:
    virtual ~MidiOutputConnection() = default;

    /** Sends one message's bytes as soon as possible; the time stamp is the caller's (a sample
        offset in the block for the song's clock) and only kept by a recording backend. Any
        thread, the audio thread included: never allocates and never waits on the device (a
        full queue drops the message). */
    virtual void Send (const juce::uint8* data, int size, double timeStamp) noexcept = 0;

    /** Sends the buffer's messages on the output's own thread; a message at sample position n
        goes out n ms after startMillis (on the backend's millisecond clock). Message thread. */
    virtual void SendTimedBlock (const juce::MidiBuffer& block, double startMillis) = 0;
};

/** The system's MIDI devices: the program's uses the framework's (ALSA on Linux); tests put a
    scripted one in its place. Listing and opening run on the message thread; the clock may be
    read on any thread. */
class MidiDeviceBackend
{
public:
    virtual ~MidiDeviceBackend() = default;

    virtual juce::Array<MidiDeviceEntry> GetInputs() = 0;
    virtual juce::Array<MidiDeviceEntry> GetOutputs() = 0;

    /** Null when the device does not open. The callback is called on the backend's input thread
        with a null source. */
    virtual std::unique_ptr<MidiInputConnection> OpenInput (const juce::String& identifier,
                                                            juce::MidiInputCallback& callback) = 0;
    virtual std::unique_ptr<MidiOutputConnection> OpenOutput (const juce::String& identifier) = 0;

    /** Milliseconds with sub-millisecond resolution, the time base of the MIDI layer. */
    virtual double GetMillisecondCounterHiRes() noexcept = 0;
};

/** The backend in use: the one last set, else the framework's. */
MidiDeviceBackend& GetMidiDeviceBackend();

/** Puts a backend in place of the framework's (null: the framework's again). Set it before the
    control input manager exists, and clear it after that is gone. */
void SetMidiDeviceBackend (MidiDeviceBackend* backend) noexcept;
