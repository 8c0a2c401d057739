/*
 * Puts a JUCE streaming socket behind the TransferConnection interface. One class serves owned and
 * borrowed sockets, since each call goes through a reference and only the owning pointer differs.
 */
#include "online/transfer/TransferConnection.h"

namespace
{
class SocketConnection final : public TransferConnection
{
public:
    SocketConnection (std::unique_ptr<juce::StreamingSocket> owned, juce::StreamingSocket& s)
        : ownedSocket (std::move (owned)), socket (s)
    {
    }

    int WaitUntilReady (bool forReading, int timeoutMs) override { return socket.waitUntilReady (forReading, timeoutMs); }
    // The false argument means that a read returns what has arrived without waiting for numBytes,
    // so callers must expect short reads.
    int Read (void* destination, int numBytes) override { return socket.read (destination, numBytes, false); }
    int Write (const void* source, int numBytes) override { return socket.write (source, numBytes); }
    juce::String GetHostName() const override { return socket.getHostName(); }
    void Close() override { socket.close(); }

private:
    // Null for a borrowed socket, which then has to outlive this connection.
    std::unique_ptr<juce::StreamingSocket> ownedSocket;
    juce::StreamingSocket& socket;
};
} // namespace

std::unique_ptr<TransferConnection> TransferConnection::ForSocket (std::unique_ptr<juce::StreamingSocket> socket)
{
    // The socket must not be null. Moving the pointer leaves the object where it is, so the
    // reference stays valid.
    auto& s = *socket;
    return std::make_unique<SocketConnection> (std::move (socket), s);
}

std::unique_ptr<TransferConnection> TransferConnection::OnSocket (juce::StreamingSocket& socket)
{
    return std::make_unique<SocketConnection> (nullptr, socket);
}
