#include "platform/CaseInsensitivePaths.h"

juce::File FindEntryIgnoringCase (const juce::File& folder, const juce::String& name)
{
    const auto exact = folder.getChildFile (name);
    if (name.isEmpty() || exact.exists() || ! folder.isDirectory())
        return exact;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                              juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        if (entry.getFile().getFileName().equalsIgnoreCase (name))
            return entry.getFile();
    return exact;
}

juce::File ResolvePathIgnoringCase (const juce::File& root, const juce::String& relativePath)
{
    juce::StringArray pieces;
    pieces.addTokens (relativePath, "/\\", {});
    pieces.removeEmptyStrings();
    auto file = root;
    for (const auto& piece : pieces)
        file = FindEntryIgnoringCase (file, piece);
    return file;
}

juce::Array<juce::File> FindFilesWithExtension (const juce::File& folder, const juce::String& extension, bool recursive)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().endsWithIgnoreCase (extension))
            files.add (entry.getFile());
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    return files;
}
