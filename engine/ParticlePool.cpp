#include "engine/ParticlePool.h"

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

StreamParticle* ParticlePool::Acquire()
{
    const juce::ScopedLock sl (lock);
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
    p->Reset();
    cursor = (cursor + 1) % count;
    ++inUseCount;
    return p;
}

bool ParticlePool::Release (StreamParticle* particle)
{
    if (particle == nullptr)
        return false;

    const juce::ScopedLock sl (lock);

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
    const juce::ScopedLock sl (lock);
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

    const juce::ScopedLock sl (lock);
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
    const juce::ScopedLock sl (lock);
    return Walk (particle, false);
}

StreamParticle* ParticlePool::GetChainTail (StreamParticle* particle)
{
    const juce::ScopedLock sl (lock);
    return Walk (particle, true);
}

bool ParticlePool::AppendChain (StreamParticle* particle, StreamParticle* other)
{
    if (particle == nullptr || other == nullptr)
        return false;

    const juce::ScopedLock sl (lock);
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
    const juce::ScopedLock sl (lock);
    return inUseCount;
}

int ParticlePool::GetNumParticles() const
{
    const juce::ScopedLock sl (lock);
    return (int) particles.size();
}
