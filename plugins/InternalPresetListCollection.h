#pragma once

#include "plugins/InternalPresetList.h"

/** The preset lists of every catalogue type (0..25), read from the library's "Plugin Presets"
    folder. Two file forms: a folder per type holding one ".presets" file per preset (the current
    form), and a list file "<type name>.presets" (the older form, still written); the folder wins.

    One collection exists for the whole program: the start-up thread creates it and calls LoadAll
    before processors can be created; it is deleted at shutdown. The lists live as long as it. */
class InternalPresetListCollection
{
public:
    explicit InternalPresetListCollection (const juce::File& presetFolder);

    /** Builds one list per catalogue type from every entry under the folder whose name without
        extension is the type name (ignoring case). */
    void LoadAll();

    /** Reloads every list from disk (after a content package installed presets). */
    void ReloadAll();

    /** The list of the type, null when there is none. */
    InternalPresetList* Find (int type) const;

    const juce::File& GetPresetFolder() const noexcept { return presetFolder; }

private:
    const juce::File presetFolder;
    juce::OwnedArray<InternalPresetList> lists;

    JUCE_DECLARE_NON_COPYABLE (InternalPresetListCollection)
};

/** The program's collection: created and loaded from the options' preset folder by the start-up
    thread, deleted at shutdown. Get returns null outside that time. */
void CreateInternalPresetListCollection();
void CreateInternalPresetListCollection (const juce::File& presetFolder);
void DeleteInternalPresetListCollection();
InternalPresetListCollection* GetInternalPresetListCollection() noexcept;
