#include "ui/FolderContentsList.h"

#include "platform/FolderListing.h"

#include <algorithm>

FolderContentsList::FolderContentsList (const juce::FileFilter* f, juce::TimeSliceThread& t) : filter (f), thread (t) {}

FolderContentsList::~FolderContentsList()
{
    StopSearching();
}

void FolderContentsList::setDirectory (const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (folder == root && directorySet)
        return;
    directorySet = true;
    root = folder;
    refresh();
}

void FolderContentsList::refresh()
{
    JUCE_ASSERT_MESSAGE_THREAD
    StopSearching();
    {
        const juce::ScopedLock sl (lock);
        files.clear();
    }
    sendChangeMessage();
    if (root.isDirectory())
    {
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
    // A slice reads a hundred entries or a sixth of a second, whichever ends first.
    const auto start = juce::Time::getMillisecondCounter();
    bool added = false;
    for (int i = 0; i < 100; ++i)
    {
        if (! listing->Next())
        {
            listing.reset();
            searching = false;
            sendChangeMessage();
            return -1;
        }
        const auto& entry = listing->Get();
        const bool suitable = filter == nullptr || (entry.isFolder ? filter->isDirectorySuitable (entry.file)
                                                                   : filter->isFileSuitable (entry.file));
        if (suitable)
        {
            FileInfo info;
            info.filename = entry.file.getFileName();
            info.isDirectory = entry.isFolder;
            info.fileSize = entry.isFolder ? 0 : entry.file.getSize();
            info.modificationTime = entry.file.getLastModificationTime();
            const juce::ScopedLock sl (lock);
            const auto at = std::upper_bound (files.begin(), files.end(), info, [] (const FileInfo& a, const FileInfo& b) {
                return a.filename.compareNatural (b.filename) < 0;
            });
            files.insert (at, std::move (info));
            added = true;
        }
        if (juce::Time::getMillisecondCounter() > start + 150)
            break;
    }
    if (added)
        sendChangeMessage();
    return 0;
}
