#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

/** A folder the process cannot write into, for the scope's life: made read-only, and for a
    process that may write everywhere (root), a link to the kernel's read-only tree in its place.
    Whatever was at the path is deleted first; an empty folder is left there afterwards. */
struct ReadOnlyFolder
{
    explicit ReadOnlyFolder (const juce::File& path) : folder (path)
    {
        folder.deleteRecursively();
        folder.getParentDirectory().createDirectory();
        if (geteuid() == 0)
            linked = juce::File ("/sys").createSymbolicLink (folder, true);
        else
            madeReadOnly = folder.createDirectory() && folder.setReadOnly (true);
    }
    ~ReadOnlyFolder()
    {
        if (madeReadOnly)
            folder.setReadOnly (false);
        if (linked)
            folder.deleteFile();
        folder.createDirectory();
    }
    bool IsReadOnly() const { return linked || madeReadOnly; }

    const juce::File folder;
    bool linked = false, madeReadOnly = false;

    JUCE_DECLARE_NON_COPYABLE (ReadOnlyFolder)
};
