#pragma once

#include "engine/MidiEvent.h"
#include "engine/StreamParticle.h"

/** One MIDI event of one block, with the velocity of its note message (0 for other messages).
    Created by the pool holding the framework's default message, so filling it copies into
    that message without allocating. */
class MidiParticle : public StreamParticle
{
public:
    MidiParticle();

    int GetType() const override { return midiType; }

    /** Links the other's chain behind this one and takes the other's velocity. */
    void Append (StreamParticle* other) override;
    void CopyFrom (const StreamParticle& other) override;
    void Reset() override;

    void SetEvent (const MidiEvent& event);
    void SetMessage (const juce::MidiMessage& message);

    double GetVelocity() const noexcept            { return (double) velocity; }
    const MidiEvent& GetEvent() const noexcept     { return event; }
    MidiEvent& GetEvent() noexcept                 { return event; }

private:
    void TakeVelocityFromMessage();

    MidiEvent event;
    juce::uint8 velocity = 0;
};
