#pragma once

#include "engine/MidiParticle.h"
#include "engine/ParticlePool.h"

/** The pool of MIDI particles, filled at construction. */
class MidiParticlePool : public ParticlePool
{
public:
    explicit MidiParticlePool (int size = defaultSize);

protected:
    std::unique_ptr<StreamParticle> CreateParticle() override;
};
