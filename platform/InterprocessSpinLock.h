#pragma once

#include <atomic>
#include <cstdint>

/** A recursive spin lock that lives in shared memory, in the 16-byte layout the program's link
    records use: lock word (0 free, 1 held), recursion count, owner thread id, 4 unused bytes.
    Both processes take it around the record's message fields. Waiting spins, so hold it only
    for a copy. */
struct InterprocessSpinLock
{
    std::atomic<uint32_t> word;
    uint32_t count;
    std::atomic<uint32_t> owner;
    uint32_t unused;

    /** Takes the lock, or counts up when this thread holds it; false when another thread holds it
        or the count would overflow. */
    bool TryLock() noexcept;
    void Lock() noexcept;
    void Unlock() noexcept;

    static uint32_t CurrentThreadId() noexcept;
};

static_assert (sizeof (InterprocessSpinLock) == 16, "the record layout needs 16 bytes");
static_assert (std::atomic<uint32_t>::is_always_lock_free, "the lock must work across processes");
