// The particle pool taken from and given back to by many threads at once, each through its own
// cache: no particle is ever held twice, chains stay whole, and the pool's whole budget is
// handed out even while other threads keep free particles in their caches.

#include "engine/MidiParticlePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int kPoolSize = 200;

/** Takes every particle the pool still has on the calling thread; the caller releases them. */
std::vector<StreamParticle*> TakeAll (ParticlePool& pool)
{
    std::vector<StreamParticle*> taken;
    while (auto* p = pool.Acquire())
    {
        taken.push_back (p);
        if ((int) taken.size() > pool.GetSize())
            break;
    }
    return taken;
}

/** Two threads taking turns: each waits for the stage the other reached. */
class Turns
{
public:
    void Reach (int stage)
    {
        const std::lock_guard<std::mutex> l (m);
        reached = stage;
        cv.notify_all();
    }
    void WaitFor (int stage)
    {
        std::unique_lock<std::mutex> l (m);
        cv.wait (l, [&] { return reached >= stage; });
    }

private:
    std::mutex m;
    std::condition_variable cv;
    int reached = 0;
};

bool AllDistinct (std::vector<StreamParticle*> particles)
{
    std::sort (particles.begin(), particles.end());
    return std::adjacent_find (particles.begin(), particles.end()) == particles.end();
}
} // namespace

TEST (ParticlePoolThreads, ManyThreadsTakeAndGiveBackChainsAndNoParticleIsHeldTwice)
{
    MidiParticlePool pool (kPoolSize);
    std::vector<std::atomic<int>> holders ((size_t) kPoolSize);
    std::atomic<int> heldTwice { 0 }, brokenChains { 0 }, exhausted { 0 }, released { 0 };

    // Up to 40 particles a chain on 8 threads is more than the pool holds: some takes find it
    // empty, and particles move between the threads' caches.
    auto work = [&] (unsigned seed) {
        std::minstd_rand random (seed);
        for (int round = 0; round < 1500; ++round)
        {
            const int wanted = 1 + (int) (random() % 40);
            StreamParticle* head = nullptr;
            int length = 0;
            for (int i = 0; i < wanted; ++i)
            {
                auto* p = pool.Acquire();
                if (p == nullptr)
                {
                    exhausted.fetch_add (1, std::memory_order_relaxed);
                    break;
                }
                if (holders[(size_t) p->GetPoolIndex()].exchange (1) != 0)
                    heldTwice.fetch_add (1);
                if (head == nullptr)
                    head = p;
                else
                    head->Append (p);
                ++length;
            }

            int walked = 0;
            for (auto* p = head; p != nullptr; p = pool.GetNextParticle (p))
            {
                holders[(size_t) p->GetPoolIndex()].store (0);
                if (++walked > length)
                    break;
            }
            if (walked != length)
                brokenChains.fetch_add (1);
            if (head != nullptr && pool.Release (head))
                released.fetch_add (1, std::memory_order_relaxed);
        }
    };

    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t)
        threads.emplace_back (work, 17u + t);
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (heldTwice.load(), 0);
    EXPECT_EQ (brokenChains.load(), 0);
    EXPECT_GT (exhausted.load(), 0) << "the threads wanted more than the pool holds at times";
    EXPECT_GT (released.load(), 0);
    EXPECT_EQ (pool.GetNumInUse(), 0);

    // The ended threads' caches still hold particles; they are handed out all the same.
    auto all = TakeAll (pool);
    EXPECT_EQ ((int) all.size(), kPoolSize);
    EXPECT_TRUE (AllDistinct (all));
    EXPECT_EQ (pool.GetNumInUse(), kPoolSize);
    for (auto* p : all)
        EXPECT_TRUE (pool.Release (p));
    EXPECT_EQ (pool.GetNumInUse(), 0);
}

TEST (ParticlePoolThreads, TheBudgetKeptInALiveThreadsCacheIsHandedOutAndReturnedWhenItEnds)
{
    MidiParticlePool pool (kPoolSize);
    Turns turns;

    // A thread that took and gave back some particles keeps them in its cache while it waits.
    std::thread keeper ([&] {
        std::vector<StreamParticle*> some;
        for (int i = 0; i < ParticlePool::kThreadCacheSize; ++i)
            some.push_back (pool.Acquire());
        for (auto* p : some)
            pool.Release (p);
        turns.Reach (1);
        turns.WaitFor (2);
        pool.ReturnThreadCache();
    });

    turns.WaitFor (1);
    EXPECT_EQ (pool.GetNumInUse(), 0) << "cached particles are not in use";

    auto all = TakeAll (pool);
    EXPECT_EQ ((int) all.size(), kPoolSize) << "the pool is empty only when every cache is";
    EXPECT_TRUE (AllDistinct (all));
    EXPECT_EQ (pool.Acquire(), nullptr);
    EXPECT_FALSE (pool.Release (nullptr));
    for (auto* p : all)
        pool.Release (p);

    turns.Reach (2);
    keeper.join();
    EXPECT_EQ (pool.GetNumInUse(), 0);

    // A fresh thread takes the whole pool too, and so does this one after a rebuild.
    std::thread ([&] {
        auto again = TakeAll (pool);
        EXPECT_EQ ((int) again.size(), kPoolSize);
        for (auto* p : again)
            pool.Release (p);
    }).join();
    pool.Rebuild();
    EXPECT_EQ (pool.GetNumInUse(), 0);
    auto last = TakeAll (pool);
    EXPECT_EQ ((int) last.size(), kPoolSize);
    for (auto* p : last)
        pool.Release (p);
}
