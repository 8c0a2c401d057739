/*
 * Unpacks a ZIP archive in two passes over the same entries. The first only reads: each name goes
 * through CheckedRelativePath, then the entry's type, the running size total and, through
 * PathStaysInside, what already lies on disk are checked. The second writes each file to a
 * temporary and puts it in place once its length is right. The outcome is set ahead of each pass,
 * so a return from the first says refused with nothing written, while a return from the second
 * says failed and can leave earlier entries in place.
 */
#include "online/updater/ArchiveUnpacker.h"

#include "platform/SystemQueries.h"
#include "platform/Utf8Text.h"

#include <sys/stat.h>

#include <cstring>

namespace
{
// lstat looks at the link itself. stat would follow it, and a link whose target is gone would pass
// for a missing file. When the call fails, exists is false and so is the result.
bool IsLinkOrMissingDirectory (const juce::File& file, bool& exists)
{
    struct stat info {};
    exists = ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    return exists && S_ISLNK (info.st_mode);
}

/** True when no existing part of the path below the root (the root's own folders excluded) is a
    link, and nothing that must be a folder is a file. */
bool PathStaysInside (const juce::File& root, const juce::String& relative, bool isFolder)
{
    auto parts = juce::StringArray::fromTokens (relative, "/", {});
    parts.removeEmptyStrings();
    auto current = root;
    for (int i = 0; i < parts.size(); ++i)
    {
        current = current.getChildFile (parts[i]);
        bool exists = false;
        if (IsLinkOrMissingDirectory (current, exists))
            return false;
        const bool last = i == parts.size() - 1;
        // Every part but the last must be a folder if it exists, and so must the last for a folder
        // entry. For "a/b.txt" an existing "a" must be a folder and an existing "b.txt" must not
        // be one; parts that do not exist yet pass.
        if (exists && (! last || isFolder) && ! current.isDirectory())
            return false;
        if (exists && last && ! isFolder && current.isDirectory())
            return false;
    }
    return true;
}
} // namespace

// The result is rebuilt from the accepted parts: "./a//b\c/" gives "a/b/c/". "a/../b" gives empty
// even though it would end up inside, and so does a name with nothing left, such as "./". Callers
// must treat empty as a refusal.
juce::String ArchiveUnpacker::CheckedRelativePath (const juce::String& entryName)
{
    // Names must be well-formed UTF-8: the framework's strings trust their encoding, and a name
    // cut inside a character would be read past its end.
    const char* raw = entryName.toRawUTF8();
    if (! Utf8Text::IsWellFormed (raw, std::strlen (raw)))
        return {};
    const auto name = entryName.replaceCharacter ('\\', '/');
    // With the backslashes already turned, "C:\x" arrives as "C:/x" and is caught by its colon, as
    // is "C:x".
    if (name.isEmpty() || name.startsWithChar ('/') || name.containsChar (0) || (name.length() >= 2 && name[1] == ':'))
        return {};
    juce::StringArray kept;
    for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
    {
        if (part.isEmpty() || part == ".")
            continue;
        // The framework takes a part that starts with "~" for a home folder, whatever stands before it.
        if (part == ".." || part.startsWithChar ('~'))
            return {};
        kept.add (part);
    }
    // The closing slash is kept because Unpack tells folder entries from files by it.
    return kept.joinIntoString ("/") + (name.endsWithChar ('/') && ! kept.isEmpty() ? "/" : "");
}

ArchiveUnpacker::Result ArchiveUnpacker::Unpack (const juce::File& archive, const juce::File& destination)
{
    return Unpack (archive, destination, Limits());
}

ArchiveUnpacker::Result ArchiveUnpacker::Unpack (const juce::File& archive, const juce::File& destination, const Limits& limits,
                                                 const std::function<bool()>& shouldAbort)
{
    Result result;
    juce::ZipFile zip (archive);
    // No entries is accepted only for a file of up to 22 bytes; a larger one is taken as
    // unreadable. An accepted empty archive runs through both loops and ends as unpacked with 0
    // bytes.
    if (! archive.existsAsFile() || (zip.getNumEntries() == 0 && archive.getSize() > 22))
    {
        result.reason = "the archive cannot be read";
        return result;
    }

    // The pre-pass: nothing is written unless every entry passes.
    result.outcome = Outcome::refused;
    juce::int64 total = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto relative = CheckedRelativePath (entry->filename);
        if (relative.isEmpty())
        {
            result.reason = "an entry is absolute or leaves the folder";
            return result;
        }
        // A link entry, by its flag or by its Unix file type.
        const auto unixType = (entry->externalFileAttributes >> 16) & 0170000u;
        if (entry->isSymbolicLink || unixType == 0120000u)
        {
            result.reason = "an entry is a link";
            return result;
        }
        // Reaching the cap exactly is allowed: with a cap of 100 and 70 counted so far, an entry
        // of 30 passes and one of 31 is refused.
        if (entry->uncompressedSize < 0 || total + entry->uncompressedSize > limits.maxTotalBytes)
        {
            result.reason = "the archive is larger than allowed";
            return result;
        }
        total += entry->uncompressedSize;
        if (! PathStaysInside (destination, relative, relative.endsWithChar ('/')))
        {
            result.reason = "an entry would be written through a link or over a folder";
            return result;
        }
    }
    // A negative figure skips this check, and a total equal to the free space passes.
    const auto free = limits.freeSpace ? limits.freeSpace (destination) : SystemQueries::GetFreeDiskSpace (destination);
    if (free >= 0 && total > free)
    {
        result.reason = "the archive does not fit in the free space";
        return result;
    }

    result.outcome = Outcome::failed;
    if (! destination.isDirectory() && ! destination.createDirectory())
    {
        result.reason = "the destination cannot be created";
        return result;
    }
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        // Asked once per entry, so an entry already being written is finished first.
        if (shouldAbort && shouldAbort())
        {
            result.reason = "cancelled";
            return result;
        }
        const auto* entry = zip.getEntry (i);
        const auto relative = CheckedRelativePath (entry->filename);
        const auto target = destination.getChildFile (relative);
        if (relative.endsWithChar ('/'))
        {
            if (! target.createDirectory())
            {
                result.reason = "a folder cannot be created";
                return result;
            }
            continue;
        }
        // An archive need not list a folder before the files in it, so the parents are made here;
        // a folder that already exists counts as success.
        if (! target.getParentDirectory().createDirectory())
        {
            result.reason = "a folder cannot be created";
            return result;
        }
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        if (in == nullptr)
        {
            result.reason = "an entry cannot be read";
            return result;
        }
        // Until the swap below, an existing target keeps its old content, and the temporary is
        // deleted on every early return. It is declared outside the block so that the stream is
        // closed before the swap.
        juce::TemporaryFile temporary (target);
        {
            juce::FileOutputStream out (temporary.getFile(), 65536);
            if (! out.openedOk())
            {
                result.reason = "an entry cannot be written";
                return result;
            }
            juce::HeapBlock<char> buffer (65536);
            juce::int64 written = 0;
            for (;;)
            {
                const int got = in->read (buffer, 65536);
                if (got <= 0)
                    break;
                written += got;
                // Checked before the write, so the surplus never reaches the disk: an entry
                // declared as 10 bytes that yields 11 stops here.
                if (written > entry->uncompressedSize)
                {
                    result.reason = "an entry is larger than it says";
                    return result;
                }
                if (! out.write (buffer, (size_t) got))
                {
                    result.reason = "an entry cannot be written";
                    return result;
                }
            }
            out.flush();
            // The loop also ends on a read error, which shows up here as a short count: 60 bytes
            // of a declared 100 is damage.
            if (out.getStatus().failed() || written != entry->uncompressedSize)
            {
                result.reason = "an entry is damaged";
                return result;
            }
            result.bytesWritten += written;
        }
        if (! temporary.overwriteTargetFileWithTemporary())
        {
            result.reason = "an entry cannot be put in place";
            return result;
        }
    }
    result.outcome = Outcome::unpacked;
    return result;
}
