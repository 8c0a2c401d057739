#pragma once

#include "instruments/InstrumentSynthesiser.h"

/** The synthesiser of the sample-bank instrument: a note starts one voice for every region
    (FMSamplerSound) whose keys and velocities hold it, so overlapping regions sound together;
    a repeated note releases the voice that plays the same region on it first. The pitch wheel
    and controller 1 drive "Pitch Bend" and "Mod Wheel"; aftertouch is ignored.

    Threads: the audio thread plays under the synthesiser's lock; a bank import or a state load
    swaps the sounds under the same lock on its own thread (SwapSounds). */
class FM_Synthesiser : public InstrumentSynthesiser
{
public:
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void handlePitchWheel (int midiChannel, int wheelValue) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;
    void handleAftertouch (int, int, int) override {}

    /** Replaces every sound. Voices are stopped first and the old sounds are handed back, so
        that their last references (and the frees of their audio) go on the calling thread,
        never on the audio thread. Not on the audio thread. */
    juce::ReferenceCountedArray<juce::SynthesiserSound> SwapSounds (const juce::ReferenceCountedArray<juce::SynthesiserSound>& replacement);

    /** A copy of the sound list under the lock (for the bank writer). */
    juce::ReferenceCountedArray<juce::SynthesiserSound> GetSoundsSnapshot() const;
};
