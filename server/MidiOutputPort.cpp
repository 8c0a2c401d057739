/*
 * Opens a system MIDI output by name, forwards raw messages to it and records which notes are
 * still sounding, so that AllNotesOff can silence them. Send updates that record under heldLock
 * and passes the message on after releasing it. Open has to succeed first: without a device, Send
 * and AllNotesOff do nothing.
 */
#include "server/MidiOutputPort.h"

#include "platform/Threading.h"

MidiOutputPort::~MidiOutputPort() = default;

bool MidiOutputPort::Open (const juce::String& name)
{
    TB_ASSERT_MESSAGE_THREAD;
    deviceName = name;
    auto& backend = GetMidiDeviceBackend();
    for (const auto& entry : backend.GetOutputs())
        if (entry.name == name)
        {
            device = backend.OpenOutput (entry.identifier);
            return device != nullptr;
        }
    return false;
}

void MidiOutputPort::Send (const juce::uint8* data, int size, double timeStamp) noexcept
{
    if (device == nullptr || size <= 0)
        return;

    if (size >= 3)
    {
        const int kind = data[0] & 0xF0;
        const int note = data[1] & 0x7F;
        const bool on = kind == 0x90 && data[2] > 0;
        const bool off = kind == 0x80 || (kind == 0x90 && data[2] == 0);
        const juce::SpinLock::ScopedLockType sl (heldLock);
        // A second note-on for a held note is not recorded: the channel and velocity of the first
        // one stay.
        if (heldStatus[note] != 0)
        {
            // Matched by note number alone: a note-off on another channel still clears it.
            if (off)
                heldStatus[note] = 0;
        }
        else if (on)
        {
            heldStatus[note] = data[0];
            heldVelocity[note] = data[2];
        }
    }
    device->Send (data, size, timeStamp);
}

int MidiOutputPort::GetNumHeldNotes() const noexcept
{
    const juce::SpinLock::ScopedLockType sl (heldLock);
    int n = 0;
    for (auto status : heldStatus)
        n += status != 0 ? 1 : 0;
    return n;
}

void MidiOutputPort::AllNotesOff()
{
    if (device == nullptr)
        return;

    juce::uint8 held[128] {};
    {
        // The copy lets the device calls below run without the lock, which Send may want on the
        // audio thread.
        const juce::SpinLock::ScopedLockType sl (heldLock);
        std::copy (std::begin (heldStatus), std::end (heldStatus), held);
    }
    for (int note = 0; note < 128; ++note)
        if (held[note] != 0)
        {
            // The stored status is a note-on, so velocity 0 ends the note on its own channel: a
            // held 0x93, 60 goes out as 0x93, 60, 0.
            const juce::uint8 off[] = { held[note], (juce::uint8) note, 0 };
            device->Send (off, 3, 0.0);
        }

    juce::MidiBuffer block;
    int n = 0;
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            block.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 0), n++);
    // n carries on from 2048 (16 channels of 128 notes), so the sustain messages come last.
    for (int channel = 1; channel <= 16; ++channel)
        block.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), n++);
    device->SendTimedBlock (block, GetMidiDeviceBackend().GetMillisecondCounterHiRes() + 100.0);
}
