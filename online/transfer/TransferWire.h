#pragma once

#include "online/transfer/TransferConnection.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Bounded reads and writes on a transfer connection. Every wait is cut into short slices so
    that a stop ends it at once, and a peer that sends (or takes) nothing for the idle time-out
    ends the connection. Integers travel little-endian. */
class TransferWire
{
public:
    TransferWire (juce::StreamingSocket& socket, int idleTimeoutMs, std::function<bool()> shouldStop);
    TransferWire (TransferConnection& connection, int idleTimeoutMs, std::function<bool()> shouldStop);

    bool ReadExactly (void* destination, int numBytes);
    bool WriteAll (const void* source, int numBytes);

    bool ReadInt32 (juce::int32& value);
    bool ReadInt64 (juce::int64& value);
    bool WriteInt32 (juce::int32 value);
    bool WriteInt64 (juce::int64 value);

    /** The handshake's answers and the one command. */
    static constexpr juce::int32 accepted = 10101, refused = 11010, sendSongCommand = 3742;
    static constexpr int blockSize = 65536;

private:
    bool WaitUntilReady (bool forReading, int& idleMs);

    std::unique_ptr<TransferConnection> socketConnection;
    TransferConnection& connection;
    const int idleTimeoutMs;
    const std::function<bool()> shouldStop;
};
