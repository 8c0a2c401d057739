/*
 * Hands out particles from a fixed set to many threads and takes them back, mostly without
 * touching a common lock. Acquire and Release work on a cache claimed by the calling thread and
 * move batches between it and the shared free list; when both are empty, Acquire takes one from
 * another thread's cache. Particles are linked by index into chains, and releasing one also
 * releases those after it. Rebuild creates the particles, so it has to run before the first
 * Acquire. Where both locks are needed, the cache's is taken before the shared one.
 */
#include "engine/ParticlePool.h"

#include <immintrin.h>
#include <thread>

namespace
{
void Pause (int spins) noexcept
{
    // Rounds 0 to 63 stay on the processor, since the locks are held for short stretches of work.
    if (spins < 64)
        _mm_pause();
    else
        std::this_thread::yield(); // a holder that was put off the processor
}

// Starts at 1, so the serial 0 of an unused CacheRef matches no pool.
std::atomic<juce::uint64> nextPoolSerial { 1 };

// The caches this thread found last, so a take or give-back finds its own without a search.
// The serial tells a pool apart from a later one at the same address.
struct CacheRef
{
    const void* pool = nullptr;
    juce::uint64 serial = 0;
    void* cache = nullptr;
};
// The entries are overwritten in turn: a fifth pool used by a thread replaces the first one's
// entry, which costs that pool a new search and nothing else.
constexpr int kCacheRefs = 4;
thread_local CacheRef cacheRefs[kCacheRefs];
thread_local int nextCacheRef = 0;
} // namespace

void StreamParticle::Append (StreamParticle* other)
{
    // Links are indexes into one pool's particles, so an index from another pool would name an
    // unrelated particle.
    if (other == nullptr || other->GetType() != GetType() || pool == nullptr || other->pool != pool)
        return;
    pool->AppendChain (this, other);
}

// Creates no particles: until Rebuild has run, Acquire returns null. A negative size counts as 0.
ParticlePool::ParticlePool (int poolSize)
    : size (juce::jmax (0, poolSize)),
      serial (nextPoolSerial.fetch_add (1, std::memory_order_relaxed))
{
}

ParticlePool::~ParticlePool() = default;

StreamParticle* ParticlePool::At (int index) const noexcept
{
    // The range check turns -1, the mark for "no neighbour", into null, so links can be passed in
    // unchecked.
    return juce::isPositiveAndBelow (index, (int) particles.size()) ? particles[(size_t) index].get() : nullptr;
}

void ParticlePool::Lock::enter() const noexcept
{
    const auto me = juce::Thread::getCurrentThreadId();
    // Only this thread stores its own id here, so a relaxed read is enough to tell that it already
    // holds the lock. The depth is touched by the holder alone.
    if (owner.load (std::memory_order_relaxed) == me)
    {
        ++depth;
        return;
    }

    for (int spins = 0;; ++spins)
    {
        // Set anew each round, because a failed exchange overwrites it with the owner it found.
        juce::Thread::ThreadID expected = nullptr;
        if (owner.load (std::memory_order_relaxed) == nullptr
            && owner.compare_exchange_weak (expected, me, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        Pause (spins);
    }
    depth = 1;
}

bool ParticlePool::Lock::tryEnter() const noexcept
{
    const auto me = juce::Thread::getCurrentThreadId();
    if (owner.load (std::memory_order_relaxed) == me)
    {
        ++depth;
        return true;
    }
    juce::Thread::ThreadID expected = nullptr;
    // The strong form, as there is no loop here to make up for a spurious failure.
    if (! owner.compare_exchange_strong (expected, me, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    depth = 1;
    return true;
}

void ParticlePool::Lock::exit() const noexcept
{
    // Only the outermost exit frees the lock. The release store pairs with the acquire in enter
    // and tryEnter, so the next holder sees the changes made to the free list.
    if (--depth == 0)
        owner.store (nullptr, std::memory_order_release);
}


void ParticlePool::ThreadCache::Enter() noexcept
{
    // Unlike Lock, this one can't be entered twice: a thread that already holds the cache would
    // wait for itself forever.
    for (int spins = 0;; ++spins)
    {
        if (! busy.load (std::memory_order_relaxed) && ! busy.exchange (true, std::memory_order_acquire))
            return;
        Pause (spins);
    }
}

ParticlePool::ThreadCache* ParticlePool::FindThreadCache() noexcept
{
    const auto me = juce::Thread::getCurrentThreadId();
    for (auto& ref : cacheRefs)
        if (ref.pool == this && ref.serial == serial)
        {
            auto* cache = static_cast<ThreadCache*> (ref.cache);
            // ReturnThreadCache and Rebuild clear the owner but not these remembered entries, so
            // the cache may belong to another thread by now.
            if (cache->owner.load (std::memory_order_relaxed) == me)
                return cache;
        }

    // A thread id the system gave again to a new thread finds the old one's cache: it is the
    // same as a cache of its own.
    ThreadCache* found = nullptr;
    for (int i = 0; i < kMaxThreadCaches && found == nullptr; ++i)
        if (caches[(size_t) i].owner.load (std::memory_order_acquire) == me)
            found = &caches[(size_t) i];

    for (int i = 0; i < kMaxThreadCaches && found == nullptr; ++i)
    {
        // Two threads may go for the same free slot; the exchange lets one win and the other tries
        // the next.
        juce::Thread::ThreadID expected = nullptr;
        if (caches[(size_t) i].owner.compare_exchange_strong (expected, me, std::memory_order_acq_rel))
            found = &caches[(size_t) i];
    }

    // With every slot claimed by other threads the result is null, and the callers then work on
    // the shared list directly.
    if (found != nullptr)
        cacheRefs[nextCacheRef++ % kCacheRefs] = { this, serial, found };
    return found;
}

StreamParticle* ParticlePool::Acquire()
{
    StreamParticle* p = nullptr;
    auto* cache = FindThreadCache();
    if (cache != nullptr)
    {
        // Needed even for the thread's own cache, since others reach into it from
        // TakeFromOtherCaches and Rebuild.
        cache->Enter();
        auto n = cache->count.load (std::memory_order_relaxed);
        if (n == 0)
        {
            const ScopedLock sl (lock);
            // Filling only half leaves room for give-backs, so a few takes and releases in a row
            // don't need the shared lock each time.
            while (n < kThreadCacheSize / 2 && ! sharedFree.empty())
            {
                const auto index = sharedFree.back();
                sharedFree.pop_back();
                At (index)->place.store (StreamParticle::inCache, std::memory_order_relaxed);
                cache->items[(size_t) n++] = index;
            }
            cache->count.store (n, std::memory_order_release);
        }
        if (n > 0)
        {
            p = At (cache->items[(size_t) --n]);
            cache->count.store (n, std::memory_order_release);
        }
        cache->Exit();
    }
    else
    {
        p = TakeShared();
    }

    // Runs after the own cache has been left. If it were still held, two threads with empty caches
    // could each wait for the other's.
    if (p == nullptr)
        p = TakeFromOtherCaches (cache);
    if (p == nullptr)
        return nullptr;

    // Release accepts only particles marked as taken. With both links at -1 the particle starts as
    // a chain of one.
    p->place.store (StreamParticle::taken, std::memory_order_relaxed);
    p->nextIndex = -1;
    p->previousIndex = -1;
    p->Reset(); // the particle is ours alone now
    return p;
}

StreamParticle* ParticlePool::TakeShared()
{
    const ScopedLock sl (lock);
    if (sharedFree.empty())
        return nullptr;
    auto* p = At (sharedFree.back());
    sharedFree.pop_back();
    return p;
}

StreamParticle* ParticlePool::TakeFromOtherCaches (const ThreadCache* own)
{
    // The shared list first: another thread may have given back a batch since.
    if (auto* p = TakeShared())
        return p;

    for (int i = 0; i < kMaxThreadCaches; ++i)
    {
        auto& cache = caches[(size_t) i];
        // The count read without the lock is just a hint to skip empty caches; it is read again
        // once the cache is entered.
        if (&cache == own || cache.count.load (std::memory_order_acquire) == 0)
            continue;

        cache.Enter();
        StreamParticle* p = nullptr;
        if (auto n = cache.count.load (std::memory_order_relaxed); n > 0)
        {
            p = At (cache.items[(size_t) --n]);
            cache.count.store (n, std::memory_order_release);
        }
        cache.Exit();
        if (p != nullptr)
            return p;
    }
    return nullptr;
}

void ParticlePool::GiveBackShared (StreamParticle* particle)
{
    const ScopedLock sl (lock);
    particle->place.store (StreamParticle::inShared, std::memory_order_relaxed);
    sharedFree.push_back (particle->poolIndex); // reserved to the pool's size: no allocation
}

void ParticlePool::MoveToShared (ThreadCache& cache, int keep)
{
    // Called with the cache's lock held.
    const ScopedLock sl (lock);
    // Release keeps half of the cache, while ReturnThreadCache and Rebuild keep 0.
    auto n = cache.count.load (std::memory_order_relaxed);
    while (n > keep)
    {
        const auto index = cache.items[(size_t) --n];
        At (index)->place.store (StreamParticle::inShared, std::memory_order_relaxed);
        sharedFree.push_back (index);
    }
    cache.count.store (n, std::memory_order_release);
}

bool ParticlePool::Release (StreamParticle* particle)
{
    if (particle == nullptr)
        return false;

    // Refuses a particle of another pool, whose index leads to a different object here, and one
    // that already lies free, which would otherwise be listed twice.
    if (At (particle->poolIndex) != particle || particle->place.load (std::memory_order_relaxed) != StreamParticle::taken)
        return false;

    auto* cache = FindThreadCache();
    if (cache != nullptr)
        cache->Enter();

    // Iterative form of "release the next one the same way": the rest of the chain goes back too.
    for (auto* p = particle; p != nullptr;)
    {
        // Both links are read before they are cleared. Releasing 5 in the chain 3, 5, 8 first
        // joins 3 to 8 and gives 5 back; the next round does the same with 8, which leaves 3 alone
        // with no next.
        const auto previous = p->previousIndex;
        const auto next = p->nextIndex;

        if (auto* before = At (previous))
            before->nextIndex = next;

        auto* after = At (next);
        // A particle linked to itself counts as the end of its chain, as in GetNextParticle.
        if (after == p)
            after = nullptr;
        if (after != nullptr)
            after->previousIndex = previous;

        p->nextIndex = -1;
        p->previousIndex = -1;

        if (cache != nullptr)
        {
            auto n = cache->count.load (std::memory_order_relaxed);
            // A full cache passes on half at once, so a run of releases takes the shared lock once
            // per batch and not once per particle.
            if (n == kThreadCacheSize)
            {
                MoveToShared (*cache, kThreadCacheSize / 2);
                n = kThreadCacheSize / 2;
            }
            p->place.store (StreamParticle::inCache, std::memory_order_relaxed);
            cache->items[(size_t) n] = p->poolIndex;
            cache->count.store (n + 1, std::memory_order_release);
        }
        else
        {
            GiveBackShared (p);
        }

        // Goes on only to a particle that is still taken, so one already free is not put in a list
        // again.
        p = (after != nullptr && after->place.load (std::memory_order_relaxed) == StreamParticle::taken) ? after : nullptr;
    }

    if (cache != nullptr)
        cache->Exit();
    return true;
}

void ParticlePool::ReturnThreadCache()
{
    const auto me = juce::Thread::getCurrentThreadId();
    for (int i = 0; i < kMaxThreadCaches; ++i)
    {
        auto& cache = caches[(size_t) i];
        if (cache.owner.load (std::memory_order_acquire) != me)
            continue;
        cache.Enter();
        MoveToShared (cache, 0);
        // Cleared after the cache is emptied and while it is still locked, so the next thread to
        // claim the slot starts with no particles in it.
        cache.owner.store (nullptr, std::memory_order_release);
        cache.Exit();
    }
}

// When run again, existing particles keep their index and are only refitted, taken ones included.
// Taken ones also stay out of the rebuilt free list, so their holders can still release them.
void ParticlePool::Rebuild()
{
    // Every cache's particles back to the shared list first, and every cache free to be claimed.
    for (int i = 0; i < kMaxThreadCaches; ++i)
    {
        auto& cache = caches[(size_t) i];
        cache.Enter();
        MoveToShared (cache, 0);
        cache.owner.store (nullptr, std::memory_order_release);
        cache.Exit();
    }

    const ScopedLock sl (lock);

    particles.reserve ((size_t) size);
    for (int i = 0; i < size; ++i)
    {
        if (i < (int) particles.size() && particles[(size_t) i] != nullptr)
        {
            RefitParticle (*particles[(size_t) i]);
            continue;
        }

        auto p = CreateParticle();
        p->place.store (StreamParticle::inShared, std::memory_order_relaxed);
        // Must equal the slot in the vector: At, the chain links and the ownership check in
        // Release all rest on it.
        p->poolIndex = i;
        p->nextIndex = p->previousIndex = -1;
        p->pool = this;

        if (i < (int) particles.size())
            particles[(size_t) i] = std::move (p);
        else
            particles.push_back (std::move (p));
    }

    // Handed out from the lowest index up, as a fresh pool always was.
    sharedFree.clear();
    sharedFree.reserve ((size_t) size);
    // Filled from the highest index down because takers pop from the back: with four free
    // particles the list is 3, 2, 1, 0, and 0 leaves it first.
    for (int i = (int) particles.size(); --i >= 0;)
        if (particles[(size_t) i]->place.load (std::memory_order_relaxed) != StreamParticle::taken)
        {
            particles[(size_t) i]->place.store (StreamParticle::inShared, std::memory_order_relaxed);
            sharedFree.push_back (i);
        }
}

StreamParticle* ParticlePool::GetNextParticle (const StreamParticle* particle)
{
    if (particle == nullptr)
        return nullptr;

    auto* next = At (particle->nextIndex);
    return next == particle ? nullptr : next;
}

StreamParticle* ParticlePool::Walk (StreamParticle* start, bool forward)
{
    if (start == nullptr)
        return nullptr;

    auto* p = start;
    // A chain can never be longer than the pool; the bound stops a damaged (cyclic) chain.
    for (int steps = 0; steps <= (int) particles.size(); ++steps)
    {
        // A negative link is the regular end of the chain, and a start without a neighbour is
        // returned itself. A link beyond the pool gives null, which AppendChain takes as a
        // failure.
        const auto index = forward ? p->nextIndex : p->previousIndex;
        if (index < 0)
            return p;

        auto* q = At (index);
        if (q == nullptr)
            return nullptr;
        // In a ring, the last particle before coming back to the start counts as the end.
        if (q == start)
            return p;
        p = q;
    }
    return p;
}

StreamParticle* ParticlePool::GetChainHead (StreamParticle* particle)
{
    return Walk (particle, false);
}

StreamParticle* ParticlePool::GetChainTail (StreamParticle* particle)
{
    return Walk (particle, true);
}

bool ParticlePool::AppendChain (StreamParticle* particle, StreamParticle* other)
{
    if (particle == nullptr || other == nullptr)
        return false;

    // Either argument may sit anywhere in its chain: appending 5 of the chain 4, 5 to 1 of the
    // chain 1, 2 links tail 2 to head 4 and gives 1, 2, 4, 5. The links change without a lock, so
    // no other thread may be working on these chains.
    auto* tail = Walk (particle, true);
    auto* head = Walk (other, false);

    // Linking a chain behind itself would close it into a ring.
    if (tail == nullptr || head == nullptr || Walk (particle, false) == head)
        return false;

    tail->nextIndex = head->poolIndex;
    head->previousIndex = tail->poolIndex;
    return true;
}

int ParticlePool::GetNumInUse() const
{
    // Exact while no other thread takes or gives back; a passing count otherwise.
    const ScopedLock sl (lock);
    // What is neither in the shared list nor in a cache is in use: 100 particles with 60 shared
    // and 30 cached leave 10.
    auto n = (int) particles.size() - (int) sharedFree.size();
    for (int i = 0; i < kMaxThreadCaches; ++i)
        n -= caches[(size_t) i].count.load (std::memory_order_acquire);
    return n;
}

int ParticlePool::GetNumParticles() const
{
    const ScopedLock sl (lock);
    return (int) particles.size();
}
