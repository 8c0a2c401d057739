#pragma once

#include "model/SwingPreset.h"

/** The swing presets a set offers: every ".swing" file in the library's swing preset folder and
    its sub-folders, in the order the search returns them, and the current index (negative for
    none). Used on the message thread through the command server. */
class SwingPresetList
{
public:
    SwingPresetList();
    ~SwingPresetList();

    /** Replaces every preset by those of the folder; an unreadable file still gives an entry. */
    void Load();

    int GetNumPresets() const noexcept { return presets.size(); }
    /** i < 0 means the current index; null out of range. */
    SwingPreset* GetPreset (int i) const noexcept;
    void SelectPreset (int i) noexcept { currentIndex = i; }
    int GetCurrentIndex() const noexcept { return currentIndex; }

    /** Drops (and deletes the file of) a preset of that name, then appends a new empty one. */
    SwingPreset* AddPreset (const juce::String& name);
    /** Deletes the preset's file and loads the folder again. */
    void RemovePreset (int index);

private:
    int currentIndex = 0;
    juce::ReferenceCountedArray<SwingPreset> presets;

    JUCE_DECLARE_NON_COPYABLE (SwingPresetList)
};
