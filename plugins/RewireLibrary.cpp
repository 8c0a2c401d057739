/*
 * Binds a dynamic library's C entry points to the RewireLibrary interface, so callers work with an
 * object instead of raw function pointers. LoadRewireLibrary first asks the factory a test may
 * have set; otherwise it walks the file names and gives each to DynamicRewireLibrary::Load, which
 * opens the file and resolves its exports before handing the object out. After that each virtual
 * call passes straight through to one pointer, and the library's result code comes back unchanged.
 */
#include "plugins/RewireLibrary.h"

namespace
{
// Held in a function-local static, so it is constructed on first use, whichever caller comes
// first.
std::function<std::unique_ptr<RewireLibrary>()>& TestFactory()
{
    static std::function<std::unique_ptr<RewireLibrary>()> factory;
    return factory;
}

/** The library's panel functions, resolved by name; the object exists only when all are. */
class DynamicRewireLibrary : public RewireLibrary
{
public:
    // Gives null when the file does not open or an export is missing; the half-filled object is
    // then destroyed together with its handle. The constructor is private, hence the plain new
    // instead of make_unique.
    static std::unique_ptr<RewireLibrary> Load (const juce::String& fileName)
    {
        auto library = std::unique_ptr<DynamicRewireLibrary> (new DynamicRewireLibrary());
        if (! library->handle.open (fileName) || ! library->Resolve())
            return nullptr;
        return library;
    }

    int Open (int argument) override                          { return open (argument); }
    int IsCloseOK (bool& closeOk) override                   { return isCloseOk (&closeOk); }
    int Close() override                                      { return close(); }
    int IsMixerAppRunning (bool& running) override            { return isMixerAppRunning (&running); }
    int LoadDevice (const char* name) override                { return loadDevice (name); }
    int UnloadDevice (const char* name) override              { return unloadDevice (name); }
    int ComConnect (const char* signature, uint32_t& h) override { return comConnect (signature, &h); }
    int ComCheckConnection (uint32_t h) override              { return comCheckConnection (h); }
    int ComDisconnect (uint32_t h) override                   { return comDisconnect (h); }
    int ComDoesMessageFit (uint32_t h, int size, bool& fits) override { return comDoesMessageFit (h, size, &fits); }
    int ComSend (uint32_t h, int channel, const void* data, int size) override { return comSend (h, channel, data, size); }
    int ComRead (uint32_t h, int channel, void* data, int capacity, int& size) override
    {
        return comRead (h, channel, data, capacity, &size);
    }
    int ComBytesAvailable (uint32_t h, int channel, int& bytes) override { return comBytesAvailable (h, channel, &bytes); }
    int RegisterDevice (const char* path) override            { return registerDevice (path); }
    int UnregisterDevice (const char* path) override          { return unregisterDevice (path); }

private:
    DynamicRewireLibrary() = default;

    // The function type is deduced from the member passed in, so the cast follows the member's
    // declaration below. A wrong signature there would compile and fail only when called.
    template <typename Function>
    bool Get (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (handle.getFunction (name));
        return function != nullptr;
    }

    // The chain stops at the first missing name and leaves the later pointers null, which is why
    // Load must discard the object on false. The forwarding methods call their pointers without a
    // null check.
    bool Resolve()
    {
        return Get (open, "RWPOpenImp") && Get (isCloseOk, "RWPIsCloseOKImp") && Get (close, "RWPCloseImp")
               && Get (isMixerAppRunning, "RWIsReWireMixerAppRunningImp") && Get (loadDevice, "RWPLoadDeviceImp")
               && Get (unloadDevice, "RWPUnloadDeviceImp") && Get (comConnect, "RWPComConnectImp")
               && Get (comCheckConnection, "RWPComCheckConnectionImp") && Get (comDisconnect, "RWPComDisconnectImp")
               && Get (comDoesMessageFit, "RWPComDoesMessageFitImp") && Get (comSend, "RWPComSendImp")
               && Get (comRead, "RWPComReadImp") && Get (comBytesAvailable, "RWPComBytesAvailableImp")
               && Get (registerDevice, "RWPRegisterDeviceImp") && Get (unregisterDevice, "RWPUnregisterDeviceImp");
    }

    // The pointers below lead into this library's code and hold only while the handle is open.
    juce::DynamicLibrary handle;
    int (*open) (int) = nullptr;
    int (*isCloseOk) (bool*) = nullptr;
    int (*close)() = nullptr;
    int (*isMixerAppRunning) (bool*) = nullptr;
    int (*loadDevice) (const char*) = nullptr;
    int (*unloadDevice) (const char*) = nullptr;
    int (*comConnect) (const char*, uint32_t*) = nullptr;
    int (*comCheckConnection) (uint32_t) = nullptr;
    int (*comDisconnect) (uint32_t) = nullptr;
    int (*comDoesMessageFit) (uint32_t, int, bool*) = nullptr;
    int (*comSend) (uint32_t, int, const void*, int) = nullptr;
    int (*comRead) (uint32_t, int, void*, int, int*) = nullptr;
    int (*comBytesAvailable) (uint32_t, int, int*) = nullptr;
    int (*registerDevice) (const char*) = nullptr;
    int (*unregisterDevice) (const char*) = nullptr;
};
} // namespace

juce::StringArray GetRewireLibraryNames() { return { "ReWireDebug.dll", "ReWireBeta.dll", "ReWire.dll" }; }

std::unique_ptr<RewireLibrary> LoadRewireLibrary()
{
    // A set factory has the last word: if it returns null, the file names are not tried.
    if (auto& factory = TestFactory())
        return factory();
    for (const auto& name : GetRewireLibraryNames())
        if (auto library = DynamicRewireLibrary::Load (name))
            return library;
    return nullptr;
}

void SetRewireLibraryFactoryForTest (std::function<std::unique_ptr<RewireLibrary>()> factory)
{
    // An empty function restores the search by file name.
    TestFactory() = std::move (factory);
}
