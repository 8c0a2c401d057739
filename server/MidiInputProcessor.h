#pragma once

#include "engine/MidiDeviceBackend.h"
#include "engine/QVMidiCallback.h"
#include "plugins/RewirePanel.h"

#include <functional>
#include <memory>

/** One source of MIDI for the control input manager: a system MIDI input, the maker's USB
    keyboards through their link, or one ReWire bus. Every message becomes a MidiEvent with the
    slot as its source and goes to the server's (DT_GLOBAL, DF_MIDI_INPUT_MESSAGE) entry.

    Threads: Open and the destructor on the message thread, never under the server lock (closing
    a device waits for its callback, which may wait for that lock);
    handleIncomingMidiMessage on the backend's input thread, OnMidiEvent on a link's reader. */
class MidiInputProcessor : public juce::MidiInputCallback, public QVMidiCallback, public RewireMidiInput
{
public:
    MidiInputProcessor() = default;
    ~MidiInputProcessor() override;

    /** The system input of that name, or the keyboard link for the direct keyboard's name;
        false when it is not listed or does not open. A listed input that fails to open is
        reported unless quiet. */
    bool Open (const juce::String& name, int slotIndex, bool quiet);

    /** A ReWire bus: the panel hands this input what the host sends on that port; false for a
        negative bus. */
    bool OpenRewire (int bus, int slotIndex);

    /** The host's MIDI on the bus, as if it came from a port. The panel's real-time thread. */
    void HandleRewireMidi (const juce::MidiMessage& message) override { handleIncomingMidiMessage (nullptr, message); }

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

    void OnMidiEvent (int deviceId, int eventKind, int status, int data1, int data2, int controlKind,
                      int incomingData1) override;

    const juce::String& GetDeviceName() const noexcept { return deviceName; }
    int GetSlotIndex() const noexcept { return slotIndex; }

    /** Shows (or, in tests, records) the failure of a listed input: title and text. Message
        thread. The program's shows an Ok dialog while a main window exists. */
    using FailureReporter = std::function<void (const juce::String& title, const juce::String& text)>;
    static void SetFailureReporter (FailureReporter reporter);
    /** Tells the user that the named input did not open (logged too). */
    static void ReportOpenFailure (const juce::String& name);

private:
    void Deliver (class MidiEvent& event, bool noteOn);

    juce::String deviceName;
    int slotIndex = 0, rewireBus = -1;
    bool openedKeyboardLink = false;
    std::unique_ptr<MidiInputConnection> device;

    JUCE_DECLARE_NON_COPYABLE (MidiInputProcessor)
};
