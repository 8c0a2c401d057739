#pragma once

// STAND-IN for the sound library's audio-file collections until the sound library lands: files
// of the library found by name (AudioFileCollection::ContainsFile / FindFullPath). The sound
// manager holds two (loops and drum sounds; GetAudioFileCollection and
// GetDrumAudioFileCollection in server/ServerFacade.h); tests add the files they know.

#include <juce_core/juce_core.h>

class AudioFileCollection
{
public:
    bool ContainsFile (const juce::String& fileName) const;
    /** The file of that name (case ignored when no exact match), or an empty file. */
    juce::File FindFullPath (const juce::String& fileName) const;

    void AddFile (const juce::File& file);
    void Clear();

private:
    mutable juce::CriticalSection lock;
    juce::Array<juce::File> files;
};
