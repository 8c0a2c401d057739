#pragma once

#include "engine/MidiParticle.h"
#include "engine/VUJack.h"

#include <atomic>
#include <vector>

/** Holds at most one MIDI particle chain between two engine objects in a block, and keeps the
    notes held at it so that note-offs can be sent for them when a player stops or an
    instrument changes. The held-note list has room for every note of every channel from the
    start, so the audio thread never grows it.

    Threads: Put and Take on the audio thread under the jack lock; the held-note readers take
    the lock too. */
class MidiJack : public VUJack
{
public:
    /** Kept small: every jack reserves room for all 2048 notes. */
    struct HeldNote
    {
        juce::int16 noteNumber = 0;
        juce::int16 offset = 0;
        juce::int8 channel = 1;
        juce::uint8 velocity = 0;
        int sourceIndex = 0;
    };

    static constexpr int maxHeldNotes = 128 * 16;
    static constexpr int badNoteIndex = (int) 0x80000000;

    MidiJack();
    ~MidiJack() override;

    /** Updates the held notes from the arriving chain, then chains it behind the held one. */
    void Put (MidiParticle* particle);
    MidiParticle* Take();
    MidiParticle* Peek() const noexcept { return waiting.load (std::memory_order_acquire); }

    /** The waiting velocity / 127; when nothing waits, the largest this jack handed on in the
        engine's last block (0 when none), so that a meter read between blocks sees that block. */
    double GetLevel() const override;

    int GetNumHeldNotes() const;
    int GetHeldNote (int index) const;            // note number + offset, badNoteIndex for a bad index
    int GetHeldNoteChannel (int index) const;
    int GetHeldNoteVelocity (int index) const;    // 0 for a bad index
    void ClearHeldNotes();

private:
    void UpdateHeldNotes (MidiParticle& chain);

    mutable juce::CriticalSection lock;   // guards the held particle and the held notes
    std::atomic<MidiParticle*> waiting { nullptr };
    std::vector<HeldNote> heldNotes;

    JUCE_DECLARE_NON_COPYABLE (MidiJack)
};
