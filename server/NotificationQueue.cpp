/*
 * A fixed-size ring that passes notifications between threads without locks. Each cell has a
 * sequence number telling whose turn it is: Push claims a position whose cell is free, fills it
 * and publishes it, and Pop claims the oldest published one and frees it for the next lap. Neither
 * waits for room or data; they return false instead.
 */
#include "server/NotificationQueue.h"

NotificationQueue::NotificationQueue (int capacity)
{
    // The size is rounded up to a power of two so that a mask can replace the modulo: a capacity
    // of 100 gives 128 cells and mask 127.
    size_t size = 2;
    while (size < (size_t) juce::jmax (2, capacity))
        size <<= 1;

    cells = std::make_unique<Cell[]> (size);
    mask = size - 1;
    for (size_t i = 0; i < size; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

NotificationQueue::~NotificationQueue() = default;

bool NotificationQueue::Push (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) noexcept
{
    Cell* cell = nullptr;
    size_t position = enqueuePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        cell = &cells[position & mask];
        const size_t sequence = cell->sequence.load (std::memory_order_acquire);
        const auto difference = (std::ptrdiff_t) sequence - (std::ptrdiff_t) position;

        if (difference == 0)
        {
            // A failed exchange reloads position, so the loop simply tries again with the newer
            // value.
            if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
        {
            return false; // full
        }
        else
        {
            position = enqueuePosition.load (std::memory_order_relaxed);
        }
    }

    // The cell was emptied by its last reader, so these copies only take counts.
    auto& record = cell->record;
    record.target = target;
    record.function = function;
    record.spare = 0;
    record.a1 = a1;
    record.a2 = a2;
    record.a3 = a3;
    // The release store makes the record visible to the reader that acquires this number, so it
    // must follow the writes above.
    cell->sequence.store (position + 1, std::memory_order_release);
    return true;
}

bool NotificationQueue::Pop (ServerNotification& out) noexcept
{
    Cell* cell = nullptr;
    size_t position = dequeuePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        cell = &cells[position & mask];
        const size_t sequence = cell->sequence.load (std::memory_order_acquire);
        const auto difference = (std::ptrdiff_t) sequence - (std::ptrdiff_t) (position + 1);

        if (difference == 0)
        {
            if (dequeuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
        {
            return false; // empty, or the oldest record is still being written
        }
        else
        {
            position = dequeuePosition.load (std::memory_order_relaxed);
        }
    }

    out = std::move (cell->record);
    cell->record = ServerNotification(); // releases here, never on a producer's thread
    // The cell becomes free for the push one lap on: with 128 cells, position 5 leaves 133.
    cell->sequence.store (position + mask + 1, std::memory_order_release);
    return true;
}

void NotificationQueue::Clear() noexcept
{
    // Records pushed while this runs may be dropped too.
    ServerNotification dropped;
    while (Pop (dropped))
        dropped = ServerNotification();
}
