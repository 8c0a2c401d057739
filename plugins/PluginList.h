#pragma once

#include "plugins/PluginInfo.h"
#include "plugins/SoundData.h"

#include <functional>
#include <memory>

/** The plug-in list: every plug-in the program knows (the fixed exclusion entries, the built-in
    processors, the scanned plug-ins and the quarantined plug-in files) with the quarantined
    sounds that the views show, kept in the User folder as plugin_info.xml and guarded against
    scans that kill the program by bad_plugin_list.xml. The sound manager owns one and publishes
    it for the processor slots (PublishPluginList).

    The list files come from disk and are treated as untrusted: a file that does not parse, has
    another root, nests too deep or is cut short reads as damaged, adds nothing and is logged; a
    damaged plugin_info.xml is moved aside as "plugin_info.xml.damaged" and written again from
    the list, and a reload keeps the entries it had rather than lose them to the damaged file.

    Threads: the lock guards the entries and the quarantined sounds; every member takes it, so
    any thread may call. Entry pointers stay valid while the lock is held, or until the entry is
    removed; before an entry is deleted the removal listener is told (under the lock), so that
    sounds pointing to it let go. The sound manager calls in while holding its own lock (manager
    lock, then this one); this lock is a leaf otherwise. */
class PluginList
{
public:
    PluginList();
    ~PluginList();

    const juce::CriticalSection& GetLock() const noexcept { return lock; }

    /** Entry access; hold the lock while using the pointer. Null outside the list. */
    int GetCount() const;
    PluginInfo* GetEntry (int index) const;

    /** Deletes every entry and quarantined sound. */
    void Clear();

    /** Called with each entry just before it is deleted, under the list's lock (after it, for
        Clear); not when the list itself is destroyed. */
    void SetRemovalListener (std::function<void (const PluginInfo*)> listener);

    /** The load of the sound manager: exclusion and built-in entries, then plugin_info.xml, then
        bad_plugin_list.xml (written into plugin_info.xml when it added entries or plugin_info.xml
        was damaged; then deleted),
        then the quarantined sounds are built. */
    void Load();

    /** SoundManager::WritePluginInfoList: the non-built-in entries to the named User file. */
    bool WritePluginInfoList (const juce::String& fileName);

    /** SoundManager::AddPluginInfo: appends a copy (with a quarantined sound when it is
        quarantined) and returns the stored copy, for the catalogue sound. Writes no file. */
    PluginInfo* AddPluginInfo (const PluginInfo& entry);

    /** The list part of SoundManager::QuarantineSound: the entry (one of this list) is marked
        quarantined, the quarantined sounds rebuilt and plugin_info.xml written. False (nothing
        done) for an entry the list does not hold. */
    bool QuarantineEntry (const PluginInfo* entry);

    /** SoundManager::UnquarantineSound without the refresh of the results: the first
        quarantined, not excluded entry with quarantined sound index's name and file is deleted,
        the sound leaves the quarantined list and the lists are saved. Nothing for an index
        outside the quarantined list. */
    void UnquarantineSound (int index);

    void BuildQuarantinedList();
    /** Deletes every entry that is not quarantined (built-ins included), last to first. */
    void RemoveUnquarantinedPlugins();

    /** The exclusion rule, plugin_info.xml written and its stale ".tmp" deleted. The category
        file is the sound manager's to write. */
    bool SavePluginLists();

    int GetQuarantinedCount() const;
    juce::String GetQuarantinedName (int index) const;
    /** No reference is taken: valid while the sound stays in the quarantined list. */
    SoundData* GetQuarantinedSound (int index) const;
    int GetQuarantinedSelection() const;
    void SetQuarantinedSelection (int index);

    /** The processor slot's check before it creates an external plug-in: an entry of the same
        format (its description's format name, else its format code's text) and path that is
        neither quarantined nor excluded. Any thread. */
    bool IsPluginAllowed (const juce::String& formatName, const juce::String& fullPath) const;

    /** The DF_BLOCK_CCS default of a plug-in file: its first entry's flag, true without one. */
    bool GetBlockCcs (const juce::String& fullPath) const;
    /** Sets the flag of every entry of the file; false when the file has none. */
    bool SetBlockCcs (const juce::String& fullPath, bool block);

private:
    void deleteEntry (int index);

    juce::CriticalSection lock;
    juce::OwnedArray<PluginInfo> entries;
    juce::ReferenceCountedArray<SoundData> quarantinedSounds;
    int quarantinedSelection = -1;
    std::function<void (const PluginInfo*)> removalListener;

    JUCE_DECLARE_NON_COPYABLE (PluginList)
};

//==================================================================================================
// The list files and rules, on any array of entries. The named files lie in the User folder;
// without a library (an empty User folder) nothing is read or written.

/** How a list file read: missing, read whole, or present but damaged (unparseable, another root,
    cut short, or beyond any sane size). */
enum class PluginListFileState
{
    missing,
    read,
    damaged
};

/** Reads the file's entries into the list by the merge rule (an entry whose full_filename and
    name both equal an existing entry's, case ignored, is dropped), then applies the exclusion
    rule to the whole list. A damaged file adds nothing. */
PluginListFileState ReadPluginInfoListFile (const juce::File& file, juce::OwnedArray<PluginInfo>& list);

/** ReadPluginInfoListFile on the named User file; true when it was read whole. */
bool ReadPluginInfoList (const juce::String& fileName, juce::OwnedArray<PluginInfo>& list);

/** The non-built-in entries, in list order, as a "PluginInfoList" saved safely without backup. */
bool WritePluginInfoListFile (const juce::File& file, const juce::OwnedArray<PluginInfo>& list);

/** The eleven fixed plug-in files of other makers that are never offered. */
const juce::StringArray& GetExcludedPluginFileNames();
void AddExcludedPlugins (juce::OwnedArray<PluginInfo>& list);
/** Every entry whose filename is an exclusion name (case ignored) is quarantined and excluded. */
void MarkExcludedPlugins (juce::OwnedArray<PluginInfo>& list);
/** One entry per built-in type 0..25 that has a category, in type order. */
void AddBuiltInPlugins (juce::OwnedArray<PluginInfo>& list);

/** The crash guard around the scan of one file: bad_plugin_list.xml holds exactly that file as a
    quarantined entry while it is scanned, and is emptied afterwards (only when it is there and
    is a plug-in list). Called from the scan job only. MarkPluginFileBad is true when the mark
    reached the disk. */
bool MarkPluginFileBad (const juce::String& path);
/** The quarantined entry of a file that crashed, hung or held nothing: named after the file
    without its extension (the whole text when it is not an absolute path). */
PluginInfo MakeQuarantinedPluginInfo (const juce::String& path);
void ClearBadPluginFile (const juce::String& path);

//==================================================================================================
// The list that processor slots ask.

/** Makes the list the one that processor slots ask (null: none). Any thread. */
void PublishPluginList (std::shared_ptr<PluginList> list);
std::shared_ptr<PluginList> GetPublishedPluginList();
/** Takes the list back when it is still the published one. */
void UnpublishPluginList (const PluginList* list);

/** IsPluginAllowed of the published list; false without one. */
bool IsPluginAllowedByList (const juce::String& formatName, const juce::String& fullPath);
/** GetBlockCcs of the published list; true without one. */
bool GetPluginBlockCcs (const juce::String& fullPath);
