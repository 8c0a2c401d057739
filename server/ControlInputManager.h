#pragma once

#include "engine/IOBox.h"
#include "server/MidiInputProcessor.h"
#include "server/MidiOutputPort.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** Keeps the program's MIDI inputs and outputs open, follows devices plugged in or removed
    while it runs, and sends the program's messages for hardware controllers to every open
    output: song position and tempo, echoed controller values and the live controls' notes.

    Threads: construction, the 100 ms follow-up, opening and closing on the message thread and
    never under the server lock (closing an input waits for its callback, which may be waiting
    for that lock). The send operations run on any thread, the audio thread included: the
    outputs, the recent-message ring and the note jack are guarded by one leaf lock, held for
    a few copies and never around a device's open or close, and nothing there allocates. */
class ControlInputManager : public IOBox, private juce::Timer
{
public:
    static constexpr int numInputSlots = 8, numOutputSlots = 2;

    /** Opens the configured devices (every system input when no name is configured) and
        starts the follow-up. */
    ControlInputManager();
    ~ControlInputManager() override;

    bool OpenInput (const juce::String& name, int slot, bool quiet);
    bool OpenOutput (const juce::String& name, int slot);
    void CloseInput (const juce::String& name);
    void CloseOutput (const juce::String& name);

    void SendToOutputs (const juce::uint8* data, int size) noexcept;

    /** A System Exclusive song position (0 <= beats < 16384). */
    void SendSongPosition (double beats) noexcept;

    /** The tempo as System Exclusive when at most 240, then MIDI Start in every case. */
    void SendTempo (double bpm) noexcept;

    /** Through the repeat filter: the same note state, controller, pitch-wheel or pressure
        value sent again within 50 ms goes out once. */
    void SendMidi (const juce::MidiMessage& message) noexcept;

    /** A note-on (0x90 | channel) into the manager's note jack; the block drains it. */
    void SendNoteOn (int channel, int note, int velocity) noexcept;

    /** Sends what SendNoteOn queued to the outputs. Audio thread, once a block. */
    void DrainNotes() noexcept;

    /** Every output's all-notes-off sequence. Any thread but the audio thread. */
    void Panic();

    /** The follow-up the timer runs every 100 ms: opens devices that appeared, closes the
        inputs of system devices that vanished. Message thread. */
    void CheckDevices();

    juce::StringArray GetOpenInputNames() const;
    juce::StringArray GetOpenOutputNames() const;

    static constexpr double repeatWindowMs = 50.0;
    static constexpr int repeatRingSize = 64, maxOutputs = 16;

private:
    void timerCallback() override { CheckDevices(); }
    bool ShouldSend (const juce::uint8* data, int size, double now) noexcept;
    bool OpenFollowedInput (const juce::String& name);

    struct Recent
    {
        juce::uint8 bytes[3] {};
        double time = 0.0;
        bool used = false;
    };

    std::vector<std::unique_ptr<MidiInputProcessor>> inputs;
    juce::StringArray knownDevices, failedDevices;

    juce::CriticalSection outputListLock; // changes of the output list, and the panic
    juce::SpinLock portLock;
    MidiOutputPort* outputs[maxOutputs] {};
    int numOutputs = 0;
    Recent recent[repeatRingSize];
    int nextRecent = 0;

    JUCE_DECLARE_NON_COPYABLE (ControlInputManager)
};
