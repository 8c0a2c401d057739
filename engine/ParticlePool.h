#pragma once

#include "engine/StreamParticle.h"

#include <atomic>
#include <memory>
#include <vector>

/** A fixed set of preallocated particles, taken and given back on the audio thread without
    allocating. Chains are kept as pool indexes inside the particles. Every operation takes the
    pool's own lock (a leaf lock: it is taken inside jack locks, never around them).
    Rebuild runs on the message thread while no block runs. */
class ParticlePool
{
public:
    /** The pool's lock: recursive, held only for a few index updates, taken by every pool
        thread many times per block. A spin with a yield after a short while costs far less
        there than a kernel mutex, whose every contended turn put a thread to sleep. */
    class Lock
    {
    public:
        void enter() const noexcept;
        bool tryEnter() const noexcept;
        void exit() const noexcept;

    private:
        mutable std::atomic<juce::Thread::ThreadID> owner { nullptr };
        mutable int depth = 0;
    };
    using ScopedLock = juce::GenericScopedLock<Lock>;

    static constexpr int defaultSize = 1024;

    explicit ParticlePool (int size = defaultSize);
    virtual ~ParticlePool();

    /** A free particle, reset and unchained, or null when the pool is exhausted. */
    StreamParticle* Acquire();

    /** Gives a particle and the rest of its chain back. False when the particle is not a used
        member of this pool. */
    bool Release (StreamParticle* particle);

    /** Makes sure the pool holds its full count of particles fitted to the current settings.
        Particles that exist are refitted in place (keeping their in-use mark and links), so a
        particle that someone still holds is never deleted under them. Message thread only,
        while no block runs. */
    void Rebuild();

    /** The particle after the given one in its chain; null when there is none or the link
        points back at the particle itself. */
    StreamParticle* GetNextParticle (const StreamParticle* particle);
    StreamParticle* GetChainHead (StreamParticle* particle);
    StreamParticle* GetChainTail (StreamParticle* particle);

    /** Links the head of other's chain behind the tail of particle's chain. */
    bool AppendChain (StreamParticle* particle, StreamParticle* other);

    int GetNumInUse() const;
    int GetSize() const noexcept  { return size; }
    int GetNumParticles() const;

    Lock& GetLock() noexcept  { return lock; }

protected:
    virtual std::unique_ptr<StreamParticle> CreateParticle() = 0;

    /** Fits an existing particle to the current settings (the audio pool's block size). */
    virtual void RefitParticle (StreamParticle&) {}

private:
    StreamParticle* Take();
    StreamParticle* At (int index) const noexcept;
    StreamParticle* Walk (StreamParticle* start, bool forward);

    std::vector<std::unique_ptr<StreamParticle>> particles;
    int cursor = 0;
    const int size;
    int inUseCount = 0;
    Lock lock;

    JUCE_DECLARE_NON_COPYABLE (ParticlePool)
};
