#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The byte stream under a transfer wire: a TCP socket in the program, and any other source of
    bytes where the wire's readers are exercised without a network. */
class TransferConnection
{
public:
    virtual ~TransferConnection() = default;

    /** 1 when a read (or write) would not block, 0 after the time-out, -1 on an error. */
    virtual int WaitUntilReady (bool forReading, int timeoutMs) = 0;
    /** The bytes read, up to numBytes; 0 or less when the peer has closed or on an error. */
    virtual int Read (void* destination, int numBytes) = 0;
    /** The bytes written; 0 or less on an error. */
    virtual int Write (const void* source, int numBytes) = 0;
    /** The peer's address as the socket reports it. */
    virtual juce::String GetHostName() const = 0;
    virtual void Close() = 0;

    /** A connection over the socket, which it owns (or only uses, for the borrowed form). */
    static std::unique_ptr<TransferConnection> ForSocket (std::unique_ptr<juce::StreamingSocket> socket);
    static std::unique_ptr<TransferConnection> OnSocket (juce::StreamingSocket& socket);
};
