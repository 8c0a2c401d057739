/*
 * Sends one packed song to one device on a thread of its own. Send() connects, passes the
 * handshake, and writes the command, the name, the archive size and the archive's bytes, giving up
 * at the first step that fails. Order and integer widths must match what ClientClientProcess reads
 * at the other end. Whatever the outcome, the socket is closed, the dialog gets the result and the
 * owner hears last that the transfer ended.
 */
#include "online/transfer/ClientClientTransferSong.h"

#include "app/CustomMessage.h"
#include "app/ServiceSettings.h"
#include "online/transfer/ClientClient.h"
#include "online/transfer/LocalDevice.h"
#include "online/transfer/TransferWire.h"

ClientClientTransferSong::ClientClientTransferSong (ClientClient& o, Target t)
    : juce::Thread ("ClientClientTransferSong Thread"), owner (o), target (std::move (t))
{
}

ClientClientTransferSong::~ClientClientTransferSong()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);   // the connect and every wait are bounded
}

void ClientClientTransferSong::run()
{
    const bool sent = Send();
    // The socket is still null when Send() stopped before a connection was made.
    if (socket != nullptr)
        socket->close();
    ClientClient::PostTransferDialogMessage (sent ? ClientClient::transferSucceeded : ClientClient::transferFailed,
                                             target.deviceId, {});
    PostObjectMessage (&owner, ClientClient::transferEnded, this);
}

bool ClientClientTransferSong::Connect()
{
    // This device is a temporary that only lends its address parsing; its other fields keep their
    // defaults.
    LocalDevice device;
    device.localIPAddresses = target.addresses;
    for (auto& address : device.GetAddresses())
    {
        if (threadShouldExit())
            return false;
        // The test service keeps every connection on this computer.
        if (ServiceSettings::IsTestService() && address != "127.0.0.1")
            continue;
        // Each address gets a fresh socket, and only a connected one is moved into the member.
        auto candidate = std::make_unique<juce::StreamingSocket>();
        if (candidate->connect (address, target.port, owner.GetSettings().connectTimeoutMs))
        {
            socket = std::move (candidate);
            return true;
        }
    }
    return false;
}

bool ClientClientTransferSong::SendHandshake (TransferWire& wire)
{
    juce::int32 answer = 0;
    // The answer is read only after all four numbers are written. The session id must equal the
    // receiver's current one, so an outdated device entry is refused.
    return wire.WriteInt32 (owner.GetOwnDeviceId()) && wire.WriteInt32 (owner.GetOwnSessionId())
           && wire.WriteInt32 (target.deviceId) && wire.WriteInt32 (target.lastSessionId)
           && wire.ReadInt32 (answer) && answer == TransferWire::accepted;
}

bool ClientClientTransferSong::Send()
{
    if (! juce::File (target.songFile).getParentDirectory().isDirectory() || ! Connect())
        return false;

    TransferWire wire (*socket, owner.GetSettings().idleTimeoutMs, [this] { return threadShouldExit(); });
    if (! SendHandshake (wire))
        return false;

    const auto name = target.songName.toUTF8();
    // sizeInBytes() counts the terminating zero, which is not sent: "Añ" gives 4, so 3 bytes go
    // out.
    const auto nameBytes = (juce::int32) name.sizeInBytes() - 1;
    if (! wire.WriteInt32 (TransferWire::sendSongCommand) || ! wire.WriteInt32 (1)
        || ! wire.WriteInt32 (nameBytes) || ! wire.WriteAll (name.getAddress(), nameBytes))
        return false;

    juce::FileInputStream in (juce::File (target.archive));
    if (! in.openedOk())
    {
        // The receiver rejects a size of 0, so it ends its side without waiting for archive data.
        wire.WriteInt64 (0);   // no song
        return false;
    }
    const auto size = in.getTotalLength();
    if (! wire.WriteInt64 (size))
        return false;

    juce::HeapBlock<char> block (TransferWire::blockSize);
    juce::int64 sent = 0;
    while (sent < size)
    {
        // A read may return less than a block, so progress counts the bytes really read. If the
        // file ends before the announced size, the transfer fails.
        const int chunk = in.read (block.get(), TransferWire::blockSize);
        if (chunk <= 0 || ! wire.WriteAll (block.get(), chunk))
            return false;
        sent += chunk;
        // Inside the loop size is above 0, so the division is defined; 3000 of 4000 bytes posts
        // "75".
        ClientClient::PostTransferDialogMessage (ClientClient::transferProgress, target.deviceId,
                                                 juce::String (juce::roundToInt ((double) sent * 100.0 / (double) size)));
    }
    return true;
}
