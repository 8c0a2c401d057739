#pragma once

#include "engine/AudioParticle.h"
#include "engine/ParticlePool.h"

/** The pool of audio particles. Empty until the first device opening rebuilds it; every
    rebuild fits its particles to the engine block size of that moment. */
class AudioParticlePool : public ParticlePool
{
public:
    explicit AudioParticlePool (int size = defaultSize) : ParticlePool (size) {}

protected:
    std::unique_ptr<StreamParticle> CreateParticle() override;
    void RefitParticle (StreamParticle& particle) override;
};
