#pragma once

#include "engine/StreamParticle.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** A fixed set of preallocated particles, taken and given back on the audio thread without
    allocating. Chains are kept as pool indexes inside the particles; a chain belongs to whoever
    took its particles, so walking and linking it needs no lock.

    Free particles sit in the shared list (under the pool's lock) or in a small cache of the
    thread that gave them back last. A thread takes from and gives back to its own cache, which
    no other thread touches but in the rare case below, and goes to the shared list only once per batch
    of particles; so the pool threads of one block do not queue at one lock for every particle.
    The budget is the pool's size all the same: when the thread's cache and the shared list are
    both empty, it takes a particle out of another thread's cache, and only when every cache is
    empty too is the pool exhausted.

    Rebuild runs on the message thread while no block runs. */
class ParticlePool
{
public:
    /** The shared list's lock: recursive, held only for a few index updates, taken by a thread
        once per batch of particles its cache runs out of or overflows with. A spin with a yield
        after a short while costs far less there than a kernel mutex, whose every contended turn
        put a thread to sleep. */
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

    /** Threads with a cache of their own; any more take from the shared list each time. */
    static constexpr int kMaxThreadCaches = 64;
    /** Particles one cache holds at most; a cache that runs out takes half this many at once. */
    static constexpr int kThreadCacheSize = 32;

    explicit ParticlePool (int size = defaultSize);
    virtual ~ParticlePool();

    /** A free particle, reset and unchained, or null when the pool is exhausted. */
    StreamParticle* Acquire();

    /** Gives a particle and the rest of its chain back. False when the particle is not a used
        member of this pool. */
    bool Release (StreamParticle* particle);

    /** Gives the calling thread's cached particles back to the shared list and frees its cache
        for another thread; for a thread that ends while the pool lives on. */
    void ReturnThreadCache();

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

    /** The lock of the shared list (and of Rebuild). */
    Lock& GetLock() noexcept  { return lock; }

protected:
    virtual std::unique_ptr<StreamParticle> CreateParticle() = 0;

    /** Fits an existing particle to the current settings (the audio pool's block size). */
    virtual void RefitParticle (StreamParticle&) {}

private:
    /** One thread's free particles, on cache lines of its own. Only its owner takes its spin
        lock, but for a thread that found the pool otherwise empty and for Rebuild. Lock order:
        a cache's lock before the pool's lock, never two caches at once. */
    struct alignas (64) ThreadCache
    {
        std::atomic<juce::Thread::ThreadID> owner { nullptr };
        std::atomic<bool> busy { false };
        std::atomic<int> count { 0 };
        std::array<int, kThreadCacheSize> items {};

        void Enter() noexcept;
        void Exit() noexcept { busy.store (false, std::memory_order_release); }
    };

    ThreadCache* FindThreadCache() noexcept;
    StreamParticle* TakeShared();
    StreamParticle* TakeFromOtherCaches (const ThreadCache* own);
    void GiveBackShared (StreamParticle* particle);
    void MoveToShared (ThreadCache& cache, int keep);
    StreamParticle* At (int index) const noexcept;
    StreamParticle* Walk (StreamParticle* start, bool forward);

    std::vector<std::unique_ptr<StreamParticle>> particles;
    std::vector<int> sharedFree; // indexes; the last is handed out first
    const int size;
    const juce::uint64 serial;
    // In place: the audio pool is made on first use, which may be on the audio thread.
    std::array<ThreadCache, kMaxThreadCaches> caches;
    Lock lock;

    JUCE_DECLARE_NON_COPYABLE (ParticlePool)
};
