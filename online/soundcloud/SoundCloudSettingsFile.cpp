/*
 * Loads and saves the SoundCloud account tree, checking the bytes before the framework parses
 * them. Load limits the size, then has Scanner walk the whole stream once without building
 * anything, and only then calls readFromData. Scanner moves a single position forward and stops at
 * the first violation, so a failed scan can't be resumed. Save replaces the file atomically.
 */
#include "online/soundcloud/SoundCloudSettingsFile.h"

#include "app/FileHelpers.h"
#include "platform/AtomicFileWriter.h"
#include "platform/RecycleBin.h"
#include "platform/Utf8Text.h"

namespace
{
constexpr int maxDepth = 16;
constexpr juce::int64 maxFileSize = 1 << 20;
constexpr juce::uint8 stringMarker = 5;   // the framework's mark of a text value

/** Walks the stream format with every read checked against the bytes left, and every name and
    text checked as well-formed UTF-8 (the framework's reader trusts their encoding). */
class Scanner
{
public:
    Scanner (const void* d, size_t n) : data (static_cast<const juce::uint8*> (d)), size (n) {}

    // Follows the stream's order: type name, property count, name and value pairs, child count,
    // then the children by recursion. The root has depth 0, so 17 nested levels pass and an 18th
    // is refused, which bounds the stack.
    bool Tree (int depth)
    {
        if (depth > maxDepth || ! String (true))
            return false;
        int count = 0;
        if (! Count (count))
            return false;
        for (int i = 0; i < count; ++i)
            if (! String (true) || ! Value())
                return false;
        if (! Count (count))
            return false;
        for (int i = 0; i < count; ++i)
            if (! Tree (depth + 1))
                return false;
        return true;
    }

    bool AtEnd() const noexcept { return pos == size; }

private:
    bool String (bool nonEmpty)
    {
        const auto start = pos;
        while (pos < size && data[pos] != 0)
            ++pos;
        if (pos >= size || ! Utf8Text::IsWellFormed (data + start, pos - start))
            return false;
        ++pos;
        // pos is already past the terminator here, so an empty string spans 1 byte and "login"
        // spans 6.
        return ! nonEmpty || pos - start > 1;
    }

    // The first byte holds the number of value bytes in its low 7 bits and the sign in its top
    // bit; the value follows, lowest byte first. The bytes 02 2C 01 give 300, and 82 2C 01 give
    // -300.
    bool CompressedInt (int& value)
    {
        if (pos >= size)
            return false;
        const auto sizeByte = data[pos++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || size - pos < (size_t) numBytes)
            return false;
        juce::uint32 v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= (juce::uint32) data[pos++] << (8 * i);
        // Keeps the magnitude within an int, so neither the cast nor the negation can overflow.
        if (v > 0x7fffffff)
            return false;
        value = (sizeByte & 0x80) != 0 ? -(int) v : (int) v;
        return true;
    }

    /** A count of items that each take at least one byte. */
    bool Count (int& count)
    {
        return CompressedInt (count) && count >= 0 && (size_t) count <= size - pos;
    }

    bool Value()
    {
        int numBytes = 0;
        if (! CompressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > size - pos)
            return false;
        if (numBytes == 0)
            return true;
        const auto marker = data[pos];
        // Lists carry counts of their own; the file has no use for them.
        if (marker == 7 || marker == 0 || marker > 9)
            return false;
        // numBytes includes the marker and is at least 1 here, so the subtraction can't wrap.
        if (marker == stringMarker && ! Utf8Text::IsWellFormed (data + pos + 1, (size_t) numBytes - 1))
            return false;
        pos += (size_t) numBytes;
        return true;
    }

    const juce::uint8* data;
    size_t size;
    size_t pos = 0;
};
} // namespace

juce::File SoundCloudSettingsFile::GetFile()
{
    const auto folder = GetUserDirectory();
    return folder.isEmpty() ? juce::File() : juce::File (folder).getChildFile ("SCUser");
}

bool SoundCloudSettingsFile::IsWellFormed (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    Scanner scanner (data, size);
    // Bytes left over after the root tree also make the data invalid.
    return scanner.Tree (0) && scanner.AtEnd();
}

juce::ValueTree SoundCloudSettingsFile::Load (const juce::File& file)
{
    if (file == juce::File())
        return {};
    if (file.isDirectory())
    {
        MoveToTrash (file);
        return {};
    }
    if (! file.existsAsFile())
        return {};
    juce::MemoryBlock bytes;
    // The order matters: the size test keeps a file over 1048576 bytes out of memory, and the scan
    // has to pass before readFromData sees the bytes. Whatever fails falls through to the
    // deletion, so the next Load starts without a file.
    if (file.getSize() <= maxFileSize && file.loadFileAsData (bytes) && IsWellFormed (bytes.getData(), bytes.getSize()))
    {
        auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        if (tree.isValid())
            return tree;
    }
    file.deleteFile();
    return {};
}

bool SoundCloudSettingsFile::Save (const juce::File& file, const juce::ValueTree& tree)
{
    if (file == juce::File())
        return false;
    // A folder of this name would stand in the way of the file that is about to be written.
    if (file.isDirectory())
        MoveToTrash (file);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return WriteFileAtomically (file, out.getData(), out.getDataSize());
}
