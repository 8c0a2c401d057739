#pragma once

#include <juce_core/juce_core.h>

/** Folder and file names compared without regard to case, as the library's language packs were
    written for a file system that ignores it. The framework's child joins and wildcards match
    case exactly on Linux; these look the names up among a folder's entries instead. Any thread. */

/** The folder's entry whose name equals name ignoring case (an exact match first); when none
    exists, the plain join folder/name, so that a caller may create it. */
juce::File FindEntryIgnoringCase (const juce::File& folder, const juce::String& name);

/** The root joined with each piece of the relative path (split at '/' and '\\', empty pieces
    skipped) through FindEntryIgnoringCase. */
juce::File ResolvePathIgnoringCase (const juce::File& root, const juce::String& relativePath);

/** The files (only files) in the folder whose names end with the extension (".png"), ignoring case;
    recursive when asked. Sorted by full path so that every run lists them in one order. */
juce::Array<juce::File> FindFilesWithExtension (const juce::File& folder, const juce::String& extension, bool recursive);
