#pragma once

// Stand-in for the audio engine's MIDI event, replaced when the engine's particles land.
// It carries only what the command server reads: the text form of a message.

#include <juce_audio_basics/juce_audio_basics.h>

class MidiEvent
{
public:
    MidiEvent() = default;
    explicit MidiEvent (const juce::MidiMessage& m) : message (m) {}

    /** Three message bytes, then position and device fields, blank-separated. */
    juce::String ToString() const
    {
        const auto* data = message.getRawData();
        const int size = message.getRawDataSize();
        juce::String text;
        for (int i = 0; i < 3; ++i)
            text << (i < size ? (int) data[i] : 0) << " ";
        text << position << " " << device << " 0 0 0";
        return text;
    }

    juce::MidiMessage message;
    int position = 0;
    int device = -1;
};
