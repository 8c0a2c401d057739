/*
 * Supplies the particles of the two concrete pools: audio ones are built with, and refitted to,
 * the engine's block size, while MIDI ones take no size.
 */
#include "engine/AudioParticlePool.h"
#include "engine/MidiParticlePool.h"

#include "app/EngineGlobals.h"

std::unique_ptr<StreamParticle> AudioParticlePool::CreateParticle()
{
    return std::make_unique<AudioParticle> (GetEngineBlockSize());
}

void AudioParticlePool::RefitParticle (StreamParticle& particle)
{
    if (auto* audio = dynamic_cast<AudioParticle*> (&particle))
        audio->Refit (GetEngineBlockSize());
}

MidiParticlePool::MidiParticlePool (int size) : ParticlePool (size)
{
    // Called from here because CreateParticle is still pure virtual while the base constructor
    // runs.
    Rebuild();
}

std::unique_ptr<StreamParticle> MidiParticlePool::CreateParticle()
{
    return std::make_unique<MidiParticle>();
}
