/*
 * Turns MIDI from a system input, the keyboard link or a ReWire bus into MidiEvents for the
 * server. Open or OpenRewire picks the source and stores the slot that every event carries. System
 * and ReWire messages pass through handleIncomingMidiMessage, which filters, restamps, inverts and
 * meters them; link events enter through OnMidiEvent and skip those steps. Both paths end in
 * Deliver. The destructor undoes whichever connection was made.
 */
#include "server/MidiInputProcessor.h"

#include "app/AppState.h"
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "engine/EngineHost.h"
#include "engine/MidiEvent.h"
#include "engine/QVMidiDriverInterface.h"
#include "engine/VUMeterMaster.h"
#include "platform/Log.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
MidiInputProcessor::FailureReporter& Reporter()
{
    static MidiInputProcessor::FailureReporter reporter;
    return reporter;
}

void ReportFailure (const juce::String& title, const juce::String& text)
{
    LogLine (title + ": " + text);
    // An installed reporter replaces the dialog; the log line is written in either case.
    if (auto& reporter = Reporter())
    {
        reporter (title, text);
        return;
    }
    if (juce::TopLevelWindow::getNumTopLevelWindows() > 0)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
}
}

void MidiInputProcessor::SetFailureReporter (FailureReporter reporter) { Reporter() = std::move (reporter); }

void MidiInputProcessor::ReportOpenFailure (const juce::String& name)
{
    ReportFailure ("ERROR MIDI input driver could not be loaded",
                   "Could not load " + name + ".\n"
                   "This application will not be able to receive MIDI through this device. Shutdown all other "
                   "applications or restart the machine to try again. Another MIDI device may be chosen from "
                   "the Tinderbolt Options MIDI Input tab.");
}

MidiInputProcessor::~MidiInputProcessor()
{
    TB_ASSERT_MESSAGE_THREAD;
    jassert (! IsServerLockHeldByCurrentThread());
    // Only the instance that made the link may break it: Open also returns false, leaving the flag
    // unset, when another one holds it.
    if (openedKeyboardLink)
        DisconnectKeyboards();
    if (rewireBus >= 0)
        RegisterRewireMidiInput (nullptr, rewireBus);
    // Closing waits for a running callback, which at this point still finds the whole object.
    device.reset();
}

bool MidiInputProcessor::Open (const juce::String& name, int slot, bool quiet)
{
    TB_ASSERT_MESSAGE_THREAD;
    jassert (! IsServerLockHeldByCurrentThread());
    slotIndex = slot;
    deviceName = name;

    if (name == FileNames::directKeyboardDeviceName)
    {
        // The link serves one input at a time, so a second request fails without a report.
        if (IsKeyboardConnected())
            return false;
        openedKeyboardLink = ConnectKeyboards (this);
        return openedKeyboardLink;
    }

    if (IsLoadedAsRewireDevice())
        return false;

    auto& backend = GetMidiDeviceBackend();
    for (const auto& entry : backend.GetInputs())
        if (entry.name == name)
        {
            // The first entry with the name decides: if it does not open, later entries of the
            // same name are not tried.
            device = backend.OpenInput (entry.identifier, *this);
            if (device != nullptr)
                return true;
            if (! quiet)
                ReportOpenFailure (name);
            return false;
        }
    return false;
}

bool MidiInputProcessor::OpenRewire (int bus, int slot)
{
    slotIndex = slot;
    deviceName = "ReWire";
    if (bus < 0)
        return false;
    // Stored so that the destructor can unregister the bus; -1 means none was registered.
    rewireBus = bus;
    RegisterRewireMidiInput (this, bus);
    return true;
}

void MidiInputProcessor::Deliver (MidiEvent& event, bool noteOn)
{
    if (noteOn)
        SignalMidiInputForRecording();
    // The event is a local of the caller, so the pointer is good only until this call returns.
    CallServer (DT_GLOBAL, DF_MIDI_INPUT_MESSAGE, ServerValue::FromMidiMessage (&event));
}

void MidiInputProcessor::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& incoming)
{
    if (incoming.isActiveSense())
        return;
    auto& options = GetOptions();
    // Controller 11 is dropped before the meter and the server see it.
    if (options.block_expression.load() && incoming.isControllerOfType (11))
        return;

    juce::MidiMessage message (incoming);
    if (message.isMidiClock() || message.isMidiStart())
    {
        // The framework stamps in seconds; the set reads clock and start in milliseconds.
        const double stamp = message.getTimeStamp() * 1000.0;
        // A zero stamp carries no time, so the current millisecond counter stands in; a stamp of
        // 1.5 s becomes 1500.
        message.setTimeStamp (stamp != 0.0 ? stamp : GetMidiDeviceBackend().GetMillisecondCounterHiRes());
    }
    else
    {
        message.setTimeStamp (0.0);
    }

    // Mirrors the value within 0 to 127: a pedal sending 127 arrives as 0, and 20 as 107. The
    // rebuilt message has a zero time stamp, which controllers were given above anyway.
    if ((options.invert_sustain.load() && message.isControllerOfType (64))
        || (options.invert_expression.load() && message.isControllerOfType (11)))
        message = juce::MidiMessage::controllerEvent (message.getChannel(), message.getControllerNumber(),
                                                      127 - message.getControllerValue());

    // False for a note-on with velocity 0, which MIDI treats as a note-off, so it does not signal
    // recording.
    const bool noteOn = message.isNoteOn();
    if (! IsApplicationClosing())
        if (auto* meters = GetVUMeterMaster())
        {
            // Notes show their velocity, 64 giving about 0.5; other messages show full level.
            const double level = noteOn ? message.getVelocity() / 127.0 : 1.0;
            meters->SetLevels (DT_GLOBAL, DF_MIDI_INPUT_VU, -1, level, level);
        }

    MidiEvent event;
    event.SetMessage (message, slotIndex);
    Deliver (event, noteOn);
}

void MidiInputProcessor::OnMidiEvent (int deviceId, int eventKind, int status, int data1, int data2, int controlKind,
                                      int incomingData1)
{
    if (IsLoadedAsRewireDevice())
        return;
    // The masks keep the status to one byte and the data to 7 bits, while incomingData1 is handed
    // on unmasked.
    const juce::MidiMessage message (status & 0xFF, data1 & 0x7F, data2 & 0x7F, 0.0);
    MidiEvent event;
    event.SetDriverEvent (message, slotIndex, controlKind, deviceId, eventKind, incomingData1);
    Deliver (event, message.isNoteOn());
}
