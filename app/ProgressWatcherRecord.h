#pragma once

#include "platform/InterprocessSpinLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

/** The shared record of the watcher link, "shared_progress_watcher_memory": 2112 bytes,
    little-endian, created and zero-filled by the main program and opened by the watcher
    program, which compiles this header too. The lock guards the message fields; the heartbeat
    is a plain 32-bit store outside it. */
struct ProgressWatcherRecord
{
    InterprocessSpinLock lock;        // 0
    char incomingEventName[512];      // 16: watcher -> main
    char requestEventName[512];       // 528: main -> watcher
    char returnEventName[512];        // 1040
    int32_t command;                  // 1552
    int32_t argument;                 // 1556
    char text[512];                   // 1560: UTF-8, NUL-terminated
    int32_t stepNumber;               // 2072
    int32_t reserved1;                // 2076
    double interfaceScale;            // 2080
    int32_t x, y, width, height;      // 2088..2100
    uint8_t boundsAreMainWindow;      // 2104
    uint8_t reserved2[3];             // 2105
    uint32_t heartbeat;               // 2108: millisecond counter (CLOCK_MONOTONIC), same in both processes

    static constexpr const char* blockName = "shared_progress_watcher_memory";

    /** The heartbeat is a plain aligned 32-bit word, stored and loaded without the lock. */
    uint32_t LoadHeartbeat() const noexcept
    {
        return reinterpret_cast<const std::atomic<uint32_t>*> (&heartbeat)->load (std::memory_order_relaxed);
    }
    void StoreHeartbeat (uint32_t now) noexcept
    {
        reinterpret_cast<std::atomic<uint32_t>*> (&heartbeat)->store (now, std::memory_order_relaxed);
    }

    /** The defaults of a local copy of the message fields. */
    void Clear() noexcept
    {
        command = 0;
        argument = 0;
        text[0] = 0;
        stepNumber = 0;
        interfaceScale = 1.0;
        x = 0;
        y = 0;
        width = 300;
        height = 200;
        boundsAreMainWindow = 0;
    }

    /** Copies the message fields, and nothing else, from the shared record into this local copy;
        the text is cut to 511 bytes and always terminated. The caller holds the shared record's
        lock: this is only a fixed-size copy, with no allocation and no call out. */
    void CopyMessageFrom (const ProgressWatcherRecord& shared) noexcept
    {
        command = shared.command;
        argument = shared.argument;
        CopyField (text, shared.text);
        stepNumber = shared.stepNumber;
        interfaceScale = shared.interfaceScale;
        x = shared.x;
        y = shared.y;
        width = shared.width;
        height = shared.height;
        boundsAreMainWindow = shared.boundsAreMainWindow;
    }

    /** A text field read within its bounds: up to its first NUL, at most size - 1 bytes. The peer
        may leave a field unterminated. */
    template <size_t size>
    static std::string ReadField (const char (&field)[size])
    {
        return std::string (field, FieldLength (field, size));
    }

    static size_t FieldLength (const char* field, size_t size) noexcept
    {
        const auto* end = static_cast<const char*> (std::memchr (field, 0, size - 1));
        return end != nullptr ? (size_t) (end - field) : size - 1;
    }

    template <size_t size>
    static void CopyField (char (&destination)[size], const char (&source)[size]) noexcept
    {
        const auto length = FieldLength (source, size);
        std::memcpy (destination, source, length);
        destination[length] = 0;
    }
};

static_assert (sizeof (ProgressWatcherRecord) == 2112);
static_assert (offsetof (ProgressWatcherRecord, incomingEventName) == 16);
static_assert (offsetof (ProgressWatcherRecord, requestEventName) == 528);
static_assert (offsetof (ProgressWatcherRecord, returnEventName) == 1040);
static_assert (offsetof (ProgressWatcherRecord, command) == 1552);
static_assert (offsetof (ProgressWatcherRecord, text) == 1560);
static_assert (offsetof (ProgressWatcherRecord, stepNumber) == 2072);
static_assert (offsetof (ProgressWatcherRecord, interfaceScale) == 2080);
static_assert (offsetof (ProgressWatcherRecord, x) == 2088);
static_assert (offsetof (ProgressWatcherRecord, boundsAreMainWindow) == 2104);
static_assert (offsetof (ProgressWatcherRecord, heartbeat) == 2108);

/** Watcher commands. */
namespace WatcherCommand
{
enum : int32_t { show = 1, step = 2, message = 3, hide = 4, detail = 6, quit = 8, reloadFont = 9 };
}
