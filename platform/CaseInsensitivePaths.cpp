/*
 * Finds entries whose names may differ in case from those asked for, by comparing them with folder
 * listings. A relative path is resolved piece by piece, each result being the folder in which the
 * next piece is looked up.
 */
#include "platform/CaseInsensitivePaths.h"

#include "platform/FolderListing.h"

juce::File FindEntryIgnoringCase (const juce::File& folder, const juce::String& name)
{
    const auto exact = folder.getChildFile (name);
    if (name.isEmpty() || exact.exists() || ! folder.isDirectory())
        return exact;

    // If several names differ only in case, the first one listed wins. Hidden entries are found
    // only by the exact match above.
    for (const auto& entry : FolderListing (folder, false, "*",
                                                              juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        if (entry.file.getFileName().equalsIgnoreCase (name))
            return entry.file;
    return exact;
}

juce::File ResolvePathIgnoringCase (const juce::File& root, const juce::String& relativePath)
{
    juce::StringArray pieces;
    pieces.addTokens (relativePath, "/\\", {});
    pieces.removeEmptyStrings();
    auto file = root;
    // Once a piece is missing, the rest is simply joined on, so a path that does not exist yet
    // still comes out whole.
    for (const auto& piece : pieces)
        file = FindEntryIgnoringCase (file, piece);
    return file;
}

juce::Array<juce::File> FindFilesWithExtension (const juce::File& folder, const juce::String& extension, bool recursive)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;
    for (const auto& entry : FolderListing (folder, recursive, "*", juce::File::findFiles))
        if (entry.file.getFileName().endsWithIgnoreCase (extension))
            files.add (entry.file);
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    return files;
}
