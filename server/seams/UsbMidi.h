#pragma once

// Stand-in for the link to the maker's USB keyboard driver, replaced when the controller layer
// lands. It counts the messages that would go to the driver.

#include <atomic>

inline std::atomic<int>& UsbMidiMessagesSent()
{
    static std::atomic<int> count { 0 };
    return count;
}

inline void SendUsbMidiBytes (int, int, int) noexcept { UsbMidiMessagesSent().fetch_add (1); }
