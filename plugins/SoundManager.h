#pragma once

#include "app/OptionsData.h"
#include "plugins/PluginList.h"
#include "plugins/SoundDescription.h"
#include "plugins/SoundGroupListData.h"
#include "views/editors/AudioFileCollection.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

/** The sound library: the plug-in list, the sounds of the library's content files (templates,
    cached in the User folder's sound_template_cache.xml), the loop and drum-sample sounds of the
    two audio file collections, the catalogue of every offerable sound, the category lists kept
    in sound_categories.xml and the results list that the browsers show. It also lists the
    plug-in files a scan must probe.

    Threads: Load runs on the calling thread under the manager's lock. A search (SetSearch) runs
    its build on "Sound Manager Thread"; it copies the browse state when it starts and writes
    nothing back. Every list is read and changed under the lock (reentrant). Lock order: the
    server's, then the manager's, then the plug-in list's; entries of the plug-in list are
    removed only through the manager, so the removal listener finds the manager's lock held. */
class SoundManager : public juce::Thread
{
public:
    using SoundArray = juce::ReferenceCountedArray<SoundData>;

    SoundManager();
    ~SoundManager() override;

    const juce::CriticalSection& GetLock() const noexcept { return lock; }

    void SetVstScanDirectories (const juce::StringArray& folders);
    juce::StringArray GetVstScanDirectories() const;

    //==============================================================================================
    // Loading.

    /** The whole library, rebuilt; the result means nothing. */
    bool Load();
    void LoadTemplates();
    void ScanTemplateFolders();
    void ScanTemplateFolder (SoundArray& array, LibraryFolder folder, const juce::String& extension);
    void AddTemplateFromFile (const juce::String& path, bool addToCatalogue);
    void AddToTemplateArray (SoundData* sound);
    /** False when the cache could not be written. */
    bool WriteTemplateCache();
    void BuildCatalogue();
    void BuildAudioFileSounds();
    void BuildDrumAudioFileSounds();
    void ReadCategories();
    /** False when the category file could not be written. */
    bool WriteCategories();
    void BuildCollectionCategories (SoundGroupListData& list, const juce::StringArray& names, const juce::String& listName,
                                    const juce::String& key, const SoundArray& sounds);
    /** The category list of a DT id; the default list (only "All") for any other id. */
    SoundGroupListData* GetListForType (int dataType);
    const SoundGroupListData* GetListForType (int dataType) const;

    /** Fills the found-file list with the plug-in files that a scan must probe. */
    void ScanPluginFolders (bool full);
    juce::StringArray GetFoundPluginFiles() const;

    juce::String FindDescription (const juce::String& name, int type) const;

    //==============================================================================================
    // The plug-in list.

    /** For reading; entries are added and removed through the manager, which holds its lock
        first, as the removal listener needs. */
    PluginList& GetPluginList() const noexcept { return *pluginList; }

    /** Stores a copy of a scan result with its catalogue sound; writes no file. */
    bool AddPluginInfo (const PluginInfo& entry);
    void QuarantineSound (int index);
    void UnquarantineSound (int index);
    void BuildQuarantinedList();
    void RemoveUnquarantinedPlugins();
    bool WritePluginInfoList (const juce::String& fileName);
    /** plugin_info.xml and the categories; false when either write failed. */
    bool SavePluginLists();
    int GetQuarantinedCount() const;
    juce::String GetQuarantinedName (int index) const;
    SoundData* GetQuarantinedSound (int index) const;
    int GetQuarantinedSelection() const;
    void SetQuarantinedSelection (int index);

    //==============================================================================================
    // Building the results list.

    void BuildSoundList (int kind, int category, const juce::String& text, int mode, bool force);
    /** Stops a running build (waiting for it), stores the state, starts the thread. */
    void SetSearch (int kind, int category, const juce::String& text, int mode, bool force);
    void ReselectCurrent();
    void RefreshResults();
    void SearchFirstGroup (const juce::String& text, SoundGroupData& target, bool wholePhrase);

    //==============================================================================================
    // Reading.

    int GetCategoryCount (int type) const;
    int GetGroupSoundCount (int type, int index) const;
    juce::String GetGroupName (int type, int index) const;
    juce::String GetSoundName (int type, int group, int sound) const;
    SoundData* GetCategorySound (int type, int group, int sound) const;
    int GetSelectedIndex() const;
    SoundGroupData* GetResultsGroup (int index) const;
    int FindResultsGroup (const juce::String& name) const;
    /** No reference is taken. */
    SoundData* GetSound (int index) const;
    int GetSoundType (int index) const;
    juce::String GetSoundDescription (int index) const;
    juce::String GetSoundManufacturer (int index) const;
    int FindSoundInSelectedGroup (const juce::String& path) const;
    int GetSelectedSoundIndex() const;
    int GetSelectedGenreIndex() const;
    int GetSelectedCategoryGroup() const;
    bool GetSoundPluginFlag (int index) const;
    juce::String GetSearchText() const;
    int GetSelectionValue() const noexcept { return mode; }
    int GetKind() const noexcept { return kind; }
    int GetCategory() const noexcept { return category; }

    const SoundGroupListData& GetResultsList() const noexcept { return *resultsList; }
    const SoundArray& GetCatalogue() const noexcept { return catalogue; }

    //==============================================================================================
    // Changing.

    bool SelectGroup (int index);
    bool SelectGenre (int index);
    bool SelectSound (int index);
    juce::String AddNewGroup (int type, int index, const juce::String& name);
    void AddGroupCopy (SoundGroupData* group, int type, int index);
    void RenameGroup (int type, int index, const juce::String& name);
    void RemoveGroup (int type, int index);
    bool MoveGroup (int type, int from, int to);
    void CopySoundToGroup (int type, int group, int sound);
    void RemoveSoundFromGroup (int type, int sound);
    bool MoveSoundInGroup (int type, int from, int to);
    SoundData* FindOrAddSoundForFile (const juce::String& path);
    /** The index in the results' first group (every sound of the kind) of the sound at the
        index of the selected group, or -1: the browser's rows show the selected group, while
        DeleteSound and RenameSound take the first group's index. */
    int FirstGroupIndexOf (int index) const;
    /** The index in the selected group of the sound whose file (its plug-in's file, else its
        own) or, failing that, whose name is the text; -1 when none. */
    int FindSoundInSelectedGroupByFileOrName (const juce::String& text) const;
    /** Moves the sound's file to the trash; false for plug-ins and missing files. A loop or
        drum sample also leaves its ".sad" description and its collection; when the description
        cannot be written, nothing changes. */
    bool DeleteSound (int index);
    /** Moves the sound's file to the new name in its folder; false when a file of that name
        exists. A loop or drum sample takes its ".sad" description and its collection entry
        along, and its former name is kept (renamed_audio_files.xml in the User folder) so that
        songs saved before still find the file; when any of these writes fails, everything is
        put back and the result is false. */
    bool RenameSound (int index, const juce::String& name);
    /** False without such a sound, or when a plug-in's new description file was not written. */
    bool SetSoundDescription (int index, const juce::String& text);

    AudioFileCollection* GetAudioFileCollection() noexcept { return &loopCollection; }
    AudioFileCollection* GetDrumAudioFileCollection() noexcept { return &drumCollection; }

    /** Told the browsed kind when a threaded build ends (NotifyGui by default). */
    void SetBuildNotifier (std::function<void (int)> notifier);

    /** The number of loads, for the server's tests. */
    int GetLoadCount() const noexcept { return loads.load(); }

private:
    struct BrowseState
    {
        int kind = 0, category = 0, mode = 0;
        juce::String text;
    };

    void run() override;
    void build (const BrowseState& state);
    bool buildShouldStop() const;
    void appendTemplatesOfKind (SoundGroupData& all, const BrowseState& state);
    bool pluginPasses (const SoundData& sound, const BrowseState& state, const SoundGroupData* genre) const;
    void onEntryRemoved (const PluginInfo* entry);
    SoundData* firstGroupSound (int index) const;
    void stopBuild();
    void addTemplate (const juce::String& path, bool addToCatalogue, bool skipCatalogued);
    void readCategories (const juce::XmlElement& root);
    std::unique_ptr<juce::XmlElement> categoriesXml();
    void relinkCategories();
    void reloadTemplates();
    AudioFileCollection* collectionOfType (int type) noexcept;
    bool renameAudioFileSound (SoundData& sound, const juce::String& name);
    bool deleteAudioFileSound (SoundData& sound);
    void readRenamedAudioFiles();
    SoundGroupListData::Ptr* listSlot (int dataType);

    juce::CriticalSection lock;
    juce::StringArray vstScanDirectories;
    juce::String hcplFolder;
    juce::StringArray foundPluginFiles;
    SoundArray catalogue;
    std::shared_ptr<PluginList> pluginList;
    SoundDescription::List descriptionList;
    SoundArray songs, tracks, audioTracks, midiPatterns, audioPatterns, racks, audioRacks, chainBanks, chains, audioChains,
        midiEffects, generators, audioEffects, pluginDescriptions;
    std::array<SoundArray*, 14> templateArrays;
    SoundArray audioFileSounds, drumAudioFileSounds;
    SoundGroupListData::Ptr defaultList, instrumentCategories, audioEffectCategories, midiEffectCategories,
        builtInInstrumentCategories, builtInAudioEffectCategories, builtInMidiEffectCategories, audioFileCategories,
        drumAudioFileCategories, genres, resultsList;
    std::atomic<int> category { 0 }, kind { 0 }, mode { 0 };
    juce::String searchText;
    AudioFileCollection loopCollection, drumCollection;
    std::atomic<int> loads { 0 };
    std::function<void (int)> buildNotifier;

    JUCE_DECLARE_NON_COPYABLE (SoundManager)
};
