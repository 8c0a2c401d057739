/*
 * Plays a keyboard driver in memory, so that tests can feed in events, set lights, make requests
 * fail and read back what was sent. Open turns a path into a handle, and Send follows the handle
 * to its device, logs the request and then answers from the state of that device. One mutex guards
 * the devices, handles, log and failure list, since tests and the code under test may call from
 * different threads.
 */
#include "tests/common/FakeKeyboardDriver.h"

#include <algorithm>
#include <cstring>

void FakeKeyboardDriver::AddDevice (int index, int deviceId, bool secondary)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Creates the device on first use. A repeated call changes the id and the flag but keeps
    // lights and waiting events.
    auto& device = devices[index];
    device.deviceId = deviceId;
    device.secondary = secondary;
}

void FakeKeyboardDriver::SetLight (int index, int controllerNumber, bool hasLight, bool lit)
{
    const std::lock_guard<std::mutex> sl (lock);
    auto& device = devices[index];
    device.hasLight[(size_t) controllerNumber] = hasLight;
    device.lit[(size_t) controllerNumber] = lit;
}

void FakeKeyboardDriver::PushEvents (int index, const std::vector<std::array<int, 4>>& events)
{
    // The pointer is copied under the lock and signalled after its release, so a woken reader does
    // not run into a lock still held here. Without a registered event the records just wait in the
    // queue.
    juce::WaitableEvent* event = nullptr;
    {
        const std::lock_guard<std::mutex> sl (lock);
        auto& device = devices[index];
        device.pending.insert (device.pending.end(), events.begin(), events.end());
        event = device.event;
    }
    if (event != nullptr)
        event->signal();
}

void FakeKeyboardDriver::SetFailing (Request request, bool fails)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Removing the entry first keeps the list free of duplicates, so one call with false is enough
    // to undo several with true.
    failing.erase (std::remove (failing.begin(), failing.end(), request), failing.end());
    if (fails)
        failing.push_back (request);
}

// Returns copies, which the caller can read without the lock while requests go on.
std::vector<FakeKeyboardDriver::Logged> FakeKeyboardDriver::GetLog (Request request) const
{
    const std::lock_guard<std::mutex> sl (lock);
    std::vector<Logged> matching;
    for (const auto& entry : log)
        if (entry.request == request)
            matching.push_back (entry);
    return matching;
}

void FakeKeyboardDriver::ClearLog()
{
    const std::lock_guard<std::mutex> sl (lock);
    log.clear();
}

int FakeKeyboardDriver::GetNumOpenHandles() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) handles.size();
}

int FakeKeyboardDriver::GetNumRequestsOnClosedHandles() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return requestsOnClosedHandles;
}

bool FakeKeyboardDriver::IsLit (int index, int controllerNumber) const
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto it = devices.find (index);
    // An index that was never added reads as unlit.
    return it != devices.end() && it->second.lit[(size_t) controllerNumber];
}

int FakeKeyboardDriver::Open (const juce::String& path)
{
    const std::lock_guard<std::mutex> sl (lock);
    if (! path.startsWith ("duzazuved-"))
        return invalidHandle;
    // The number behind the first hyphen is the device index, so "duzazuved-3" opens device 3 if
    // it was added.
    const int index = path.fromFirstOccurrenceOf ("-", false, false).getIntValue();
    if (devices.count (index) == 0)
        return invalidHandle;
    handles[nextHandle] = index;
    // Numbers go up with each successful open and are not handed out again, which lets Send
    // recognise a closed handle.
    return nextHandle++;
}

void FakeKeyboardDriver::Close (int handle)
{
    const std::lock_guard<std::mutex> sl (lock);
    handles.erase (handle);
}

bool FakeKeyboardDriver::Send (int handle, Request request, const void* input, int inputSize, void* output, int outputSize)
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto h = handles.find (handle);
    if (h == handles.end())
    {
        // A positive number below the next one to be issued, yet missing from the map, counts as
        // closed. Other unknown handles just fail.
        if (handle > 0 && handle < nextHandle)
            ++requestsOnClosedHandles;
        return false;
    }
    const auto* in = static_cast<const juce::uint8*> (input);
    // Logged before the failure check, so requests that are made to fail show up too. A null input
    // is logged as no bytes, and the thread id lets tests check where a request came from.
    log.push_back ({ h->second, request, std::vector<juce::uint8> (in, in + (in != nullptr ? inputSize : 0)), std::this_thread::get_id() });
    if (std::find (failing.begin(), failing.end(), request) != failing.end())
        return false;

    auto& device = devices[h->second];
    auto* out = static_cast<juce::uint8*> (output);
    switch (request)
    {
        case registerEvent:
            // The input holds the address of the event, not the event itself. The caller keeps
            // ownership and must keep it alive until it is unregistered.
            std::memcpy (&device.event, in, sizeof (device.event));
            // Events pushed before the registration had nobody to signal, so the reader is woken
            // for them now.
            if (! device.pending.empty() && device.event != nullptr)
                device.event->signal();
            return true;
        case unregisterEvent:
            device.event = nullptr;
            return true;
        case readEvents:
        {
            std::fill (out, out + outputSize, (juce::uint8) 0);
            // Only whole records are delivered, each with its first four bytes filled and the rest
            // left at 0.
            const int capacity = outputSize / eventRecordBytes;
            const int n = juce::jmin (capacity, (int) device.pending.size());
            for (int i = 0; i < n; ++i)
                for (int b = 0; b < 4; ++b)
                    out[i * eventRecordBytes + b] = (juce::uint8) device.pending[(size_t) i][(size_t) b];
            device.pending.erase (device.pending.begin(), device.pending.begin() + n);
            // With 10 events waiting and room for 4, 6 remain; without another signal the reader
            // could sleep on them.
            if (! device.pending.empty() && device.event != nullptr)
                device.event->signal();
            return true;
        }
        case getCcParams:
        {
            std::fill (out, out + outputSize, (juce::uint8) 0);
            // Masked to 0 to 127 to stay within the controller range. The reply repeats the number
            // and reports the light as set by SetLight or by a later setLight request.
            const int number = in[0] & 0x7F;
            out[0] = 11;
            out[2] = (juce::uint8) number;
            out[4] = device.lit[(size_t) number] ? 127 : 0;
            out[13] = device.hasLight[(size_t) number] ? 0x80 : 0;
            return true;
        }
        case setLight:
            // Any value above 0 lights the controller, which IsLit and getCcParams then report.
            device.lit[(size_t) (in[0] & 0x7F)] = in[1] > 0;
            return true;
        case getSecondaryFlag:
            out[0] = device.secondary ? 1 : 0;
            return true;
        case getDeviceId:
            // Sends the id with its lowest byte first: 0x01020304 goes out as 4, 3, 2, 1.
            for (int b = 0; b < 4; ++b)
                out[b] = (juce::uint8) (((juce::uint32) device.deviceId >> (8 * b)) & 0xFF);
            return true;
        case getNoteParams:
        case getInfo:
            std::fill (out, out + outputSize, (juce::uint8) 0);
            return true;
        // Accepted without any effect on the device; the log is where tests find what was sent.
        case sendMidi:
        case setCcParams:
            return true;
    }
    return false;
}
