#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

class FolderListing;

/** One folder's files and folders for the file browser, read through FolderListing on a
    background thread in slices, so that a big folder fills in while the window stays live and a
    name that is not well-formed UTF-8 never reaches a string. Hidden names are left out; the
    filter, when given, picks the files and folders shown. Entries are kept in natural name order
    and a change message follows each slice. Its calls keep the names of the framework's list it
    replaces, which the browser's callers and tests read. Message thread, except the scan. */
class FolderContentsList : public juce::ChangeBroadcaster,
                           private juce::TimeSliceClient
{
public:
    struct FileInfo
    {
        juce::String filename;
        juce::int64 fileSize = 0;
        juce::Time modificationTime;
        bool isDirectory = false;
    };

    /** The filter must outlive the list; null shows everything. */
    FolderContentsList (const juce::FileFilter* filter, juce::TimeSliceThread& thread);
    ~FolderContentsList() override;

    /** Starts reading the folder; the same folder again changes nothing. Message thread. */
    void setDirectory (const juce::File& folder);
    /** Reads the current folder again. Message thread. */
    void refresh();
    const juce::File& getDirectory() const noexcept { return root; }

    int getNumFiles() const;
    bool getFileInfo (int index, FileInfo& result) const;
    /** The entry's file, or an empty file for an index out of range. */
    juce::File getFile (int index) const;
    /** True until the folder is read to its end. */
    bool isStillLoading() const noexcept { return searching; }
    juce::TimeSliceThread& getTimeSliceThread() const noexcept { return thread; }

private:
    int useTimeSlice() override;
    void StopSearching();

    const juce::FileFilter* filter;
    juce::TimeSliceThread& thread;
    juce::File root;
    bool directorySet = false;
    // Made, read and ended on the thread; reset here only once the thread has let go of it.
    std::unique_ptr<FolderListing> listing;
    // Guards files: the scan merges each slice in, the message thread reads them.
    mutable juce::CriticalSection lock;
    std::vector<FileInfo> files;
    std::atomic<bool> searching { false };

    JUCE_DECLARE_NON_COPYABLE (FolderContentsList)
};
