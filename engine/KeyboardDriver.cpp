/*
 * Hands out the keyboard driver through one atomic pointer that is borrowed, not owned: a driver
 * that is set must outlive its use, and storing null brings back the built-in one that opens
 * nothing.
 */
#include "engine/KeyboardDriver.h"

#include <atomic>

namespace
{
class NoKeyboardDriver final : public KeyboardDriver
{
public:
    int Open (const juce::String&) override { return invalidHandle; }
    void Close (int) override {}
    bool Send (int, Request, const void*, int, void*, int) override { return false; }
};

std::atomic<KeyboardDriver*> installedDriver { nullptr };
}

KeyboardDriver& GetKeyboardDriver()
{
    if (auto* driver = installedDriver.load())
        return *driver;
    static NoKeyboardDriver none;
    return none;
}

void SetKeyboardDriver (KeyboardDriver* driver) noexcept { installedDriver.store (driver); }
