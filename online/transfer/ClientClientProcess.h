#pragma once

#include "online/transfer/TransferConnection.h"

#include <juce_core/juce_core.h>

#include <memory>

class ClientClient;
class TransferWire;

/** Serves one incoming connection: the handshake, then at most one song. Every read is bounded
    by the idle time-out and every size by its cap, and a receive that does not complete deletes
    its partial archive. */
class ClientClientProcess : public juce::Thread
{
public:
    ClientClientProcess (ClientClient& owner, std::unique_ptr<juce::StreamingSocket> connection);
    ClientClientProcess (ClientClient& owner, std::unique_ptr<TransferConnection> connection);
    ~ClientClientProcess() override;

    /** Serve, then closes the connection and tells the owner. */
    void run() override;

    /** The whole exchange on the calling thread: the handshake, then at most one song. */
    void Serve();

private:
    bool CheckHandshake (TransferWire& wire);
    void ReceiveSong (TransferWire& wire, int commandValue);
    bool CopyArchive (TransferWire& wire, const juce::File& archive, juce::int64 size);

    ClientClient& owner;
    std::unique_ptr<TransferConnection> connection;
};
