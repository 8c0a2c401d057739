#pragma once

#include "server/ServerNotification.h"

#include <atomic>
#include <memory>

/** The queue of notifications on their way to the message thread: a fixed ring of records
    made once, into which any thread (the audio thread included) copies a record without
    allocating, locking or waiting, and out of which the message thread takes them in the
    order in which the pushes took their places.

    Bounded multi-producer, multi-consumer ring with a sequence number per cell. Push fails
    when the ring is full; Pop fails when the oldest record is still being written (its
    producer wakes the reader again when it is done). Popped cells are emptied on the popping
    thread, so no release of a text or an object happens on the pushing thread. */
class NotificationQueue
{
public:
    /** The capacity is rounded up to a power of two. */
    explicit NotificationQueue (int capacity);
    ~NotificationQueue();

    bool Push (int target, int function, const ServerValue& a1, const ServerValue& a2, const ServerValue& a3) noexcept;
    bool Pop (ServerNotification& out) noexcept;

    /** Drops every record that is ready. */
    void Clear() noexcept;

    int GetCapacity() const noexcept { return (int) (mask + 1); }

private:
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        ServerNotification record;
    };

    std::unique_ptr<Cell[]> cells;
    size_t mask;
    alignas (64) std::atomic<size_t> enqueuePosition { 0 };
    alignas (64) std::atomic<size_t> dequeuePosition { 0 };

    JUCE_DECLARE_NON_COPYABLE (NotificationQueue)
};
