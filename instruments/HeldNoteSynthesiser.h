#pragma once

#include "instruments/InstrumentSynthesiser.h"

#include <array>
#include <functional>

class ADSR_Generator;
class OscillatorVoice;

/** The synthesiser of the two oscillator instruments (the pulse and the subtractive one): with
    several voices it plays polyphonically with the framework's voice search and stealing; with
    exactly one it is monophonic, keeping the held keys (last-note priority), gliding between
    them and falling back to the latest key still held on release. Polyphonic aftertouch sets
    the level of the voices on that note; controller 1 drives "Mod Wheel" (or its automator).

    Threads: note and controller handling run on the audio thread under the synthesiser's lock;
    ReplaceVoices runs under the instrument's plug-in lock, on the audio thread for a mode
    change (the one block that may allocate) or on the thread that loads a state. */
class HeldNoteSynthesiser : public InstrumentSynthesiser
{
public:
    struct HeldNote
    {
        int note;
        float velocity;
    };

    static constexpr int maxHeldNotes = 128;

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;
    void handlePitchWheel (int midiChannel, int wheelValue) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;
    void handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue) override;

    /** Swaps the pool for count new voices made by make: the settings of the old voice 0 are
        carried over through its state, each voice gets the playback rate, the block size and
        the filter envelope, and stealing is switched on. */
    void ReplaceVoices (int count, double sampleRate, int blockSize, ADSR_Generator* filterEnvelope,
                        const std::function<OscillatorVoice*()>& make);

    OscillatorVoice* GetOscillatorVoice (int index) const;

    int GetNumHeldNotes() const noexcept { return numHeld; }
    HeldNote GetHeldNote (int i) const noexcept { return held[(size_t) i]; }

private:
    void MonoNoteOn (int midiChannel, int midiNoteNumber, float velocity);
    int FindHeld (int note) const noexcept;

    // The keys held in mono mode, oldest first; a note occurs at most once. Fixed storage: the
    // audio thread never allocates for it.
    std::array<HeldNote, maxHeldNotes> held {};
    int numHeld = 0;
};
