#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

class ParticlePool;

/** The unit of data engine objects pass between their jacks in one block. Particles live in
    preallocated pools and are chained by pool indexes; the chain fields are changed only by the
    pool. A particle has no lock: it (and its chain) belongs to whoever took it until it is
    released. */
class StreamParticle
{
public:
    enum Type { baseType = 0, midiType = 1, audioType = 2 };

    StreamParticle() = default;
    virtual ~StreamParticle() = default;

    virtual int GetType() const { return baseType; }

    /** Links the other's chain behind this particle's chain; nothing unless the other exists
        and is of the same kind and pool. */
    virtual void Append (StreamParticle* other);

    /** Copies the other's payload. */
    virtual void CopyFrom (const StreamParticle& other) = 0;

    /** Clears the payload; the pool calls it at every acquisition. */
    virtual void Reset() = 0;

    ParticlePool* GetPool() const noexcept   { return pool; }
    int GetPoolIndex() const noexcept        { return poolIndex; }

private:
    friend class ParticlePool;

    // Where the particle is: the pool's shared list, a thread's cache, or taken. Atomic since the
    // pool's checks read it beside the thread that owns the particle.
    enum Place : std::uint8_t { inShared, inCache, taken };
    std::atomic<std::uint8_t> place { inShared };
    int poolIndex = -1;
    int nextIndex = -1;
    int previousIndex = -1;
    ParticlePool* pool = nullptr;

    JUCE_DECLARE_NON_COPYABLE (StreamParticle)
};
