#pragma once

#include "platform/InterprocessSpinLock.h"

#include <cstddef>
#include <cstdint>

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
