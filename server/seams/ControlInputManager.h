#pragma once

// Stand-in for the audio engine's controller input manager, replaced when the controller
// layer lands. It records what the server sends to hardware controllers.

#include "app/OptionsData.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

class ControlInputManager : private juce::MidiInputCallback
{
public:
    static constexpr int numInputSlots = 8, numOutputSlots = 2;

    // Room for what the live controls' oscillators send from the audio thread in a test run, so
    // that the record does not allocate there.
    ControlInputManager() { sent.ensureStorageAllocated (16384); }

    void SendSongPosition (double beats) { const juce::ScopedLock sl (lock); lastPosition = beats; ++positions; }
    void SendTempo (double bpm) { const juce::ScopedLock sl (lock); lastTempo = bpm; ++tempos; }
    void SendMidi (const juce::MidiMessage& message) { const juce::ScopedLock sl (lock); sent.add (message); }
    void SendNoteOn (int channel, int note, int velocity)
    {
        const juce::ScopedLock sl (lock);
        sent.add (juce::MidiMessage (0x90 | channel, note, velocity));
    }

    /** Every output's all-notes-off sequence; the stand-in has no outputs and counts the calls. */
    void Panic() { const juce::ScopedLock sl (lock); ++panics; }

    juce::Array<juce::MidiMessage> GetSent() const { const juce::ScopedLock sl (lock); return sent; }

    /** Opens the named MIDI input for the controller slot, closing the one open there first;
        the slot's name (in the options) is set only when the open succeeds. An empty name
        fails and keeps the slot as it is. */
    bool OpenMidiInput (const juce::String& name, int slot, bool /*forRecording*/)
    {
        if (name.isEmpty() || ! juce::isPositiveAndBelow (slot, numInputSlots))
            return false;
        const juce::ScopedLock sl (portLock);
        inputs[(size_t) slot].reset();
        GetOptions().midi_input_device_names.Set (slot, {});
        if (! openPort (name, false, slot))
            return false;
        GetOptions().midi_input_device_names.Set (slot, name);
        return true;
    }

    /** Like OpenMidiInput; a failed open leaves the slot's stored name as it was. */
    bool OpenMidiOutput (const juce::String& name, int slot)
    {
        if (name.isEmpty() || ! juce::isPositiveAndBelow (slot, numOutputSlots))
            return false;
        const juce::ScopedLock sl (portLock);
        outputs[(size_t) slot].reset();
        if (! openPort (name, true, slot))
            return false;
        GetOptions().midi_output_device_names.Set (slot, name);
        return true;
    }

    /** Opens a port by name; a test replaces it, the program's opens the system's device of
        that name. */
    std::function<bool (const juce::String& name, bool output, int slot)> openPortForTest;
    int portOpens = 0;

    double lastPosition = 0.0, lastTempo = 0.0;
    int positions = 0, tempos = 0, panics = 0;

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}

    bool openPort (const juce::String& name, bool output, int slot)
    {
        ++portOpens;
        if (openPortForTest)
            return openPortForTest (name, output, slot);
        for (const auto& device : output ? juce::MidiOutput::getAvailableDevices() : juce::MidiInput::getAvailableDevices())
            if (device.name == name)
            {
                if (output)
                    outputs[(size_t) slot] = juce::MidiOutput::openDevice (device.identifier);
                else if ((inputs[(size_t) slot] = juce::MidiInput::openDevice (device.identifier, this)) != nullptr)
                    inputs[(size_t) slot]->start();
                return output ? outputs[(size_t) slot] != nullptr : inputs[(size_t) slot] != nullptr;
            }
        return false;
    }

    juce::CriticalSection portLock;
    std::unique_ptr<juce::MidiInput> inputs[numInputSlots];
    std::unique_ptr<juce::MidiOutput> outputs[numOutputSlots];

    juce::CriticalSection lock;
    juce::Array<juce::MidiMessage> sent;
};
