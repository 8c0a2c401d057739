#pragma once

// Stand-in for the built-in drum sampler, replaced when the drum sampler lands: its list of
// drum sounds with a selected index.

#include "server/seams/DrumSound.h"

class DrumSampler : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DrumSampler>;

    /** Sound i, -1 the selected one; null when out of range. */
    DrumSound* GetSound (int index) const { return sounds.getObjectPointer (index < 0 ? selected : index); }
    int GetNumSounds() const noexcept { return sounds.size(); }
    int GetSelectedSoundIndex() const noexcept { return selected; }
    void SetSelectedSoundIndex (int index) noexcept { selected = index; }

    void RemoveAllSounds() { sounds.clear(); }

    /** Inserts (negative: appends) and selects the sound. */
    void InsertSound (DrumSound* sound, int index)
    {
        if (sound == nullptr)
            return;
        sounds.insert (index < 0 ? sounds.size() : index, sound);
        selected = sounds.indexOf (sound);
    }

private:
    juce::ReferenceCountedArray<DrumSound> sounds;
    int selected = -1;
};
