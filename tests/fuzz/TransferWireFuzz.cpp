// The LAN transfer port's reader, fed the input as the bytes a peer sends on one connection: the
// handshake, the command, the song's name and size and the archive, which is unpacked into the
// scratch library's "Songs" as a received song is. The receiver's numbers and the peer's device
// and address match what the target sets up, so inputs that keep the seed's first bytes get past
// the handshake. What the reader writes back is dropped.

#include "tests/fuzz/FuzzTarget.h"

#include "online/transfer/ClientClient.h"
#include "online/transfer/ClientClientProcess.h"
#include "online/transfer/TransferConnection.h"

#include <cstring>

namespace
{
class InputConnection final : public TransferConnection
{
public:
    InputConnection (const uint8_t* d, size_t n) : data (d), size (n) {}

    // Always ready: at the end of the input a read gives 0, as when the peer closes.
    int WaitUntilReady (bool, int) override { return 1; }
    int Read (void* destination, int numBytes) override
    {
        const auto n = (size_t) juce::jmin ((size_t) juce::jmax (0, numBytes), size - position);
        if (n > 0) // an empty input comes with no data at all
            std::memcpy (destination, data + position, n);
        position += n;
        return (int) n;
    }
    int Write (const void*, int numBytes) override { return numBytes; }
    juce::String GetHostName() const override { return "192.168.1.20"; }
    void Close() override {}

private:
    const uint8_t* data;
    size_t size, position = 0;
};

juce::File transferRoot()
{
    return GetFuzzWorkFolder().getChildFile ("Transfer");
}

ClientClient& receiver()
{
    static ClientClient* service = []
    {
        ClientClient::Settings settings;
        settings.idleTimeoutMs = 100;
        settings.maxArchiveBytes = 4 << 20;
        settings.freeSpace = [] (const juce::File&) { return (juce::int64) 64 << 20; };
        settings.libraryRoot = [] { return transferRoot(); };
        settings.ownDeviceId = [] { return 7; };
        settings.ownSessionId = [] { return 9; };
        settings.refreshLocalDevices = [] { return true; };
        auto* made = new ClientClient (settings);   // kept to the end, as the program's is
        const auto reply = juce::parseXML ("<Reply><User_LocalDevices><D><DeviceID>3</DeviceID>"
                                           "<LocalIPAddresses>192.168.1.20;10.0.0.2</LocalIPAddresses>"
                                           "<LocalPort>21112</LocalPort><LastSessionID>5</LastSessionID></D>"
                                           "</User_LocalDevices></Reply>");
        made->SetLocalDevices (reply.get());
        return made;
    }();
    return *service;
}
} // namespace

TINDERBOLT_FUZZ_TARGET (transfer_wire, "tests/fuzz/seeds/transfer/*.bin")
{
    {
        ClientClientProcess process (receiver(), std::make_unique<InputConnection> (data, size));
        process.Serve();
    }
    // Each input starts from an empty library: a song received before would turn the next into
    // a name conflict that keeps its archive.
    transferRoot().deleteRecursively();
}
