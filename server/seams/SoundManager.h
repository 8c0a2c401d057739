#pragma once

// Stand-in for the plug-in layer's sound library, replaced when the sound library lands. It
// keeps the scan folders it was given, counts loads and serves a list of sounds that tests
// fill. Its plug-in list is the real one: loaded with the library and published for the
// processor slots.

#include "plugins/PluginList.h"
#include "plugins/SoundData.h"
#include "views/editors/AudioFileCollection.h"

class SoundManager
{
public:
    SoundManager() : pluginList (std::make_shared<PluginList>())
    {
        // Sounds point to entries without owning them; a deleted entry leaves none behind.
        pluginList->SetRemovalListener ([this] (const PluginInfo* entry) {
            for (auto* sound : sounds)
                if (sound != nullptr && sound->GetPluginInfo() == entry)
                    sound->SetPluginInfo (nullptr);
        });
        PublishPluginList (pluginList);
    }

    ~SoundManager()
    {
        UnpublishPluginList (pluginList.get());
        pluginList->SetRemovalListener (nullptr);
    }

    void SetVstScanDirectories (const juce::StringArray& folders) { vstScanDirectories = folders; }
    void Load()
    {
        ++loads;
        pluginList->Load();
    }
    void Reload() { ++reloads; }
    /** The list of plug-in files to scan, from the known ones unless rescanAll; the stand-in
        only records the request. */
    void BuildVstScanList (bool rescanAll) { ++vstScanListBuilds; lastRescanAll = rescanAll; }
    int vstScanListBuilds = 0;
    bool lastRescanAll = false;

    /** Sound index of the current category (its default for a negative index), null when absent. */
    SoundData* GetSound (int index) const { return sounds.getObjectPointer (juce::jmax (0, index)); }

    /** Entry index of the quarantined plug-in list, null when absent. */
    SoundData* GetPluginEntry (int index) const { return pluginList->GetQuarantinedSound (index); }

    PluginList& GetPluginList() const noexcept { return *pluginList; }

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
    juce::ReferenceCountedArray<SoundData> sounds;
    int loads = 0, reloads = 0, lastBuildKind = 0, lastBuildIndex = 0;

private:
    std::shared_ptr<PluginList> pluginList;
    AudioFileCollection loops, drumSounds;
};
