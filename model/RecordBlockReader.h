#pragma once

#include <juce_core/juce_core.h>

/** The binary blocks inside the model's XML (compact notes, automation points) are written in
    the framework's memory-block text: the byte count in decimal, a full stop, then one character
    per 6 bits, low bits first. This reader walks such a text record by record without trusting
    either the text's byte count or the element's record count: nothing is allocated, and only
    whole records that the text really carries are returned.

    A block is refused (no records) unless its prefix is all digits and promises no more bytes
    than the characters after the full stop hold. Plain object, any thread. */
class RecordBlockReader
{
public:
    static constexpr size_t maxRecordSize = 32;

    /** maxRecords is the element's "count"; at most that many records are read. */
    RecordBlockReader (const juce::String& text, size_t recordSize, int maxRecords) noexcept;

    /** Whole records available: min(maxRecords, prefix bytes / record size); 0 for a bad block. */
    int GetNumRecords() const noexcept { return numRecords; }

    /** Fills the next record's bytes; false when all available records were read. */
    bool ReadNext (juce::uint8* record) noexcept;

    /** Little-endian fields of a record. */
    static double ReadDouble (const juce::uint8* bytes) noexcept;
    static juce::int64 ReadInt64 (const juce::uint8* bytes) noexcept;
    static void WriteDouble (juce::uint8* bytes, double value) noexcept;
    static void WriteInt64 (juce::uint8* bytes, juce::int64 value) noexcept;

    /** The block text of an element: its one text node shared without a copy, else all of its text. */
    static juce::String GetBlockText (const juce::XmlElement& element);

private:
    int nextSixBits() noexcept;

    juce::String text; // shares the caller's storage
    juce::String::CharPointerType cursor;
    size_t recordSize;
    int numRecords = 0, recordsRead = 0;
    juce::uint32 bitBuffer = 0;
    int bitsInBuffer = 0;
};

/** The text of a block, as the framework's memory block writes it. */
juce::String EncodeRecordBlock (const juce::MemoryBlock& block);
