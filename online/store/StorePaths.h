#pragma once

#include <juce_core/juce_core.h>

/** The checks that turn names and paths from the store's catalogue into files. The catalogue
    comes from outside the program, so none of its texts may name a place outside the folder it
    is meant for. Any thread. */
class StorePaths
{
public:
    /** The last path segment of an address, its query and fragment cut; empty unless that is a
        legal plain file name (not ".", "..", nor anything the file system would change). */
    static juce::String LastSegmentName (const juce::String& url);

    /** The file that a relative path ('\' read as '/') names inside the folder; a non-existent
        file when the path is absolute, climbs out with "..", or reaches outside through a link. */
    static juce::File ChildInside (const juce::File& folder, const juce::String& relative);

    /** The candidate is the folder or lies in it, links resolved as far as the path exists. */
    static bool IsInside (const juce::File& folder, const juce::File& candidate);

    /** Whether the file is a symbolic link (without following it). */
    static bool IsLink (const juce::File& file);
};
