/*
 * Takes the shared lock with one compare-and-swap on word, while owner and count track the holding
 * thread's nesting. Lock repeats TryLock until it succeeds, and each success needs its own Unlock.
 */
#include "platform/InterprocessSpinLock.h"

#include <limits>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

uint32_t InterprocessSpinLock::CurrentThreadId() noexcept
{
    return (uint32_t) ::syscall (SYS_gettid);
}

bool InterprocessSpinLock::TryLock() noexcept
{
    const auto self = CurrentThreadId();

    if (word.load (std::memory_order_acquire) == 1 && owner.load (std::memory_order_relaxed) == self)
    {
        if (count == std::numeric_limits<uint32_t>::max())
            return false;
        ++count;
        return true;
    }

    uint32_t expected = 0;
    if (! word.compare_exchange_strong (expected, 1, std::memory_order_acquire))
        return false;

    owner.store (self, std::memory_order_relaxed);
    count = 1;
    return true;
}

void InterprocessSpinLock::Lock() noexcept
{
    while (! TryLock())
        ::sched_yield();
}

void InterprocessSpinLock::Unlock() noexcept
{
    if (count > 1)
    {
        --count;
        return;
    }

    count = 0;
    // The owner is cleared before word is released; afterwards the next holder may already have
    // stored its own id.
    owner.store ((uint32_t) -1, std::memory_order_relaxed);
    word.store (0, std::memory_order_release);
}
