#pragma once

// Stand-in for the link to the maker's USB keyboard driver, replaced when the controller layer
// lands. It counts the messages that would go to the driver and keeps the last button-light
// request.

#include <atomic>

inline std::atomic<int>& UsbMidiMessagesSent()
{
    static std::atomic<int> count { 0 };
    return count;
}

inline void SendUsbMidiBytes (int, int, int) noexcept { UsbMidiMessagesSent().fetch_add (1); }

/** The button-light requests so far: their count and the last one's fields. */
struct UsbButtonLights
{
    std::atomic<int> requests { 0 };
    std::atomic<int> productId { 0 }, controlCode { -1 };
    std::atomic<bool> on { false };
};

inline UsbButtonLights& GetUsbButtonLights()
{
    static UsbButtonLights lights;
    return lights;
}

/** Audio thread: the controller actions' button light of a keyboard (product id 0 = none). */
inline void SetHardwareButtonLight (int productId, int controlCode, bool on) noexcept
{
    auto& lights = GetUsbButtonLights();
    lights.productId.store (productId);
    lights.controlCode.store (controlCode);
    lights.on.store (on);
    lights.requests.fetch_add (1);
}

#include <juce_core/juce_core.h>

/** The keyboard's device and control names from its panel layout; empty for a product id or
    control not found, which the stand-in knows none of. */
inline juce::String GetUsbMidiDeviceName (int) { return {}; }
inline juce::String GetUsbMidiControlName (int, int) { return {}; }
