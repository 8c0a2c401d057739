#pragma once

#include "plugins/InternalPreset.h"

/** The presets of one built-in type, in load order, read from the type's folder of preset files
    or from its older list file, and written back to the list file.

    Threads: lists change on the message thread or in worker jobs and are read wherever a
    processor's program calls are made, never on the audio thread. The list's lock guards the
    array; files are read and written outside it, and readers get counted references. */
class InternalPresetList
{
public:
    InternalPresetList (int type, const juce::File& presetFolder);

    int GetType() const noexcept { return type; }
    const juce::File& GetPresetFolder() const noexcept { return presetFolder; }

    /** Adds what the entry holds (see the class comment of the collection for the forms). */
    void Load (const juce::File& file, int typeToLoad);

    /** Reads the type's folder, or its list file when there is no folder, and then replaces the
        presets with what was read (readers never see a half-loaded list). */
    void Reload();

    /** Writes presetFolder/<type name>.presets with every preset. Returns whether it was written. */
    bool SaveListFile() const;

    /** Appends the preset unless that very object is in the list. */
    void Add (InternalPreset* preset);

    /** Saves a new preset's own file. The first one of a type that so far had only a list file
        first writes each listed preset into the new type folder, so that none is hidden by it;
        when that fails the folder is taken back and nothing is saved. */
    bool SaveNewPreset (InternalPreset& preset);

    /** Renames preset i and saves it under the new name, then removes its old file and rewrites
        the list file. False when there is no such preset or its new file could not be written. */
    bool RenamePreset (int i, const juce::String& newName);

    /** Removes preset i's file and the preset, then rewrites the list file. */
    bool RemovePreset (int i);

    int GetNumPresets() const;
    InternalPreset::Ptr GetPreset (int i) const;
    juce::String GetPresetName (int i) const;
    bool SetPresetName (int i, const juce::String& newName);

    /** The first preset with exactly this name, -1 when none. */
    int IndexOf (const juce::String& presetName) const;

private:
    juce::File GetListFile() const;
    juce::File GetTypeFolder() const;
    void ReadTypeFolder (juce::ReferenceCountedArray<InternalPreset>& into) const;
    bool MigrateListedPresets();

    int type;
    const juce::File presetFolder;
    bool typeFolderRead = false;

    mutable juce::CriticalSection lock;
    juce::ReferenceCountedArray<InternalPreset> presets;

    JUCE_DECLARE_NON_COPYABLE (InternalPresetList)
};
