#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <juce_core/juce_core.h>

/** The panel side of the ReWire library: the fifteen functions a panel application calls. The
    library itself is another maker's; a build finds it through `LoadRewireLibrary`, which tries
    its file names in order and takes the first one that loads and exports every function. No
    such library exists on Linux, so a normal run never connects; tests install a fake device
    through `SetRewireLibraryFactoryForTest`.

    Every function returns 1 on success, as the library does. Channels: 0 the library's idle
    channel, 1 panel to device, 2 device to panel. `ComCheckConnection` gives 111 while the
    device is connected. Called on the message thread and the panel's real-time thread, never
    at once for one channel. */
class RewireLibrary
{
public:
    virtual ~RewireLibrary() = default;

    static constexpr int ok = 1;
    static constexpr int connected = 111;

    virtual int Open (int argument) = 0;
    virtual int IsCloseOK (bool& closeOk) = 0;
    virtual int Close() = 0;
    virtual int IsMixerAppRunning (bool& running) = 0;
    virtual int LoadDevice (const char* name) = 0;
    virtual int UnloadDevice (const char* name) = 0;
    virtual int ComConnect (const char* signature, uint32_t& handle) = 0;
    virtual int ComCheckConnection (uint32_t handle) = 0;
    virtual int ComDisconnect (uint32_t handle) = 0;
    virtual int ComDoesMessageFit (uint32_t handle, int size, bool& fits) = 0;
    virtual int ComSend (uint32_t handle, int channel, const void* data, int size) = 0;
    /** Reads one whole transfer of up to `capacity` bytes; `size` is what it held. */
    virtual int ComRead (uint32_t handle, int channel, void* data, int capacity, int& size) = 0;
    virtual int ComBytesAvailable (uint32_t handle, int channel, int& bytes) = 0;
    virtual int RegisterDevice (const char* path) = 0;
    virtual int UnregisterDevice (const char* path) = 0;
};

/** The library's file names, tried in this order. */
juce::StringArray GetRewireLibraryNames();

/** The first of `GetRewireLibraryNames` that loads and exports every panel function; null when
    none does (always, on a machine without ReWire). With a test factory set, its library. */
std::unique_ptr<RewireLibrary> LoadRewireLibrary();

void SetRewireLibraryFactoryForTest (std::function<std::unique_ptr<RewireLibrary>()> factory);
