#include "platform/AtomicFileWriter.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The targets being written in this process, whose ".tmp" is no leftover.
std::mutex writingLock;
std::multiset<std::string> writing;

struct WritingMark
{
    explicit WritingMark (const juce::File& target) : path (target.getFullPathName().toStdString())
    {
        const std::lock_guard<std::mutex> sl (writingLock);
        writing.insert (path);
    }
    ~WritingMark()
    {
        const std::lock_guard<std::mutex> sl (writingLock);
        writing.erase (writing.find (path));
    }
    std::string path;
};
} // namespace

bool RemoveStaleTemporaryFile (const juce::File& target)
{
    const auto temp = juce::File (target.getFullPathName() + ".tmp");
    const std::lock_guard<std::mutex> sl (writingLock);
    return writing.count (target.getFullPathName().toStdString()) == 0 && temp.existsAsFile() && temp.deleteFile();
}

bool SyncFileToDisk (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;

    const bool ok = ::fsync (fd) == 0;
    ::close (fd);
    return ok;
}

bool ReplaceFileAtomically (const juce::File& source, const juce::File& target)
{
    return std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

bool WriteFileAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    if (! target.getParentDirectory().createDirectory())
        return false;

    const WritingMark mark (target);
    auto temp = juce::File (target.getFullPathName() + ".tmp");
    temp.deleteFile();

    {
        juce::FileOutputStream out (temp);
        if (! out.openedOk())
            return false;

        if (numBytes > 0 && ! out.write (data, numBytes))
        {
            out.flush();
            temp.deleteFile();
            return false;
        }

        out.flush();
        if (out.getStatus().failed())
        {
            temp.deleteFile();
            return false;
        }
    }

    // The stream does not notice a short write (a file-size limit, a full disk): check the size.
    if (temp.getSize() != (juce::int64) numBytes)
    {
        temp.deleteFile();
        return false;
    }

    if (! SyncFileToDisk (temp))
    {
        temp.deleteFile();
        return false;
    }

    // A failed rename leaves the new content in the .tmp file rather than losing it.
    if (! ReplaceFileAtomically (temp, target))
        return false;

    // The rename itself reaches the disk with the folder's entry.
    SyncFileToDisk (target.getParentDirectory());
    return true;
}

bool WriteFileAtomically (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return WriteFileAtomically (target, utf8.getAddress(), utf8.sizeInBytes() - 1);
}
