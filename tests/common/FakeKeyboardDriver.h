#pragma once

#include "engine/KeyboardDriver.h"

#include <array>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

/** A scripted USB keyboard driver: devices at "duzazuved-" + index with a device id, controls
    with lights, events the test queues (the registered event is signalled as the driver
    would), requests that fail at the test's word, and a record of every request with the
    thread that made it. Install it with ScopedKeyboardDriver. */
class FakeKeyboardDriver : public KeyboardDriver
{
public:
    void AddDevice (int index, int deviceId, bool secondary = false);

    /** The control has a light, lit or not when a link opens. */
    void SetLight (int index, int controllerNumber, bool hasLight, bool lit);

    /** Queues events (kind, status, data 1, data 2) and wakes the link. */
    void PushEvents (int index, const std::vector<std::array<int, 4>>& events);

    void SetFailing (Request request, bool fails);

    struct Logged
    {
        int index = -1;
        Request request {};
        std::vector<juce::uint8> input;
        std::thread::id thread;
    };

    std::vector<Logged> GetLog (Request request) const;
    void ClearLog();
    int GetNumOpenHandles() const;

    /** Requests made on a handle after it was closed (a reader outliving its device). */
    int GetNumRequestsOnClosedHandles() const;
    bool IsLit (int index, int controllerNumber) const;

    int Open (const juce::String& path) override;
    void Close (int handle) override;
    bool Send (int handle, Request request, const void* input, int inputSize, void* output, int outputSize) override;

private:
    struct Device
    {
        int deviceId = 0;
        bool secondary = false;
        std::array<bool, 128> hasLight {}, lit {};
        std::vector<std::array<int, 4>> pending;
        juce::WaitableEvent* event = nullptr;
    };

    mutable std::mutex lock;
    std::map<int, Device> devices;
    std::map<int, int> handles; // handle -> device index
    int nextHandle = 1;
    int requestsOnClosedHandles = 0;
    std::vector<Request> failing;
    std::vector<Logged> log;
};

struct ScopedKeyboardDriver
{
    explicit ScopedKeyboardDriver (KeyboardDriver& driver) { SetKeyboardDriver (&driver); }
    ~ScopedKeyboardDriver() { SetKeyboardDriver (nullptr); }
};
