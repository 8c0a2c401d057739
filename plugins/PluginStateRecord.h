#pragma once

#include "platform/InterprocessSpinLock.h"

#include <cstddef>
#include <cstdint>

/** The block through which plug-in state and descriptions cross between the main program and
    its containers, one for the whole program. Each side holds lock while it writes or reads;
    the main program serialises its transfers with a lock of its own. length is untrusted:
    readers bound it to 0..maxLength. */
struct PluginStateRecord
{
    static constexpr int32_t dataSize = 20971520;
    /** The longest blob that crosses; a longer one is not copied and length is 0. */
    static constexpr int32_t maxLength = dataSize - 1;

    InterprocessSpinLock lock;
    uint8_t data[dataSize];
    int32_t length;
};

static_assert (offsetof (PluginStateRecord, data) == 16);
static_assert (offsetof (PluginStateRecord, length) == 20971536);
static_assert (sizeof (PluginStateRecord) == 20971540);
