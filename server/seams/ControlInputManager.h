#pragma once

// Stand-in for the audio engine's controller input manager, replaced when the controller
// layer lands. It records what the server sends to hardware controllers.

#include <juce_audio_basics/juce_audio_basics.h>

class ControlInputManager
{
public:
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

    double lastPosition = 0.0, lastTempo = 0.0;
    int positions = 0, tempos = 0, panics = 0;

private:
    juce::CriticalSection lock;
    juce::Array<juce::MidiMessage> sent;
};
