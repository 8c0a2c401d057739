/*
 * Keeps a particle's velocity in step with its event: SetEvent and SetMessage copy the content and
 * derive the velocity again, while Append takes it from the newcomer.
 */
#include "engine/MidiParticle.h"

MidiParticle::MidiParticle()
{
    event.SetMessageCopy (juce::MidiMessage());
}

void MidiParticle::TakeVelocityFromMessage()
{
    const auto* m = event.GetMessage();
    // Both tests accept a note-on of velocity 0; other messages must give 0, as their data bytes
    // are no velocity.
    velocity = (m != nullptr && (m->isNoteOn (true) || m->isNoteOff (true))) ? m->getVelocity() : (juce::uint8) 0;
}

void MidiParticle::Append (StreamParticle* other)
{
    auto* midi = dynamic_cast<MidiParticle*> (other);
    if (midi == nullptr)
        return;

    StreamParticle::Append (other);
    velocity = midi->velocity;
}

void MidiParticle::CopyFrom (const StreamParticle& other)
{
    if (auto* midi = dynamic_cast<const MidiParticle*> (&other); midi != nullptr && midi != this)
        SetEvent (midi->event);
}

void MidiParticle::Reset()
{
    event.Clear();
    velocity = 0;
}

void MidiParticle::SetEvent (const MidiEvent& e)
{
    event.CopyFrom (e);
    TakeVelocityFromMessage();
}

void MidiParticle::SetMessage (const juce::MidiMessage& message)
{
    event.ReplaceMessage (message);
    TakeVelocityFromMessage();
}
