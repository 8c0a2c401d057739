#include "engine/ParticlePool.h"

#include <immintrin.h>
#include <thread>

void StreamParticle::Append (StreamParticle* other)
{
    if (other == nullptr || other->GetType() != GetType() || pool == nullptr || other->pool != pool)
        return;
    pool->AppendChain (this, other);
}

ParticlePool::ParticlePool (int poolSize) : size (juce::jmax (0, poolSize)) {}

ParticlePool::~ParticlePool() = default;

StreamParticle* ParticlePool::At (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) particles.size()) ? particles[(size_t) index].get() : nullptr;
}

void ParticlePool::Lock::enter() const noexcept
{
    const auto me = juce::Thread::getCurrentThreadId();
    if (owner.load (std::memory_order_relaxed) == me)
    {
        ++depth;
        return;
    }

    for (int spins = 0;; ++spins)
    {
        juce::Thread::ThreadID expected = nullptr;
        if (owner.load (std::memory_order_relaxed) == nullptr
            && owner.compare_exchange_weak (expected, me, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        if (spins < 64)
            _mm_pause();
        else
            std::this_thread::yield(); // a holder that was put off the processor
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
    if (! owner.compare_exchange_strong (expected, me, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    depth = 1;
    return true;
}

void ParticlePool::Lock::exit() const noexcept
{
    if (--depth == 0)
        owner.store (nullptr, std::memory_order_release);
}

StreamParticle* ParticlePool::Acquire()
{
    auto* p = Take();
    if (p != nullptr)
        p->Reset(); // outside the lock: the particle is ours alone now
    return p;
}

StreamParticle* ParticlePool::Take()
{
    const ScopedLock sl (lock);
    const auto count = (int) particles.size();

    if (cursor >= count || At (cursor) == nullptr)
        return nullptr;

    if (At (cursor)->inUse)
    {
        int found = -1;
        for (int i = 0; i < count; ++i)
        {
            const auto index = (cursor + i) % count;
            if (auto* p = At (index); p != nullptr && ! p->inUse)
            {
                found = index;
                break;
            }
        }

        if (found < 0)
            return nullptr;

        cursor = found;
    }

    auto* p = At (cursor);
    p->inUse = true;
    p->nextIndex = -1;
    p->previousIndex = -1;
    cursor = (cursor + 1) % count;
    ++inUseCount;
    return p;
}

bool ParticlePool::Release (StreamParticle* particle)
{
    if (particle == nullptr)
        return false;

    const ScopedLock sl (lock);

    if (At (particle->poolIndex) != particle || ! particle->inUse)
        return false;

    // Iterative form of "release the next one the same way": the rest of the chain goes back too.
    for (auto* p = particle; p != nullptr;)
    {
        const auto previous = p->previousIndex;
        const auto next = p->nextIndex;

        if (auto* before = At (previous))
            before->nextIndex = next;

        auto* after = At (next);
        if (after == p)
            after = nullptr;
        if (after != nullptr)
            after->previousIndex = previous;

        p->inUse = false;
        p->nextIndex = -1;
        p->previousIndex = -1;
        --inUseCount;

        p = (after != nullptr && after->inUse) ? after : nullptr;
    }

    return true;
}

void ParticlePool::Rebuild()
{
    const ScopedLock sl (lock);
    cursor = 0;

    particles.reserve ((size_t) size);
    for (int i = 0; i < size; ++i)
    {
        if (i < (int) particles.size() && particles[(size_t) i] != nullptr)
        {
            RefitParticle (*particles[(size_t) i]);
            continue;
        }

        auto p = CreateParticle();
        p->inUse = false;
        p->poolIndex = i;
        p->nextIndex = p->previousIndex = -1;
        p->pool = this;

        if (i < (int) particles.size())
            particles[(size_t) i] = std::move (p);
        else
            particles.push_back (std::move (p));
    }
}

StreamParticle* ParticlePool::GetNextParticle (const StreamParticle* particle)
{
    if (particle == nullptr)
        return nullptr;

    const ScopedLock sl (lock);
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
        const auto index = forward ? p->nextIndex : p->previousIndex;
        if (index < 0)
            return p;

        auto* q = At (index);
        if (q == nullptr)
            return nullptr;
        if (q == start)
            return p;
        p = q;
    }
    return p;
}

StreamParticle* ParticlePool::GetChainHead (StreamParticle* particle)
{
    const ScopedLock sl (lock);
    return Walk (particle, false);
}

StreamParticle* ParticlePool::GetChainTail (StreamParticle* particle)
{
    const ScopedLock sl (lock);
    return Walk (particle, true);
}

bool ParticlePool::AppendChain (StreamParticle* particle, StreamParticle* other)
{
    if (particle == nullptr || other == nullptr)
        return false;

    const ScopedLock sl (lock);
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
    const ScopedLock sl (lock);
    return inUseCount;
}

int ParticlePool::GetNumParticles() const
{
    const ScopedLock sl (lock);
    return (int) particles.size();
}
