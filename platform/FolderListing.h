#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** A folder's entries read straight from the operating system, for every listing the program
    makes. The framework's own listing makes a string of each raw name without its length and
    writes past its buffer for a name that is not well-formed UTF-8 (a lone continuation byte, an
    overlong form), so one such file corrupts the heap of whatever lists its folder. Here each raw
    name is checked first. A name that is not well-formed cannot be held by a juce::File: it is
    left out, and the listing says once in the log how many it left out (never the bytes).

    Entries come in the file system's order, a folder before what it holds; callers that need
    an order sort. Any thread; one listing belongs to one thread. */
class FolderListing
{
public:
    struct Entry
    {
        juce::File file;
        bool isFolder = false;   // a link to a folder counts as a folder
    };

    /** whatToFind takes the framework's flags: juce::File::findFiles, findDirectories or both,
        with ignoreHiddenFiles to leave out (and not enter) names that start with a dot. The
        wildcard may hold several patterns separated by ";" or ","; they match the name without
        regard to case, as the program's Windows-born names expect. Links to folders are entered
        as links says; a folder is never entered twice on one way down, so a link loop ends the
        walk whatever links says (noCycles also enters no folder twice in the whole listing). */
    FolderListing (const juce::File& folder, bool recursive, const juce::String& wildcard = "*",
                   int whatToFind = juce::File::findFiles,
                   juce::File::FollowSymlinks links = juce::File::FollowSymlinks::yes);
    ~FolderListing();

    /** Moves to the next entry; false at the end. */
    bool Next();
    const Entry& Get() const noexcept { return entry; }
    /** The names left out so far because they are not well-formed UTF-8. */
    int GetNumSkippedNames() const noexcept;

    /** For a range-for over the listing; begin() starts it and may be called once. */
    class Iterator
    {
    public:
        explicit Iterator (FolderListing* l) noexcept : listing (l) {}
        const Entry& operator*() const noexcept { return listing->entry; }
        const Entry* operator->() const noexcept { return &listing->entry; }
        Iterator& operator++()
        {
            if (! listing->Next())
                listing = nullptr;
            return *this;
        }
        bool operator!= (const Iterator& other) const noexcept { return listing != other.listing; }
        bool operator== (const Iterator& other) const noexcept { return listing == other.listing; }

    private:
        FolderListing* listing;
    };
    Iterator begin() { return Iterator (Next() ? this : nullptr); }
    Iterator end() noexcept { return Iterator (nullptr); }

    /** The whole listing as files. */
    static juce::Array<juce::File> FindChildFiles (const juce::File& folder, int whatToFind, bool recursive,
                                                  const juce::String& wildcard = "*",
                                                  juce::File::FollowSymlinks links = juce::File::FollowSymlinks::yes);

    /** Deletes the file, or the folder with everything below it. Entries whose names are not
        well-formed UTF-8 go too: they are removed by their raw names. Links are removed, never
        followed. True when nothing is left (also when there was nothing). */
    static bool DeleteRecursively (const juce::File& file);

    /** Makes the folder to and copies into it from's files and folders, through copyFile when
        one is given; false at the first failure. Names that are not well-formed cannot be copied:
        the rest is, and the answer is false, so that a caller never takes the copy for whole. */
    static bool CopyFolder (const juce::File& from, const juce::File& to,
                            const std::function<bool (const juce::File&, const juce::File&)>& copyFile = {});

private:
    struct Walk;
    std::unique_ptr<Walk> walk;
    Entry entry;

    JUCE_DECLARE_NON_COPYABLE (FolderListing)
};
