/*
 * Keeps the list of known plug-ins, stores it as XML and answers whether a given file may be
 * loaded. Load builds the entries from the excluded names, the built-in catalogue, the stored list
 * and the bad-plug-in file, in that order, and the first entry with a given path and name wins.
 * The quarantined sounds are a second view, derived from the entries and rebuilt when they change
 * in bulk. One lock guards all of a list's state, while a separate mutex guards the pointer to the
 * published list, through which the free functions at the end ask their questions.
 */
#include "plugins/PluginList.h"

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/XmlFileHelpers.h"
#include "platform/Log.h"
#include "plugins/InternalPluginType.h"
#include "plugins/PluginListXmlNames.h"
#include "server/DataTypes.h"

#include <mutex>
#include <set>

namespace
{
// A list of every plug-in a machine could hold is a few megabytes; a bigger file is not one.
constexpr juce::int64 maxListFileBytes = 64 * 1024 * 1024;

// Without an absolute user folder the result is the empty File, which the readers take as missing
// and the writers refuse.
juce::File userFile (const juce::String& fileName)
{
    const auto folder = GetUserDirectory();
    return juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (fileName) : juce::File();
}

// The merge rule's identity: full path and name, case ignored.
juce::String mergeKey (const PluginInfo& entry)
{
    // The separator keeps the two parts apart: path AB with name C and path A with name BC would
    // otherwise give one key.
    return entry.full_filename.toUpperCase() + juce::String::charToString (0x1f) + entry.name.toUpperCase();
}

// Adds entries to a list without repeating a merge key. The keys are collected once from what the
// list holds at construction, so while a Merger is in use, additions must go through Accepts or
// Add; it would not notice others.
struct Merger
{
    explicit Merger (juce::OwnedArray<PluginInfo>& l) : list (l)
    {
        for (auto* e : list)
            keys.insert (mergeKey (*e));
    }

    /** Whether an entry like this one is new; it then counts as listed. */
    bool Accepts (const PluginInfo& entry) { return keys.insert (mergeKey (entry)).second; }

    void Add (std::unique_ptr<PluginInfo> entry)
    {
        // The first entry with a key stays; a later one is freed with its unique_ptr.
        if (Accepts (*entry))
            list.add (entry.release());
    }

    juce::OwnedArray<PluginInfo>& list;
    std::set<juce::String> keys;
};

// Paths name the same file whatever the trailing separator of a bundle folder. Exact otherwise:
// a list entry must not let a different file with a similar name be loaded.
juce::String normalisedPath (const juce::String& path)
{
    // juce::File wants an absolute path, so any other text is compared as it stands.
    return juce::File::isAbsolutePath (path) ? juce::File (path).getFullPathName() : path;
}

juce::String formatNameOf (const PluginInfo& entry)
{
    return entry.description.pluginFormatName.isNotEmpty() ? entry.description.pluginFormatName
                                                           : PluginInfo::GetFormatText (entry.format);
}

// The name and path set here are what UnquarantineSound later uses to find the entry again.
SoundData::Ptr makeQuarantinedSound (const PluginInfo& entry)
{
    SoundData::Ptr sound = new SoundData();
    sound->SetName (entry.name, false);
    sound->SetFilename (entry.full_filename);
    return sound;
}

struct PublishedList
{
    std::mutex mutex;
    std::shared_ptr<PluginList> list;
};

PublishedList& published()
{
    // Built on the first call, which the language makes thread-safe, so no start-up order matters.
    static PublishedList p;
    return p;
}
} // namespace

//==================================================================================================
// The files and rules.

PluginListFileState ReadPluginInfoListFile (const juce::File& file, juce::OwnedArray<PluginInfo>& list)
{
    auto state = PluginListFileState::missing;

    if (file != juce::File() && file.existsAsFile())
    {
        auto root = ParseWholeXmlFile (file, nullptr, maxListFileBytes);
        // Damage is found before anything is merged, so a damaged file adds nothing to the list.
        if (root == nullptr || ! IsXmlTag (*root, PluginListXml::list))
        {
            state = PluginListFileState::damaged;
            LogLine (file.getFullPathName() + " is damaged (not a whole plug-in list); none of its entries is read");
        }
        else
        {
            state = PluginListFileState::read;
            // Seeded with the caller's entries, which therefore win over equal ones from the file.
            Merger merger (list);
            for (auto* child : root->getChildIterator())
            {
                if (! IsXmlTag (*child, PluginListXml::entry))
                    continue;
                auto entry = std::make_unique<PluginInfo>();
                entry->ReadXml (child);
                merger.Add (std::move (entry));
            }
        }
    }

    // Runs for a missing or damaged file too, so the entries the caller brought along are marked
    // in any case.
    MarkExcludedPlugins (list);
    return state;
}

bool ReadPluginInfoList (const juce::String& fileName, juce::OwnedArray<PluginInfo>& list)
{
    // Missing and damaged both give false here; a caller that must tell them apart uses
    // ReadPluginInfoListFile.
    return ReadPluginInfoListFile (userFile (fileName), list) == PluginListFileState::read;
}

bool WritePluginInfoListFile (const juce::File& file, const juce::OwnedArray<PluginInfo>& list)
{
    if (file == juce::File())
        return false;

    juce::XmlElement root (PluginListXml::list);
    // Built-in entries stay out of the file because Load makes them anew from the catalogue.
    for (auto* entry : list)
        if (! entry->built_in)
            entry->WriteXml (&root);
    return SaveXmlFileSafely (root, file, false);
}

const juce::StringArray& GetExcludedPluginFileNames()
{
    static const juce::StringArray names { "mda Detune.dll", "mda Degrade.dll", "FilterONE.dll", "Wusikstation FX.dll",
                                           "ProteusX.dll", "Geist_64.dll", "Sun Ra.dll", "4Front Auxiter.dll",
                                           "4Front Contour Max.dll", "4Front Sand Brush.dll", "4Front YLimiter.dll" };
    return names;
}

// These entries get a file name but no path, so a real file of the same name has another merge key
// and is listed beside them. MarkExcludedPlugins is what marks that one.
void AddExcludedPlugins (juce::OwnedArray<PluginInfo>& list)
{
    for (auto& fileName : GetExcludedPluginFileNames())
    {
        auto* entry = list.add (new PluginInfo());
        entry->name = entry->filename = fileName;
        entry->quarantined = entry->excluded = true;
    }
}

void MarkExcludedPlugins (juce::OwnedArray<PluginInfo>& list)
{
    const auto& names = GetExcludedPluginFileNames();
    // The comparison ignores case and looks at the file name alone, so the folder does not matter.
    // Marks are set here but never taken away.
    for (auto* entry : list)
        if (names.contains (entry->filename, true))
            entry->quarantined = entry->excluded = true;
}

void AddBuiltInPlugins (juce::OwnedArray<PluginInfo>& list)
{
    for (int type = 0; type < numCatalogueTypes; ++type)
    {
        int category = 0;
        const auto name = GetInternalPluginName (type, category);
        // A type whose category stays 0 gets no entry.
        if (category == 0)
            continue;

        auto* entry = list.add (new PluginInfo());
        entry->name = entry->filename = name;
        entry->format = PluginInfo::formatVst;
        entry->built_in = true;
        entry->drum_instrument = IsDrumsType (type);

        auto& d = entry->description;
        d.name = name;
        d.pluginFormatName = kInternalPluginFormatName;
        d.isInstrument = category == DT_INSTRUMENT_PLUGIN;
        // An instrument gets 0 inputs and 2 outputs, an audio effect 2 and 2, a MIDI effect 0 and
        // 0.
        d.numInputChannels = category == DT_AUDIO_EFFECT_PLUGIN ? 2 : 0;
        d.numOutputChannels = category == DT_MIDI_EFFECT_PLUGIN ? 0 : 2;
    }
}

// An absolute path ending in Synth.dll gives the file name Synth.dll and the name Synth. Text that
// is not an absolute path serves whole as both.
PluginInfo MakeQuarantinedPluginInfo (const juce::String& path)
{
    PluginInfo entry;
    entry.quarantined = true;
    entry.full_filename = path;
    if (juce::File::isAbsolutePath (path))
    {
        const juce::File file (path);
        entry.filename = file.getFileName();
        entry.name = file.getFileNameWithoutExtension();
    }
    else
    {
        entry.name = entry.filename = path;
    }
    return entry;
}

// Writes a list holding just this one entry in place of the earlier content, so the file carries
// one mark at a time. The next PluginList::Load merges it into the entries as quarantined.
bool MarkPluginFileBad (const juce::String& path)
{
    const auto entry = MakeQuarantinedPluginInfo (path);
    juce::XmlElement root (PluginListXml::list);
    entry.WriteXml (&root);
    const auto file = userFile (FileNames::badPluginList);
    return file != juce::File() && SaveXmlFileSafely (root, file, false);
}

// The path is not needed, as the file holds a single mark: a readable list is replaced by an empty
// one. A file that does not parse as a list is left as it is.
void ClearBadPluginFile (const juce::String&)
{
    const auto file = userFile (FileNames::badPluginList);
    if (file == juce::File())
        return;

    auto root = ParseWholeXmlFile (file, nullptr, maxListFileBytes);
    if (root != nullptr && IsXmlTag (*root, PluginListXml::list))
        SaveXmlFileSafely (juce::XmlElement (PluginListXml::list), file, false);
}

//==================================================================================================
// The list.

PluginList::PluginList() = default;

PluginList::~PluginList()
{
    // Its owner is going too: nobody is told.
    const juce::ScopedLock sl (lock);
    removalListener = nullptr;
    quarantinedSounds.clear();
    entries.clear (true);
}

void PluginList::Clear()
{
    // The listener takes its owner's lock, which every other path holds before this one: the
    // entries leave under the lock and are announced, then deleted, after it.
    juce::OwnedArray<PluginInfo> removed;
    std::function<void (const PluginInfo*)> listener;
    {
        const juce::ScopedLock sl (lock);
        quarantinedSounds.clear();
        removed.swapWith (entries);
        // Copied under the lock, since SetRemovalListener may replace the member while the calls
        // below run without it.
        listener = removalListener;
    }
    if (listener)
        for (int i = removed.size(); --i >= 0;)
            listener (removed.getUnchecked (i));
}

int PluginList::GetCount() const
{
    const juce::ScopedLock sl (lock);
    return entries.size();
}

// An index out of range gives null. The lock covers the lookup alone: the list still owns the
// entry, and the pointer is good until the entry is removed, which the removal listener hears of.
PluginInfo* PluginList::GetEntry (int index) const
{
    const juce::ScopedLock sl (lock);
    return entries[index];
}

// Clear calls the listener after releasing the lock, but Load, UnquarantineSound and
// RemoveUnquarantinedPlugins call it while they hold the lock.
void PluginList::SetRemovalListener (std::function<void (const PluginInfo*)> listener)
{
    const juce::ScopedLock sl (lock);
    removalListener = std::move (listener);
}

// The caller holds the lock. The listener runs first, while the entry is still valid, so its owner
// can drop pointers to it. An index out of range does nothing.
void PluginList::deleteEntry (int index)
{
    if (auto* entry = entries[index])
    {
        if (removalListener)
            removalListener (entry);
        entries.remove (index, true);
    }
}

void PluginList::Load()
{
    const juce::ScopedLock sl (lock);

    // The old entries wait aside: they stand in for a damaged plugin_info.xml.
    juce::OwnedArray<PluginInfo> previous;
    previous.swapWith (entries);

    // Added before any file is read, so a stored entry with the same key is dropped as a
    // duplicate.
    AddExcludedPlugins (entries);
    AddBuiltInPlugins (entries);

    const auto infoFile = userFile (FileNames::pluginInfo);
    const bool damaged = ReadPluginInfoListFile (infoFile, entries) == PluginListFileState::damaged;
    if (damaged)
    {
        // Moved aside for the user (a rename, whatever its size); the list written below
        // takes its place.
        infoFile.moveFileTo (infoFile.getSiblingFile (infoFile.getFileName() + PluginListXml::damagedSuffix));

        // Moved, not copied: sounds that point to the old entries keep valid pointers.
        Merger merger (entries);
        for (int i = 0; i < previous.size();)
        {
            auto* entry = previous.getUnchecked (i);
            // Taking an entry out moves the next one down to i, so i advances only when the entry
            // stays. Accepts also records the key, so a duplicate among the old entries is left
            // behind. What stays in previous is announced and deleted further down.
            if (! entry->built_in && merger.Accepts (*entry))
                entries.add (previous.removeAndReturn (i));
            else
                ++i;
        }
        MarkExcludedPlugins (entries);
    }

    // Taken before the bad-plug-in file is merged: a larger size afterwards means it brought
    // something new, which has to be stored before that file may go. With nothing to store,
    // rewritten stays true and the file is deleted as well.
    const int count = entries.size();
    const auto badFile = userFile (FileNames::badPluginList);
    ReadPluginInfoListFile (badFile, entries);
    bool rewritten = true;
    if (damaged || entries.size() != count)
        rewritten = WritePluginInfoListFile (infoFile, entries);
    // The guard's mark stays until plugin_info.xml holds it, or a failed write would lose it.
    if (badFile != juce::File() && rewritten)
        badFile.deleteFile();
    else if (! rewritten)
        juce::Logger::writeToLog ("plugin_info.xml could not be written; bad_plugin_list.xml kept");

    // Entries carried over from a damaged file have left previous by now, so the listener hears
    // only of those that really go.
    for (int i = previous.size(); --i >= 0;)
    {
        if (removalListener)
            removalListener (previous.getUnchecked (i));
        previous.remove (i, true);
    }

    BuildQuarantinedList();
}

bool PluginList::WritePluginInfoList (const juce::String& fileName)
{
    // QuarantineEntry and SavePluginLists come here with the lock already held, which works
    // because juce::CriticalSection is re-entrant.
    const juce::ScopedLock sl (lock);
    return WritePluginInfoListFile (userFile (fileName), entries);
}

// Stores a copy, which the list owns, and returns that copy. Duplicates are not looked for, and
// nothing is written until a save. A quarantined sound goes to the end of its array, unsorted
// until the next BuildQuarantinedList.
PluginInfo* PluginList::AddPluginInfo (const PluginInfo& entry)
{
    const juce::ScopedLock sl (lock);
    auto* copy = entries.add (new PluginInfo (entry));
    if (copy->quarantined)
        quarantinedSounds.add (makeQuarantinedSound (*copy));
    return copy;
}

bool PluginList::QuarantineEntry (const PluginInfo* entry)
{
    const juce::ScopedLock sl (lock);
    // Looks for the pointer itself, so entry must come from this list; an equal copy is not found.
    const int index = entries.indexOf (entry);
    if (index < 0)
        return false;

    entries.getUnchecked (index)->quarantined = true;
    BuildQuarantinedList();
    WritePluginInfoList (FileNames::pluginInfo);
    return true;
}

void PluginList::UnquarantineSound (int index)
{
    const juce::ScopedLock sl (lock);
    SoundData::Ptr sound = quarantinedSounds[index];
    if (sound == nullptr)
        return;

    // Excluded entries are never released, whatever a quarantined sound is named.
    for (int i = 0; i < entries.size(); ++i)
    {
        auto* entry = entries.getUnchecked (i);
        // Two files may give one name: the path tells them apart.
        if (entry->quarantined && ! entry->excluded && entry->name == sound->GetName()
            && entry->full_filename == sound->GetFilename())
        {
            entry->quarantined = false;
            // The entry goes altogether instead of becoming usable at once: with no other entry
            // for its path, IsPluginAllowed refuses the file until it is listed again. The loop
            // must stop here, as the indices have shifted.
            deleteEntry (i);
            break;
        }
    }

    // The sound goes even when no entry matched it, and the sounds after it move down by one.
    quarantinedSounds.remove (index);
    SavePluginLists();
}

// Rebuilds the whole array, so indices and sound pointers obtained earlier no longer match it.
// Excluded entries are left out, which keeps them from being offered for release.
void PluginList::BuildQuarantinedList()
{
    const juce::ScopedLock sl (lock);
    quarantinedSounds.clear();
    for (auto* entry : entries)
        if (entry->quarantined && ! entry->excluded)
            quarantinedSounds.add (makeQuarantinedSound (*entry));

    struct ByNameThenBuiltIn
    {
        static int compareElements (const SoundData* a, const SoundData* b)
        {
            // The natural order ignores case and reads digits as numbers, so Synth 2 comes before
            // Synth 10.
            if (const int byName = a->GetName().compareNatural (b->GetName(), false); byName != 0)
                return byName;
            // Under equal names the external plug-in comes first: 0 - 1 gives -1.
            return (int) a->IsInternalPlugin() - (int) b->IsInternalPlugin();
        }
    } comparator;
    quarantinedSounds.sort (comparator, true);
}

void PluginList::RemoveUnquarantinedPlugins()
{
    const juce::ScopedLock sl (lock);
    // Runs backwards so that a removal does not shift entries still to be visited. Built-in
    // entries that are not quarantined go too, until the next Load. The quarantined sounds need no
    // rebuild, since their entries stay.
    for (int i = entries.size(); --i >= 0;)
        if (! entries.getUnchecked (i)->quarantined)
            deleteEntry (i);
}

bool PluginList::SavePluginLists()
{
    const juce::ScopedLock sl (lock);
    // Marked before writing, so entries added since the last load reach the file with their marks.
    MarkExcludedPlugins (entries);
    const bool written = WritePluginInfoList (FileNames::pluginInfo);
    // The leftover temporary file is removed whether or not the write succeeded.
    if (auto file = userFile (FileNames::pluginInfo); file != juce::File())
        file.getSiblingFile (file.getFileName() + ".tmp").deleteFile();
    return written;
}

int PluginList::GetQuarantinedCount() const
{
    const juce::ScopedLock sl (lock);
    return quarantinedSounds.size();
}

juce::String PluginList::GetQuarantinedName (int index) const
{
    const juce::ScopedLock sl (lock);
    // An index out of range gives a null sound, and so an empty name.
    auto* sound = quarantinedSounds[index].get();
    return sound != nullptr ? sound->GetName() : juce::String();
}

// The array holds the reference; a caller that keeps the sound beyond the next rebuild needs a Ptr
// of its own.
SoundData* PluginList::GetQuarantinedSound (int index) const
{
    const juce::ScopedLock sl (lock);
    return quarantinedSounds[index].get();
}

int PluginList::GetQuarantinedSelection() const
{
    const juce::ScopedLock sl (lock);
    return quarantinedSelection;
}

void PluginList::SetQuarantinedSelection (int index)
{
    const juce::ScopedLock sl (lock);
    // Stored without a range check. The getters above return null or an empty name for an index
    // that no longer fits.
    quarantinedSelection = index;
}

// The first external entry with this format and path decides, even if a later one differs. A file
// that is not listed is refused, just like a quarantined or excluded one.
bool PluginList::IsPluginAllowed (const juce::String& formatName, const juce::String& fullPath) const
{
    if (fullPath.isEmpty())
        return false;

    const auto path = normalisedPath (fullPath);
    const juce::ScopedLock sl (lock);
    for (auto* entry : entries)
        if (! entry->built_in && formatNameOf (*entry) == formatName && normalisedPath (entry->full_filename) == path)
            return ! entry->quarantined && ! entry->excluded;
    return false;
}

// An empty or unlisted path counts as blocking. The format plays no part here, and the first entry
// with the path answers.
bool PluginList::GetBlockCcs (const juce::String& fullPath) const
{
    if (fullPath.isEmpty())
        return true;

    const auto path = normalisedPath (fullPath);
    const juce::ScopedLock sl (lock);
    for (auto* entry : entries)
        if (normalisedPath (entry->full_filename) == path)
            return entry->block_ccs;
    return true;
}

bool PluginList::SetBlockCcs (const juce::String& fullPath, bool block)
{
    if (fullPath.isEmpty())
        return false;

    const auto path = normalisedPath (fullPath);
    const juce::ScopedLock sl (lock);
    bool found = false;
    // One file can be listed under several names, so each match is changed; otherwise GetBlockCcs
    // could meet an entry with the old value. The change stays in memory until a save.
    for (auto* entry : entries)
        if (normalisedPath (entry->full_filename) == path)
        {
            entry->block_ccs = block;
            found = true;
        }
    return found;
}

//==================================================================================================

void PublishPluginList (std::shared_ptr<PluginList> list)
{
    auto& p = published();
    std::shared_ptr<PluginList> old;
    {
        const std::lock_guard<std::mutex> l (p.mutex);
        old = std::exchange (p.list, std::move (list));
    }
    // The old list may die here, outside the mutex.
}

void UnpublishPluginList (const PluginList* list)
{
    auto& p = published();
    std::shared_ptr<PluginList> old;
    {
        const std::lock_guard<std::mutex> l (p.mutex);
        // Withdraws the list only while it is still the published one: if B has replaced A, a late
        // call for A leaves B in place.
        if (p.list.get() == list)
            old = std::exchange (p.list, nullptr);
    }
}

// The returned copy shares ownership, so the list outlives a replacement that happens while the
// caller is using it.
std::shared_ptr<PluginList> GetPublishedPluginList()
{
    auto& p = published();
    const std::lock_guard<std::mutex> l (p.mutex);
    return p.list;
}

bool IsPluginAllowedByList (const juce::String& formatName, const juce::String& fullPath)
{
    auto list = GetPublishedPluginList();
    // With no list published, nothing is allowed.
    return list != nullptr && list->IsPluginAllowed (formatName, fullPath);
}

bool GetPluginBlockCcs (const juce::String& fullPath)
{
    auto list = GetPublishedPluginList();
    // With no list the answer is true, the same as GetBlockCcs gives for an unknown path.
    return list == nullptr || list->GetBlockCcs (fullPath);
}
