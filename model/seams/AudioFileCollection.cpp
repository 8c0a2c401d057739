/*
 * Finds files by bare name in a list guarded by one lock, which each access to the list takes.
 */
#include "model/seams/AudioFileCollection.h"

bool AudioFileCollection::ContainsFile (const juce::String& fileName) const
{
    return FindFullPath (fileName) != juce::File();
}

juce::File AudioFileCollection::FindFullPath (const juce::String& fileName) const
{
    const juce::ScopedLock sl (lock);
    for (auto& f : files)
        if (f.getFileName() == fileName)
            return f;
    // Reached only when no entry matches exactly, so Kick.wav wins over a kick.wav added earlier.
    for (auto& f : files)
        if (f.getFileName().equalsIgnoreCase (fileName))
            return f;
    return {};
}

void AudioFileCollection::AddFile (const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    files.addIfNotAlreadyThere (file);
}

void AudioFileCollection::Clear()
{
    const juce::ScopedLock sl (lock);
    files.clear();
}
