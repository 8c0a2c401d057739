#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The SoundCloud account file "SCUser" in the library's user folder: a value tree of type
    "SC_user" in the framework's binary stream format. The file is untrusted: its structure is
    checked (every count and length within the file, a bounded depth, no lists) before the
    framework reads it, since the framework's reader trusts the counts it finds. Any thread. */
class SoundCloudSettingsFile
{
public:
    /** The file in the user folder; none without a library. */
    static juce::File GetFile();

    /** The file's tree. A folder of that name goes to the trash; a file that holds no valid
        tree is deleted. An invalid tree when there is nothing to read. */
    static juce::ValueTree Load (const juce::File& file);

    /** Writes the tree in one step (a reader sees the old or the new file). */
    static bool Save (const juce::File& file, const juce::ValueTree& tree);

    /** True when the bytes are one value tree that the framework's reader takes without
        reading past them. */
    static bool IsWellFormed (const void* data, size_t size);
};
