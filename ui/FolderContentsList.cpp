/*
 * Reads one folder in short slices on a shared background thread and keeps the result as a sorted
 * vector that the message thread reads under a lock. A refresh stops the running scan, empties the
 * vector and registers this object with the thread. Each useTimeSlice call then filters and sorts
 * a batch, merges it in and asks for another turn until the folder ends. Listeners get a change
 * message and read the entries again by index, so an index holds only until the next merge.
 */
#include "ui/FolderContentsList.h"

#include "platform/FolderListing.h"
#include "platform/Threading.h"

#include <algorithm>
#include <iterator>

FolderContentsList::FolderContentsList (const juce::FileFilter* f, juce::TimeSliceThread& t) : filter (f), thread (t) {}

FolderContentsList::~FolderContentsList()
{
    StopSearching();
}

void FolderContentsList::setDirectory (const juce::File& folder)
{
    TB_ASSERT_MESSAGE_THREAD;
    // The flag lets the first call through even for an empty file, which equals the initial root.
    if (folder == root && directorySet)
        return;
    directorySet = true;
    root = folder;
    refresh();
}

void FolderContentsList::refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    StopSearching();
    {
        const juce::ScopedLock sl (lock);
        files.clear();
    }
    // Sent even when the folder does not exist, so that a view drops the old rows.
    sendChangeMessage();
    if (root.isDirectory())
    {
        // Set before the thread can run a slice: a small folder may end at once, and setting the
        // flag afterwards would leave it true with no scan to clear it.
        searching = true;
        thread.addTimeSliceClient (this);
    }
}

void FolderContentsList::StopSearching()
{
    // Waits for a slice under way to end; the listing is then no longer the thread's.
    thread.removeTimeSliceClient (this);
    listing.reset();
    searching = false;
}

int FolderContentsList::getNumFiles() const
{
    const juce::ScopedLock sl (lock);
    return (int) files.size();
}

bool FolderContentsList::getFileInfo (int index, FileInfo& result) const
{
    const juce::ScopedLock sl (lock);
    if (! juce::isPositiveAndBelow (index, (int) files.size()))
        return false;
    result = files[(size_t) index];
    return true;
}

juce::File FolderContentsList::getFile (int index) const
{
    const juce::ScopedLock sl (lock);
    if (! juce::isPositiveAndBelow (index, (int) files.size()))
        return {};
    return root.getChildFile (files[(size_t) index].filename);
}

int FolderContentsList::useTimeSlice()
{
    if (listing == nullptr)
        listing = std::make_unique<FolderListing> (root, false, "*",
                                                   juce::File::findFiles | juce::File::findDirectories | juce::File::ignoreHiddenFiles);
    // A slice reads a hundred entries or a sixth of a second, whichever ends first, and merges
    // them in sorted, so the lock is held once per slice and a big folder costs no sort per entry.
    const auto start = juce::Time::getMillisecondCounter();
    std::vector<FileInfo> batch;
    bool ended = false;
    // Entries the filter rejects do not count towards the hundred, so the time limit is what ends
    // a slice in a folder where few names match.
    while (batch.size() < 100 && juce::Time::getMillisecondCounter() <= start + 150)
    {
        if (! listing->Next())
        {
            ended = true;
            break;
        }
        const auto& entry = listing->Get();
        if (filter != nullptr && ! (entry.isFolder ? filter->isDirectorySuitable (entry.file) : filter->isFileSuitable (entry.file)))
            continue;
        FileInfo info;
        info.filename = entry.file.getFileName();
        info.isDirectory = entry.isFolder;
        info.fileSize = entry.isFolder ? 0 : entry.file.getSize();
        info.modificationTime = entry.file.getLastModificationTime();
        batch.push_back (std::move (info));
    }

    const auto inOrder = [] (const FileInfo& a, const FileInfo& b) { return a.filename.compareNatural (b.filename) < 0; };
    std::sort (batch.begin(), batch.end(), inOrder);
    if (! batch.empty())
    {
        const juce::ScopedLock sl (lock);
        // Kept as an offset because the insert may move the storage. With 200 entries and a batch
        // of 100, the sorted runs 0 to 199 and 200 to 299 are merged in place.
        const auto before = (std::ptrdiff_t) files.size();
        files.insert (files.end(), std::make_move_iterator (batch.begin()), std::make_move_iterator (batch.end()));
        std::inplace_merge (files.begin(), files.begin() + before, files.end(), inOrder);
    }
    if (ended)
    {
        listing.reset();
        searching = false;
    }
    // The last slice reports even when it adds nothing, so listeners learn that loading has ended.
    if (ended || ! batch.empty())
        sendChangeMessage();
    // A negative result takes the client off the thread; zero asks for another slice as soon as
    // possible.
    return ended ? -1 : 0;
}
