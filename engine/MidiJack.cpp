/*
 * Passes MIDI particle chains from a producer to a consumer and follows which notes they leave
 * sounding. Put first walks the arriving chain to update the held notes, then stores or appends
 * it; Take empties the slot and hands the whole chain to the caller. The lock covers each change
 * of slot and list, while GetLevel reads the atomic slot without it.
 */
#include "engine/MidiJack.h"

#include "engine/Particles.h"

#include <algorithm>

MidiJack::MidiJack()
{
    heldNotes.reserve ((size_t) maxHeldNotes);
}

MidiJack::~MidiJack()
{
    ReleaseParticle (waiting.exchange (nullptr));
}

void MidiJack::UpdateHeldNotes (MidiParticle& chain)
{
    auto* pool = chain.GetPool();
    int steps = 0;

    // The step limit ends the walk even if a chain links back on itself. Without a pool only the
    // first particle is seen.
    for (auto* p = &chain; p != nullptr && steps++ <= ParticlePool::defaultSize * 4;
         p = pool != nullptr ? AsMidiParticle (pool->GetNextParticle (p)) : nullptr)
    {
        const auto* m = p->GetEvent().GetMessage();
        if (m == nullptr)
            continue;

        const auto note = m->getNoteNumber();
        const auto channel = m->getChannel();
        const auto matches = [note, channel] (const HeldNote& h) { return h.noteNumber == note && h.channel == channel; };
        const HeldNote held { (juce::int16) note, 0, (juce::int8) channel, m->getVelocity(), p->GetEvent().GetSourceIndex() };

        // A note-on of velocity 0 counts as a note-off here: false excludes it above and true
        // accepts it below.
        if (m->isNoteOn (false))
        {
            // A repeated note-on keeps the first entry and its velocity, so one note-off clears
            // it.
            if (std::none_of (heldNotes.begin(), heldNotes.end(), matches) && (int) heldNotes.size() < maxHeldNotes)
                heldNotes.push_back (held);
        }
        else if (m->isNoteOff (true))
        {
            auto it = std::find_if (heldNotes.begin(), heldNotes.end(), matches);
            if (it != heldNotes.end())
                heldNotes.erase (it);
        }
    }
}

void MidiJack::Put (MidiParticle* particle)
{
    if (particle == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    UpdateHeldNotes (*particle);

    // Appending also passes on the newcomer's velocity: 100 waiting and 64 arriving gives a level
    // of 64 / 127, about 0.5.
    if (auto* held = waiting.load())
        held->Append (particle);
    else
        waiting.store (particle, std::memory_order_release);
}

MidiParticle* MidiJack::Take()
{
    const juce::ScopedLock sl (lock);
    auto* p = waiting.exchange (nullptr);
    if (p != nullptr)
        KeepLevel (p->GetVelocity() / 127.0);
    return p;
}

double MidiJack::GetLevel() const
{
    auto* p = waiting.load (std::memory_order_acquire);
    return p != nullptr ? p->GetVelocity() / 127.0 : GetKeptLevel();
}

int MidiJack::GetNumHeldNotes() const
{
    const juce::ScopedLock sl (lock);
    return (int) heldNotes.size();
}

int MidiJack::GetHeldNote (int index) const
{
    const juce::ScopedLock sl (lock);
    if (! juce::isPositiveAndBelow (index, (int) heldNotes.size()))
        return badNoteIndex;
    return heldNotes[(size_t) index].noteNumber + heldNotes[(size_t) index].offset;
}

int MidiJack::GetHeldNoteChannel (int index) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (index, (int) heldNotes.size()) ? heldNotes[(size_t) index].channel : 0;
}

int MidiJack::GetHeldNoteVelocity (int index) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (index, (int) heldNotes.size()) ? heldNotes[(size_t) index].velocity : 0;
}

void MidiJack::ClearHeldNotes()
{
    const juce::ScopedLock sl (lock);
    heldNotes.clear();
}
