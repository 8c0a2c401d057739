#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Unpacks a ZIP archive into a folder, checked first: the archive is refused before anything is
    written when an entry is absolute, leaves the folder ("../"), is a link or would be written
    through one, or when the total unpacked size exceeds the cap or the free space. While writing,
    an entry that grows past its declared size ends the unpack. The content library, store
    packages and received songs all unpack through here. Any thread. */
class ArchiveUnpacker
{
public:
    enum class Outcome { unpacked, refused, failed };

    struct Limits
    {
        juce::int64 maxTotalBytes = (juce::int64) 64 << 30;
        /** The free space under a folder, in bytes; statvfs unless tests inject another. */
        std::function<juce::int64 (const juce::File&)> freeSpace;
    };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        juce::String reason;   // for the log: names the entry, never the folder's owner
        juce::int64 bytesWritten = 0;
        bool ok() const noexcept { return outcome == Outcome::unpacked; }
    };

    static Result Unpack (const juce::File& archive, const juce::File& destination, const Limits& limits,
                          const std::function<bool()>& shouldAbort = {});
    static Result Unpack (const juce::File& archive, const juce::File& destination);

    /** The entry's path below the destination ('\' read as '/'), or empty when it is not a
        plain relative path inside it. */
    static juce::String CheckedRelativePath (const juce::String& entryName);
};
