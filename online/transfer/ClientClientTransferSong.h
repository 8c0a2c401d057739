#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class ClientClient;
class TransferWire;

/** Sends one song archive to one device: connects to its listed addresses in order, passes the
    handshake and streams the archive, posting progress, then success or failure, to the open
    transfer dialog. */
class ClientClientTransferSong : public juce::Thread
{
public:
    struct Target
    {
        juce::String songName, songFile, addresses;
        int port = 0, deviceId = 0, lastSessionId = 0;
        juce::String archive;
    };

    ClientClientTransferSong (ClientClient& owner, Target target);
    ~ClientClientTransferSong() override;

    int GetDeviceId() const noexcept { return target.deviceId; }
    void run() override;

private:
    bool Send();
    bool Connect();
    bool SendHandshake (TransferWire& wire);

    ClientClient& owner;
    const Target target;
    std::unique_ptr<juce::StreamingSocket> socket;
};
