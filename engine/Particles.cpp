/*
 * An acquire takes a particle from its pool, narrows it to its kind and fills it before handing it
 * over; a null from the pool passes straight through. Giving back relies on the particle itself,
 * which knows its pool, so the caller need not say where it came from.
 */
#include "engine/Particles.h"

AudioParticlePool& GetAudioParticlePool()
{
    // Built by the first call; the language makes other threads that arrive meanwhile wait until
    // the pool is complete.
    static AudioParticlePool pool;
    return pool;
}

MidiParticlePool& GetMidiParticlePool()
{
    static MidiParticlePool pool;
    return pool;
}

void ReleaseParticle (StreamParticle* particle)
{
    if (particle == nullptr)
        return;

    const auto type = particle->GetType();
    if (type != StreamParticle::audioType && type != StreamParticle::midiType)
        return;

    if (auto* pool = particle->GetPool())
        pool->Release (particle);
}

AudioParticle* AsAudioParticle (StreamParticle* particle) noexcept
{
    // The type mark stands in for a dynamic_cast, so it must agree with the real class.
    return particle != nullptr && particle->GetType() == StreamParticle::audioType ? static_cast<AudioParticle*> (particle)
                                                                                   : nullptr;
}

MidiParticle* AsMidiParticle (StreamParticle* particle) noexcept
{
    return particle != nullptr && particle->GetType() == StreamParticle::midiType ? static_cast<MidiParticle*> (particle)
                                                                                  : nullptr;
}

MidiParticle* AcquireMidiParticleFromBuffer (const MidiEvent& event)
{
    // Filled outside the pool's lock: an acquired particle is the caller's alone.
    auto* p = AsMidiParticle (GetMidiParticlePool().Acquire());
    if (p != nullptr)
        p->SetEvent (event);
    return p;
}

MidiParticle* AcquireMidiParticleWithMessage (const juce::MidiMessage& message)
{
    // Filled outside the pool's lock: an acquired particle is the caller's alone.
    auto* p = AsMidiParticle (GetMidiParticlePool().Acquire());
    if (p != nullptr)
        p->SetMessage (message);
    return p;
}

AudioParticle* AcquireAudioParticleWithSamples (const float* samples, int count)
{
    auto* p = AsAudioParticle (GetAudioParticlePool().Acquire());
    if (p != nullptr)
        p->SetSamples (samples, count);
    return p;
}

AudioParticle* CopyAudioParticleChain (AudioParticle* particle)
{
    if (particle == nullptr || particle->GetPool() == nullptr)
        return nullptr;

    auto& pool = *particle->GetPool();

    AudioParticle* first = nullptr;
    int steps = 0;
    // The step count limits the walk to the pool's size, so a chain whose links run in a circle
    // still ends.
    for (auto* p = particle; p != nullptr && steps++ < pool.GetSize(); p = AsAudioParticle (pool.GetNextParticle (p)))
    {
        auto* copy = AsAudioParticle (pool.Acquire());
        // If the very first Acquire fails, first is still null, which ReleaseParticle ignores.
        if (copy == nullptr)
        {
            // A partial copy would pass as the whole signal.
            ReleaseParticle (first);
            return nullptr;
        }

        copy->CopyFrom (*p);
        if (first == nullptr)
            first = copy;
        else
            first->Append (copy);
    }
    return first;
}
