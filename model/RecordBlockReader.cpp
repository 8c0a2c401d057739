/*
 * Unpacks fixed-size records from the counted text that the XML carries, and converts the fields
 * inside them. The constructor checks the whole text once and settles how many records may be
 * read; ReadNext then decodes six bits at a time. Cursor and bit buffer carry over between calls,
 * so records come out once and in order.
 */
#include "model/RecordBlockReader.h"

#include <cstring>

namespace
{
// The framework's decoding table, indexed by character - 43: characters inside this range count
// as 6 bits (those outside the alphabet as 0), every other character is skipped.
constexpr juce::int8 decodingTable[] = {
    63, 0, 0, 0, 0, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 0, 0, 0, 0, 0, 0, 0,
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
    0, 0, 0, 0, 0, 0, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52
};

constexpr int decode (juce::juce_wchar c) noexcept
{
    const auto index = (juce::int64) c - 43;
    return (index >= 0 && index < (juce::int64) sizeof (decodingTable)) ? decodingTable[index] : -1;
}
} // namespace

// Each early return leaves numRecords at zero, so a refused block yields nothing. The cursor
// points into the member text, so text has to be declared before it.
RecordBlockReader::RecordBlockReader (const juce::String& t, size_t size, int maxRecords) noexcept
    : text (t), cursor (text.getCharPointer()), recordSize (size)
{
    if (recordSize == 0 || recordSize > maxRecordSize || maxRecords <= 0)
        return;

    // The prefix: digits only, up to the first full stop.
    juce::uint64 promisedBytes = 0;
    int digits = 0;
    auto p = text.getCharPointer();

    for (;; ++digits)
    {
        const auto c = p.getAndAdvance();
        if (c == '.')
            break;
        // Testing the limit before multiplying keeps the count far inside 64 bits. A text without
        // a full stop ends here too, as its terminating zero is no digit.
        if (c < '0' || c > '9' || promisedBytes > (juce::uint64) 1 << 40)
            return;
        promisedBytes = promisedBytes * 10 + (juce::uint64) (c - '0');
    }

    if (digits == 0)
        return;

    juce::uint64 payloadCharacters = 0;
    for (auto q = p; ! q.isEmpty();)
        if (decode (q.getAndAdvance()) >= 0)
            ++payloadCharacters;

    // Four usable characters hold 24 bits: a promise of 3 bytes passes, one of 4 is refused.
    if (promisedBytes > payloadCharacters * 6 / 8)
        return;

    cursor = p;
    // 100 promised bytes and 24-byte records give 4 records; the last 4 bytes are ignored.
    numRecords = (int) juce::jmin ((juce::uint64) maxRecords, promisedBytes / recordSize);
}

int RecordBlockReader::nextSixBits() noexcept
{
    while (! cursor.isEmpty())
    {
        const int value = decode (cursor.getAndAdvance());
        if (value >= 0)
            return value;
    }
    return -1;
}

bool RecordBlockReader::ReadNext (juce::uint8* record) noexcept
{
    if (recordsRead >= numRecords)
        return false;

    // Six-bit groups do not line up with bytes, so leftover bits stay for the next one. Values 1
    // and 2 give 1 + (2 << 6) = 129 as the first byte and leave 4 bits.
    for (size_t i = 0; i < recordSize; ++i)
    {
        while (bitsInBuffer < 8)
        {
            const int value = nextSixBits();
            if (value < 0)
                return false; // cannot happen for a block the constructor accepted
            bitBuffer |= (juce::uint32) value << bitsInBuffer;
            bitsInBuffer += 6;
        }

        record[i] = (juce::uint8) (bitBuffer & 0xff);
        bitBuffer >>= 8;
        bitsInBuffer -= 8;
    }

    ++recordsRead;
    return true;
}

double RecordBlockReader::ReadDouble (const juce::uint8* bytes) noexcept
{
    const auto bits = (juce::uint64) ReadInt64 (bytes);
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// Going from the last byte down makes bytes[0] the lowest: 1, 2 and six zeros give 513 on any
// host.
juce::int64 RecordBlockReader::ReadInt64 (const juce::uint8* bytes) noexcept
{
    juce::uint64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return (juce::int64) value;
}

void RecordBlockReader::WriteDouble (juce::uint8* bytes, double value) noexcept
{
    juce::uint64 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    WriteInt64 (bytes, (juce::int64) bits);
}

void RecordBlockReader::WriteInt64 (juce::uint8* bytes, juce::int64 value) noexcept
{
    auto bits = (juce::uint64) value;
    for (int i = 0; i < 8; ++i, bits >>= 8)
        bytes[i] = (juce::uint8) (bits & 0xff);
}

juce::String RecordBlockReader::GetBlockText (const juce::XmlElement& element)
{
    if (auto* first = element.getFirstChildElement())
        if (first->isTextElement() && first->getNextElement() == nullptr)
            return first->getText();

    return element.getAllSubText();
}

// The reader needs the byte count in front; plain Base64 without it would be refused.
juce::String EncodeRecordBlock (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}
