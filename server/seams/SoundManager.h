#pragma once

// Stand-in for the plug-in layer's sound library, replaced when the sound library lands. It
// keeps the scan folders it was given, counts loads and serves a list of sounds that tests
// fill.

#include "plugins/SoundData.h"
#include "views/editors/AudioFileCollection.h"

class SoundManager
{
public:
    void SetVstScanDirectories (const juce::StringArray& folders) { vstScanDirectories = folders; }
    void Load() { ++loads; }
    void Reload() { ++reloads; }

    /** Sound index of the current category (its default for a negative index), null when absent. */
    SoundData* GetSound (int index) const { return sounds.getObjectPointer (juce::jmax (0, index)); }

    /** Entry index of the quarantined plug-in list, null when absent. */
    SoundData* GetPluginEntry (int index) const { return quarantined.getObjectPointer (index); }

    void BuildSoundList (int kind, int index, const juce::String& text, int selection, bool force)
    {
        (void) text; (void) selection; (void) force;
        lastBuildKind = kind;
        lastBuildIndex = index;
    }

    int GetSelectionValue() const noexcept { return 0; }

    AudioFileCollection* GetAudioFileCollection() noexcept { return &loops; }
    AudioFileCollection* GetDrumAudioFileCollection() noexcept { return &drumSounds; }

    juce::StringArray vstScanDirectories;
    juce::ReferenceCountedArray<SoundData> sounds, quarantined;
    int loads = 0, reloads = 0, lastBuildKind = 0, lastBuildIndex = 0;

private:
    AudioFileCollection loops, drumSounds;
};
