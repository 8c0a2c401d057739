#pragma once

#include "engine/AudioParticlePool.h"
#include "engine/MidiParticlePool.h"

/** The program's two particle pools and the helpers every engine object uses to take, fill,
    copy and give back particles. A particle is filled after it is taken, while it is the
    caller's alone, so nobody sees a half-filled particle. A null result means the pool is exhausted: callers skip
    the channel or event. */

AudioParticlePool& GetAudioParticlePool();
MidiParticlePool& GetMidiParticlePool();

/** Gives a particle (with the rest of its chain) back to its pool; null and particles of other
    kinds are ignored. */
void ReleaseParticle (StreamParticle* particle);

AudioParticle* AsAudioParticle (StreamParticle* particle) noexcept;
MidiParticle* AsMidiParticle (StreamParticle* particle) noexcept;

MidiParticle* AcquireMidiParticleFromBuffer (const MidiEvent& event);
MidiParticle* AcquireMidiParticleWithMessage (const juce::MidiMessage& message);

/** An audio particle holding min(count, its length) samples (the rest silent). */
AudioParticle* AcquireAudioParticleWithSamples (const float* samples, int count);

/** A new chain with a copy of every particle of the given chain (following next links); null for
    null, or when the pool cannot supply the whole chain. */
AudioParticle* CopyAudioParticleChain (AudioParticle* particle);
