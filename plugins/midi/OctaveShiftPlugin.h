#pragma once

#include "plugins/midi/MidiEffectPlugin.h"

#include <vector>

/** "Octave Shift": moves notes by whole octaves and sends each note-off to the note that its
    note-on actually sent, on the same channel, even when the shift changed in between. */
class OctaveShiftPlugin : public MidiEffectPlugin
{
public:
    static constexpr int maxShiftedNotes = 512;

    OctaveShiftPlugin();
    ~OctaveShiftPlugin() override;

    int GetPluginType() const override { return 18; }

    std::unique_ptr<juce::XmlElement> CreateStateXml() override;
    void LoadStateXml (const juce::XmlElement& element) override;
    void PrepareInternal (double sampleRate, int blockSize) override;
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void SetShift (int semitones);
    int GetShift() const;

private:
    struct ShiftedNote
    {
        int channel, incoming, sent;
    };

    mutable juce::CriticalSection lock;
    std::vector<ShiftedNote> shiftedNotes;
    int shift = 0;
};
