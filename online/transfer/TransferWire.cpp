/*
 * Moves exact byte counts over a connection that may deliver or accept them in pieces. The integer
 * methods convert byte order and go through ReadExactly or WriteAll, which call WaitUntilReady
 * before each piece. A false result can come after part of the data has moved, so the stream can't
 * be resumed at a known place.
 */
#include "online/transfer/TransferWire.h"

namespace
{
constexpr int sliceMs = 50;
}

// socketConnection is declared before connection, so it is filled when the reference is bound to
// it. The other constructor leaves it empty and borrows a connection that must outlive this
// object.
TransferWire::TransferWire (juce::StreamingSocket& s, int idleMs, std::function<bool()> stop)
    : socketConnection (TransferConnection::OnSocket (s)), connection (*socketConnection), idleTimeoutMs (idleMs),
      shouldStop (std::move (stop))
{
}

TransferWire::TransferWire (TransferConnection& c, int idleMs, std::function<bool()> stop)
    : connection (c), idleTimeoutMs (idleMs), shouldStop (std::move (stop))
{
}

bool TransferWire::WaitUntilReady (bool forReading, int& idleMs)
{
    for (;;)
    {
        if (shouldStop && shouldStop())
            return false;
        const int ready = connection.WaitUntilReady (forReading, sliceMs);
        if (ready < 0)
            return false;
        if (ready > 0)
            return true;
        // Only empty slices count, and the caller resets the sum after each piece moved. A
        // time-out of 120 ends the wait after three slices, at 150.
        idleMs += sliceMs;
        if (idleMs >= idleTimeoutMs)
            return false;
    }
}

bool TransferWire::ReadExactly (void* destination, int numBytes)
{
    auto* out = static_cast<char*> (destination);
    int idleMs = 0;
    while (numBytes > 0)
    {
        if (! WaitUntilReady (true, idleMs))
            return false;
        const int got = connection.Read (out, numBytes);
        if (got <= 0)
            return false;   // readable but nothing: the peer closed
        out += got;
        numBytes -= got;
        idleMs = 0;
    }
    return true;
}

bool TransferWire::WriteAll (const void* source, int numBytes)
{
    auto* in = static_cast<const char*> (source);
    int idleMs = 0;
    while (numBytes > 0)
    {
        if (! WaitUntilReady (false, idleMs))
            return false;
        const int sent = connection.Write (in, numBytes);
        if (sent <= 0)
            return false;
        in += sent;
        numBytes -= sent;
        idleMs = 0;
    }
    return true;
}

bool TransferWire::ReadInt32 (juce::int32& value)
{
    char bytes[4];
    // On failure value is left untouched.
    if (! ReadExactly (bytes, 4))
        return false;
    value = (juce::int32) juce::ByteOrder::littleEndianInt (bytes);
    return true;
}

bool TransferWire::ReadInt64 (juce::int64& value)
{
    char bytes[8];
    if (! ReadExactly (bytes, 8))
        return false;
    value = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes);
    return true;
}

bool TransferWire::WriteInt32 (juce::int32 value)
{
    // Puts the low byte first on any host: 3742, or 0x0E9E, goes out as 9E 0E 00 00.
    const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) value);
    return WriteAll (&le, 4);
}

bool TransferWire::WriteInt64 (juce::int64 value)
{
    const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint64) value);
    return WriteAll (&le, 8);
}
