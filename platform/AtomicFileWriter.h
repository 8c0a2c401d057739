#pragma once

#include <juce_core/juce_core.h>

/** Replaces a file's content so that a reader sees the old or the new file, never a part:
    the data goes to "<target>.tmp", is flushed to disk, and is then renamed over the target.
    Parent folders are created. On failure the target is untouched and false is returned. */
bool WriteFileAtomically (const juce::File& target, const juce::String& text);
bool WriteFileAtomically (const juce::File& target, const void* data, size_t numBytes);

/** Removes the "<target>.tmp" that an interrupted write (a crash, a kill) left beside the target,
    unless a write of that target is under way in this process. True when one was removed. */
bool RemoveStaleTemporaryFile (const juce::File& target);

/** Renames source over target in one step (POSIX rename), replacing it. */
bool ReplaceFileAtomically (const juce::File& source, const juce::File& target);

/** Makes the file's data durable before a rename publishes it. */
bool SyncFileToDisk (const juce::File& file);
