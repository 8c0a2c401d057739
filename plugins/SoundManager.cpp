/*
 * Holds the sound library: content files and plug-ins become shared sound objects, a catalogue and
 * category lists hold them, and a results list shows what kind, category, mode and search text let
 * through. Load fills these in order of dependency and build derives the results. The changing
 * methods edit the results and the category list behind them by one index, as both keep their
 * groups in the same places. The manager's lock covers this state; where the plug-in list's lock
 * is needed with it, that one comes second. SetSearch builds on the worker thread, BuildSoundList
 * and RefreshResults on the caller's.
 */
#include "plugins/SoundManager.h"

#include "platform/FolderListing.h"

#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "app/Profiler.h"
#include "app/XmlFileHelpers.h"
#include "plugins/PluginInfo.h"
#include "plugins/SoundListHelpers.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/editors/AudioFileEntry.h"
#include "views/editors/AudioFileNames.h"

#include <set>

namespace
{
constexpr const char* templateCacheRoot = "sound_template_cache";
constexpr const char* soundCategoriesRoot = "sound_categories";
constexpr const char* soundGroupListTag = "group_list";
constexpr juce::int64 maxSoundLibraryFileBytes = 256 * 1024 * 1024;

/** One content kind: where its files lie and what sound they make. */
struct SoundTemplateKind
{
    LibraryFolder folder;
    const char* extension;
    const char* templateType; // null: scanned, but no sound
    int type;
};

// In the order of the template arrays.
const SoundTemplateKind soundTemplateKinds[14] = {
    { LibraryFolder::Songs, FileNames::songExtension, "Song", DT_SONG },
    { LibraryFolder::Tracks, FileNames::trackExtension, "Track", DT_TRACK },
    { LibraryFolder::Tracks, FileNames::audioTrackExtension, "Audio Track", DT_TRACK },
    { LibraryFolder::MIDIPatterns, FileNames::midiPatternExtension, nullptr, 0 },
    { LibraryFolder::AudioPatterns, FileNames::audioPatternExtension, nullptr, 0 },
    { LibraryFolder::Racks, FileNames::rackExtension, "Rack", DT_RACK },
    { LibraryFolder::Racks, FileNames::audioRackExtension, "Audio Rack", DT_RACK },
    { LibraryFolder::SignalChainBanks, FileNames::chainBankExtension, "Signal Chain Bank", DT_SIGNAL_CHAIN_BANK },
    { LibraryFolder::SignalChains, FileNames::chainExtension, "Signal Chain", DT_SIGNAL_CHAIN },
    { LibraryFolder::SignalChains, FileNames::audioChainExtension, "Audio Signal Chain", DT_SIGNAL_CHAIN },
    { LibraryFolder::MidiEffects, FileNames::midiFxExtension, "MIDI Effect", DT_STREAM_PROCESSOR },
    { LibraryFolder::Generators, FileNames::generatorExtension, "Generator", DT_STREAM_PROCESSOR },
    { LibraryFolder::AudioEffects, FileNames::audioFxExtension, "Audio Effect", DT_STREAM_PROCESSOR },
    { LibraryFolder::PluginDescriptions, FileNames::pluginExtension, "Plugin", DT_PLUGIN },
};
// BuildCatalogue leaves this array out of its bulk copy, because these sounds join the catalogue
// through the plug-in entries. The index has to follow any change to the order of the table above.
constexpr int pluginDescriptionsArrayIndex = 13;

// An empty or relative setting gives an empty File instead of one resolved against the working
// directory. findLibraryFiles then lists nothing and soundUserFile names no file.
juce::File soundLibraryFolder (LibraryFolder folder)
{
    const auto path = GetOptions().GetLibraryFolderPath (folder);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::File soundUserFile (const char* name)
{
    const auto folder = soundLibraryFolder (LibraryFolder::User);
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}

/** Every file under the folder matching the pattern, in path order. */
juce::Array<juce::File> findLibraryFiles (const juce::File& folder, const juce::String& pattern)
{
    juce::Array<juce::File> files;
    if (folder != juce::File() && folder.isDirectory())
        for (const auto& item : FolderListing (folder, true, pattern, juce::File::findFiles))
            files.add (item.file);
    // Sorted because a directory promises no order of its own, and this order becomes the order of
    // the sounds made from the files.
    files.sort();
    return files;
}

// Compares objects and not names, so two sounds of one name can both stand in a group. AppendChild
// also selects what it appends, which is why build clears the groups' selections at its end.
void appendSoundOnce (SoundGroupData& group, SoundData* sound)
{
    if (sound != nullptr && group.IndexOfChildObject (sound) < 0)
        group.AppendChild (sound);
}

SoundGroupListData::Ptr newGroupList()
{
    return new SoundGroupListData();
}

bool isVst3BundlePath (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (".vst3");
}

/** The plug-in files under a folder: ".so" files and ".vst3" bundles (listed whole, never
    entered). Linked folders are not followed, so nothing outside the folder is listed. */
void findScanFiles (const juce::File& folder, const juce::String& extension, juce::StringArray& found,
                      const juce::StringArray& known)
{
    // The walk goes down by its own recursion, since a recursive listing would descend into the
    // bundles as well. With the extension ".so" a folder named Synth.vst3 is one find; with
    // another extension it is entered like an ordinary folder.
    juce::Array<juce::File> items;
    for (const auto& item : FolderListing (folder, false, "*", juce::File::findFilesAndDirectories))
        items.add (item.file);
    items.sort();

    for (const auto& item : items)
    {
        const auto path = item.getFullPathName();
        const bool wanted = item.getFileExtension().equalsIgnoreCase (extension) || (extension == ".so" && isVst3BundlePath (item));
        if (item.isDirectory() && ! (extension == ".so" && isVst3BundlePath (item)))
        {
            if (! item.isSymbolicLink())
                findScanFiles (item, extension, found, known);
        }
        else if (wanted && ! known.contains (path, true) && ! found.contains (path))
        {
            // The known paths are compared without regard to case, the found ones exactly. The
            // second test matters when one scan folder lies inside another, so that the same file
            // is met twice.
            found.add (path);
        }
    }
}
} // namespace

//==================================================================================================

SoundManager::SoundManager()
    : juce::Thread ("Sound Manager Thread"),
      pluginList (std::make_shared<PluginList>()),
      templateArrays { &songs, &tracks, &audioTracks, &midiPatterns, &audioPatterns, &racks, &audioRacks, &chainBanks,
                       &chains, &audioChains, &midiEffects, &generators, &audioEffects, &pluginDescriptions },
      defaultList (newGroupList()), instrumentCategories (newGroupList()), audioEffectCategories (newGroupList()),
      midiEffectCategories (newGroupList()), builtInInstrumentCategories (newGroupList()),
      builtInAudioEffectCategories (newGroupList()), builtInMidiEffectCategories (newGroupList()),
      audioFileCategories (newGroupList()), drumAudioFileCategories (newGroupList()), genres (newGroupList()),
      resultsList (newGroupList())
{
    // Four slots exist from the start and SetVstScanDirectories keeps that number, so
    // GetVstScanDirectories gives four texts, empty where no folder is set.
    for (int i = 0; i < 4; ++i)
        vstScanDirectories.add ({});
    buildNotifier = [] (int browsedKind) { NotifyGui (browsedKind, DF_BUILD_SEARCH_QUERY); };
    // Sounds hold plain pointers to the list's entries, so the list has to tell the manager when
    // it drops one. The callback captures this, and the destructor takes it away again.
    pluginList->SetRemovalListener ([this] (const PluginInfo* entry) { onEntryRemoved (entry); });
    PublishPluginList (pluginList);
}

SoundManager::~SoundManager()
{
    // The worker uses the members, so it has to end before they go. The listener is cleared too,
    // because the plug-in list is shared and may outlive the manager.
    stopBuild();
    UnpublishPluginList (pluginList.get());
    pluginList->SetRemovalListener (nullptr);
}

void SoundManager::SetBuildNotifier (std::function<void (int)> notifier)
{
    const juce::ScopedLock sl (lock);
    buildNotifier = std::move (notifier);
}

void SoundManager::SetVstScanDirectories (const juce::StringArray& folders)
{
    const juce::ScopedLock sl (lock);
    vstScanDirectories.clear();
    // An index past the end of a StringArray reads as an empty text: two folders become those two
    // and two empty slots, and of six folders the last two are dropped.
    for (int i = 0; i < 4; ++i)
        vstScanDirectories.add (folders[i]);
}

juce::StringArray SoundManager::GetVstScanDirectories() const
{
    const juce::ScopedLock sl (lock);
    return vstScanDirectories;
}

//==================================================================================================
// Loading.

bool SoundManager::Load()
{
    const juce::ScopedLock sl (lock);
    Profiler profiler ("SoundManager::Load");
    ++loads;

    // Reading adds groups to a list under unique names, so without new lists a second load would
    // show the stored groups twice. The results list stays the same object and is refilled at the
    // end of the load.
    for (auto* list : { &instrumentCategories, &audioEffectCategories, &midiEffectCategories, &builtInInstrumentCategories,
                        &builtInAudioEffectCategories, &builtInMidiEffectCategories, &audioFileCategories,
                        &drumAudioFileCategories, &genres })
        *list = newGroupList();

    // The order matters. The catalogue needs the templates and the plug-in list, the stored
    // categories look their sounds up in the catalogue, and the loop and drum categories need the
    // sounds made from the two collections. Former file names are added once the collections are
    // read and before their sounds are made.
    LoadTemplates();
    pluginList->Load();

    loopCollection.LoadSADFiles (soundLibraryFolder (LibraryFolder::AudioSamples));
    drumCollection.LoadSADFiles (soundLibraryFolder (LibraryFolder::DrumKits));
    readRenamedAudioFiles();
    BuildAudioFileSounds();
    BuildDrumAudioFileSounds();
    BuildCatalogue();
    ReadCategories();
    BuildCollectionCategories (*audioFileCategories, loopCollection.GetGenres(), "audio_file_category_list", "Genre", audioFileSounds);
    BuildCollectionCategories (*drumAudioFileCategories, drumCollection.GetInstrumentTypes(), "drum_audio_file_category_list",
                               "InstrumentType", drumAudioFileSounds);
    RefreshResults();
    return false;
}

void SoundManager::LoadTemplates()
{
    const juce::ScopedLock sl (lock);
    const auto cacheFile = soundUserFile (FileNames::soundTemplateCache);
    auto root = cacheFile.existsAsFile() ? ParseWholeXmlFile (cacheFile, nullptr, maxSoundLibraryFileBytes) : nullptr;

    if (root == nullptr)
    {
        // First start (or a cache that no longer parses): every content file is read once.
        ImportSoundDescriptions (descriptionList);
        // addTemplate looks up a description by name and type while it makes a sound, so the
        // import has to come before the scan.
        ScanTemplateFolders();
        WriteTemplateCache();
        return;
    }

    for (auto* array : templateArrays)
        array->clear();

    SoundArray cached;
    bool stale = false;
    for (auto* child : root->getChildIterator())
    {
        SoundData::Ptr sound = new SoundData();
        if (sound->ReadXml (child))
        {
            cached.add (sound);
            AddToTemplateArray (sound.get());
        }
        else
        {
            stale = true;
        }
    }
    // The arrays now hold just the elements that read as sounds, so writing them out drops the
    // others from the file and the next load does not meet them again.
    if (stale)
        WriteTemplateCache();

    // Files the cache does not list: tested against the cached sounds only, because the
    // catalogue still holds the previous load's sounds, which a reload must not skip.
    const std::pair<LibraryFolder, juce::String> searches[] = {
        { LibraryFolder::Songs, juce::String ("*") + FileNames::songExtension },
        { LibraryFolder::Tracks, juce::String ("*") + FileNames::trackExtension },
        { LibraryFolder::Racks, juce::String ("*") + FileNames::rackExtension },
        { LibraryFolder::SignalChains, "*.*" },
        { LibraryFolder::SignalChainBanks, "*.*" },
        { LibraryFolder::MidiEffects, "*.*" },
        { LibraryFolder::Generators, "*.*" },
        { LibraryFolder::AudioEffects, "*.*" },
    };
    std::set<juce::String> cachedFiles; // a large library holds thousands of templates
    for (auto* sound : cached)
        cachedFiles.insert (sound->GetFilename());
    // The wide patterns let one search serve a folder with several kinds, as addTemplate ignores
    // an extension that makes no sound. Nothing goes to the catalogue here, because BuildCatalogue
    // copies the arrays into it afterwards.
    for (const auto& [folder, pattern] : searches)
        for (const auto& file : findLibraryFiles (soundLibraryFolder (folder), pattern))
            if (cachedFiles.count (file.getFullPathName()) == 0)
                addTemplate (file.getFullPathName(), false, false);
}

void SoundManager::ScanTemplateFolders()
{
    for (size_t i = 0; i < templateArrays.size(); ++i)
        ScanTemplateFolder (*templateArrays[i], soundTemplateKinds[i].folder, soundTemplateKinds[i].extension);
}

void SoundManager::ScanTemplateFolder (SoundArray& array, LibraryFolder folder, const juce::String& extension)
{
    const auto root = soundLibraryFolder (folder);
    if (root == juce::File() || ! root.isDirectory())
        return;

    const juce::ScopedLock sl (lock);
    array.clear();
    // The array is cleared here but filled indirectly: addTemplate finds the array for a sound
    // from the file's extension. Folder and extension therefore have to be those of the array's
    // own row in the table.
    for (const auto& file : findLibraryFiles (root, "*" + extension))
        AddTemplateFromFile (file.getFullPathName(), false);
}

void SoundManager::AddTemplateFromFile (const juce::String& path, bool addToCatalogue)
{
    addTemplate (path, addToCatalogue, true);
}

// Makes one sound from a content file, judged by its extension alone and with regard to case. An
// extension outside the table, or one whose row has no template type, changes nothing. The sound
// enters the catalogue only on request, because during a load BuildCatalogue copies whole arrays.
void SoundManager::addTemplate (const juce::String& path, bool addToCatalogue, bool skipCatalogued)
{
    const juce::ScopedLock sl (lock);
    if (skipCatalogued && FindSoundByFilename (catalogue, path) != nullptr)
        return;

    const juce::File file (path);
    const auto extension = file.getFileExtension();
    const SoundTemplateKind* kindOfFile = nullptr;
    for (const auto& row : soundTemplateKinds)
        if (row.templateType != nullptr && extension == row.extension)
            kindOfFile = &row;
    if (kindOfFile == nullptr)
        return;

    SoundData::Ptr sound = new SoundData();
    const auto name = file.getFileNameWithoutExtension();
    sound->SetName (name, false);
    sound->SetFilename (path);
    sound->SetTemplateType (kindOfFile->templateType);
    sound->SetType (kindOfFile->type);
    AddToTemplateArray (sound.get());

    // The imported text is the fallback: a description attribute on the file's root element
    // replaces it, even when that attribute is empty. The sound is in its array already, which
    // still gets the text because it holds the same object.
    auto description = FindDescription (name, kindOfFile->type);
    if (const auto outer = ParseWholeXmlFile (file, nullptr, maxSoundLibraryFileBytes))
        description = outer->getStringAttribute ("description", description);
    sound->SetDescription (description);

    if (addToCatalogue)
        catalogue.add (sound);
}

// Goes by template type, because the type is not unique: "Rack" and "Audio Rack" are both DT_RACK
// but belong to different arrays. A sound whose template type is in no row joins none.
void SoundManager::AddToTemplateArray (SoundData* sound)
{
    if (sound == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    for (size_t i = 0; i < templateArrays.size(); ++i)
        if (soundTemplateKinds[i].templateType != nullptr && sound->GetTemplateType() == soundTemplateKinds[i].templateType)
        {
            templateArrays[i]->add (sound);
            return;
        }
}

bool SoundManager::WriteTemplateCache()
{
    const auto file = soundUserFile (FileNames::soundTemplateCache);
    if (file == juce::File())
        return false;

    juce::XmlElement root (templateCacheRoot);
    {
        // The lock covers the collecting. The document then stands on its own, and writing the
        // file needs no access to the arrays.
        const juce::ScopedLock sl (lock);
        for (auto* array : templateArrays)
            for (auto* sound : *array)
                sound->WriteXml (&root);
    }
    const bool written = SaveXmlFileSafely (root, file, false);
    if (! written)
        juce::Logger::writeToLog ("The sound template cache could not be written: " + file.getFullPathName());
    return written;
}

// Puts the plug-ins first, one place per list entry, then the content templates. A sound read from
// a description file is reused when its name equals the entry's, which brings its text along;
// otherwise one is made from the entry. Descriptions of plug-ins that are not in the list
// therefore stay out of the catalogue.
void SoundManager::BuildCatalogue()
{
    const juce::ScopedLock sl (lock);
    catalogue.clear();
    {
        // Entries are read and linked under the list's own lock, taken inside the manager's. Code
        // that needs both has to keep this order, or two threads could each wait for the lock the
        // other holds.
        const juce::ScopedLock listLock (pluginList->GetLock());
        for (int i = 0; i < pluginList->GetCount(); ++i)
        {
            auto* entry = pluginList->GetEntry (i);
            SoundData::Ptr sound;
            for (auto* description : pluginDescriptions)
                if (description->GetName() == entry->name)
                {
                    sound = description;
                    break;
                }
            if (sound == nullptr)
                sound = MakePluginSound (entry);
            sound->SetPluginInfo (entry);
            sound->SetInternalPlugin (entry->built_in);
            catalogue.add (sound);
        }
    }

    for (int i = 0; i < (int) templateArrays.size(); ++i)
        if (i != pluginDescriptionsArrayIndex)
            catalogue.addArray (*templateArrays[(size_t) i]);
}

namespace
{
// Works in two passes: first a sound for each entry the collection already has, then one for each
// audio file in the folder that the collection does not contain, which gets a plain entry of its
// own. The second pass goes extension by extension, so those sounds come with the ".ogg" files
// first and the ".aiff" files last.
void buildCollectionSoundArray (juce::ReferenceCountedArray<SoundData>& sounds, AudioFileCollection& collection,
                            const juce::File& folder, int type)
{
    sounds.clear();
    for (int i = 0; i < collection.GetNumEntries(); ++i)
    {
        auto* entry = collection.GetEntry (i);
        if (entry == nullptr)
            continue;
        SoundData::Ptr sound = new SoundData();
        sound->SetName (entry->GetProperty ("Name"), false);
        sound->SetFilename (entry->GetProperty ("FullPath"));
        sound->SetType (type);
        sound->SetAudioFileEntry (entry);
        sounds.add (sound);
    }

    for (const auto* extension : { ".ogg", ".wav", ".mp3", ".flac", ".aiff" })
        for (const auto& file : findLibraryFiles (folder, juce::String ("*") + extension))
        {
            const auto path = file.getFullPathName();
            if (collection.ContainsFile (path))
                continue;
            auto entry = std::make_unique<AudioFileEntry> (path.replaceCharacter ('\\', '/'));
            // Taken before the move, since the collection owns the entry afterwards. The sound has
            // just this plain pointer, so code that removes or replaces an entry in the collection
            // must also see to the sound that points to it.
            auto* added = entry.get();
            collection.AddFile (std::move (entry), file.getFileName());
            SoundData::Ptr sound = new SoundData();
            sound->SetName (file.getFileNameWithoutExtension(), false);
            sound->SetFilename (path);
            sound->SetType (type);
            sound->SetAudioFileEntry (added);
            sounds.add (sound);
        }
}
} // namespace

void SoundManager::BuildAudioFileSounds()
{
    const juce::ScopedLock sl (lock);
    buildCollectionSoundArray (audioFileSounds, loopCollection, soundLibraryFolder (LibraryFolder::AudioSamples), DT_AUDIO_FILE_SOUND);
}

void SoundManager::BuildDrumAudioFileSounds()
{
    const juce::ScopedLock sl (lock);
    buildCollectionSoundArray (drumAudioFileSounds, drumCollection, soundLibraryFolder (LibraryFolder::DrumKits), DT_DRUM_AUDIO_FILE_SOUND);
}

namespace
{
// The stored category lists with their names in the category file.
struct StoredCategoryList
{
    const char* name;
    int dataType;
};
// The lists kept in the category file. The loop and drum categories are not among them, because
// Load derives those from the two collections again.
const StoredCategoryList storedCategoryLists[] = {
    { "instrument_category_list", DT_INSTRUMENT_PLUGIN_CATEGORY },
    { "audio_effect_category_list", DT_AUDIO_EFFECT_PLUGIN_CATEGORY },
    { "midi_effect_category_list", DT_MIDI_EFFECT_PLUGIN_CATEGORY },
    { "built_in_instrument_category_list", DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY },
    { "built_in_audio_effect_category_list", DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY },
    { "built_in_midi_effect_category_list", DT_BUILT_IN_MIDI_EFFECT_SOUND_CATEGORY },
    { "genre_list", DT_GENRE_SOUND_CATEGORY },
};
} // namespace

void SoundManager::ReadCategories()
{
    const auto file = soundUserFile (FileNames::soundCategories);
    if (! file.existsAsFile())
        return;
    if (auto root = ParseWholeXmlFile (file, nullptr, maxSoundLibraryFileBytes))
        readCategories (*root);
}

void SoundManager::readCategories (const juce::XmlElement& root)
{
    if (! root.hasTagName (soundCategoriesRoot))
        return;

    const juce::ScopedLock sl (lock);
    for (auto* child : root.getChildWithTagNameIterator (soundGroupListTag))
    {
        // Lists are recognised by name and not by position, so a different order in the file still
        // reaches the right lists. An unknown name is passed over, and a list the file lacks keeps
        // what it has.
        const auto name = child->getStringAttribute ("name");
        for (const auto& stored : storedCategoryLists)
            if (name == stored.name)
                GetListForType (stored.dataType)->ReadXmlWithCatalogue (child, catalogue);
    }
}

std::unique_ptr<juce::XmlElement> SoundManager::categoriesXml()
{
    auto root = std::make_unique<juce::XmlElement> (soundCategoriesRoot);
    const juce::ScopedLock sl (lock);
    for (const auto& stored : storedCategoryLists)
    {
        auto* list = GetListForType (stored.dataType);
        // The name is the key by which readCategories finds the list again, and a list fresh from
        // newGroupList has not got it yet.
        list->SetName (stored.name, false);
        list->WriteXml (root.get());
    }
    return root;
}

bool SoundManager::WriteCategories()
{
    const auto file = soundUserFile (FileNames::soundCategories);
    if (file == juce::File())
        return false;
    const bool written = SaveXmlFileSafely (*categoriesXml(), file, false);
    if (! written)
        juce::Logger::writeToLog ("The sound categories could not be written: " + file.getFullPathName());
    return written;
}

void SoundManager::relinkCategories()
{
    // The groups are read again against the new catalogue: sounds whose files are gone drop out,
    // the others point to the catalogue's new objects.
    const auto xml = categoriesXml();
    // Replaced after the XML is taken and before it is read back, since reading adds to what a
    // list holds. The lists being new, their selection is on the first group again.
    for (const auto& stored : storedCategoryLists)
        *listSlot (stored.dataType) = newGroupList();
    readCategories (*xml);
}

void SoundManager::BuildCollectionCategories (SoundGroupListData& list, const juce::StringArray& names, const juce::String& listName,
                                              const juce::String& key, const SoundArray& sounds)
{
    // Makes one group per name and fills it with the sounds whose entry has that name under the
    // key, without regard to case: with the key "Genre" and the name "House", an entry of genre
    // "house" joins. A sound whose value is not among the names joins none of these groups.
    const juce::ScopedLock sl (lock);
    list.SetName (listName, false);
    for (const auto& name : names)
    {
        SoundGroupData::Ptr group = new SoundGroupData();
        group->SetName (name, false);
        for (auto* sound : sounds)
            if (auto* entry = sound->GetAudioFileEntry(); entry != nullptr && entry->GetProperty (key).equalsIgnoreCase (name))
                group->AppendChild (sound);
        AddChildUniquelyNamed (&list, group.get(), -1);
    }
    list.SetSelectedChild (0);
}

// Gives the address of the member, so that relinkCategories can put a new list in its place. A
// sound type and a category type of audio files lead to the same list. Other types get the spare
// defaultList, so callers can use the result without a null test.
SoundGroupListData::Ptr* SoundManager::listSlot (int dataType)
{
    switch (dataType)
    {
        case DT_INSTRUMENT_PLUGIN_CATEGORY:           return &instrumentCategories;
        case DT_AUDIO_EFFECT_PLUGIN_CATEGORY:         return &audioEffectCategories;
        case DT_MIDI_EFFECT_PLUGIN_CATEGORY:          return &midiEffectCategories;
        case DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY:   return &builtInInstrumentCategories;
        case DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY: return &builtInAudioEffectCategories;
        case DT_BUILT_IN_MIDI_EFFECT_SOUND_CATEGORY:  return &builtInMidiEffectCategories;
        case DT_GENRE_SOUND_CATEGORY:                 return &genres;
        case DT_AUDIO_FILE_SOUND:
        case DT_AUDIO_FILE_SOUND_CATEGORY:            return &audioFileCategories;
        case DT_DRUM_AUDIO_FILE_SOUND:
        case DT_DRUM_AUDIO_FILE_SOUND_CATEGORY:       return &drumAudioFileCategories;
        default:                                      return &defaultList;
    }
}

SoundGroupListData* SoundManager::GetListForType (int dataType)
{
    return listSlot (dataType)->get();
}

const SoundGroupListData* SoundManager::GetListForType (int dataType) const
{
    return const_cast<SoundManager*> (this)->listSlot (dataType)->get();
}

// Only collects paths; nothing is added to the plug-in list here. With full set, known stays empty
// and the files already listed are reported too; otherwise they are left out.
void SoundManager::ScanPluginFolders (bool full)
{
    juce::StringArray known;
    if (! full)
    {
        const juce::ScopedLock listLock (pluginList->GetLock());
        for (int i = 0; i < pluginList->GetCount(); ++i)
            known.add (pluginList->GetEntry (i)->full_filename);
    }

    const auto root = GetOptions().library_root.Get();
    // The folders are walked into a local list without the manager's lock, because a large tree
    // takes time and other threads can use the manager meanwhile. The finished list is stored in
    // one step at the end.
    juce::StringArray found;
    const auto hcpl = juce::File::isAbsolutePath (root) ? juce::File (root).getChildFile ("plugins").getFullPathName() : juce::String();
    {
        const juce::ScopedLock sl (lock);
        hcplFolder = hcpl;
    }
    if (hcpl.isNotEmpty() && juce::File (hcpl).isDirectory())
        findScanFiles (juce::File (hcpl), ".hcpl", found, known);
    for (const auto& folder : GetVstScanDirectories())
        if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder) && juce::File (folder).isDirectory())
            findScanFiles (juce::File (folder), ".so", found, known);

    const juce::ScopedLock sl (lock);
    foundPluginFiles = found;
}

juce::StringArray SoundManager::GetFoundPluginFiles() const
{
    const juce::ScopedLock sl (lock);
    return foundPluginFiles;
}

juce::String SoundManager::FindDescription (const juce::String& name, int type) const
{
    const juce::ScopedLock sl (lock);
    return ::FindDescription (descriptionList, name, type);
}

//==================================================================================================
// The plug-in list.

bool SoundManager::AddPluginInfo (const PluginInfo& entry)
{
    const juce::ScopedLock sl (lock);
    auto* copy = pluginList->AddPluginInfo (entry);
    // Made from the entry the list stored and not from the argument, which may not outlive this
    // call. The results are not rebuilt here, so the plug-in shows up at a later build.
    auto sound = MakePluginSound (copy);
    sound->SetInternalPlugin (copy->built_in);
    catalogue.add (sound);
    return true;
}

void SoundManager::QuarantineSound (int index)
{
    const juce::ScopedLock sl (lock);
    // The index counts in the selected results group. A rebuild follows when the list accepts the
    // quarantine, because pluginPasses turns quarantined entries away.
    auto* sound = GetSound (index);
    if (sound == nullptr || sound->GetPluginInfo() == nullptr)
        return;
    if (pluginList->QuarantineEntry (sound->GetPluginInfo()))
        RefreshResults();
}

void SoundManager::UnquarantineSound (int index)
{
    const juce::ScopedLock sl (lock);
    // Here the index counts in the quarantined list, not in the results. The rebuild at the end
    // gives the plug-in the chance to pass the filters again.
    pluginList->UnquarantineSound (index);
    WriteCategories();
    RefreshResults();
}

void SoundManager::BuildQuarantinedList()
{
    const juce::ScopedLock sl (lock);
    pluginList->BuildQuarantinedList();
}

void SoundManager::RemoveUnquarantinedPlugins()
{
    const juce::ScopedLock sl (lock);
    // Entries dropped by the list come back through onEntryRemoved, which takes the manager's lock
    // while the list's is held. Holding the manager's lock before this call keeps the usual order,
    // and the same thread can enter it a second time without waiting.
    pluginList->RemoveUnquarantinedPlugins();
}

bool SoundManager::WritePluginInfoList (const juce::String& fileName)
{
    const juce::ScopedLock sl (lock);
    return pluginList->WritePluginInfoList (fileName);
}

bool SoundManager::SavePluginLists()
{
    const juce::ScopedLock sl (lock);
    // Both outcomes are stored before they are combined. Joined directly with &&, a failure of the
    // plug-in lists would keep the categories from being written.
    const bool listWritten = pluginList->SavePluginLists();
    const bool categoriesWritten = WriteCategories();
    return listWritten && categoriesWritten;
}

int SoundManager::GetQuarantinedCount() const { return pluginList->GetQuarantinedCount(); }
juce::String SoundManager::GetQuarantinedName (int index) const { return pluginList->GetQuarantinedName (index); }
SoundData* SoundManager::GetQuarantinedSound (int index) const { return pluginList->GetQuarantinedSound (index); }
int SoundManager::GetQuarantinedSelection() const { return pluginList->GetQuarantinedSelection(); }
void SoundManager::SetQuarantinedSelection (int index) { pluginList->SetQuarantinedSelection (index); }

void SoundManager::onEntryRemoved (const PluginInfo* entry)
{
    // Called by the plug-in list under its lock, within a manager call that holds the manager's
    // lock. Sounds let go of the entry and leave the lists that a build or a read walks.
    const juce::ScopedLock sl (lock);
    // Walks backwards because a removal shifts what follows. The catalogue's reference goes last,
    // so the sound is still alive while the results groups let go of it.
    for (int i = catalogue.size(); --i >= 0;)
    {
        auto* sound = catalogue.getUnchecked (i).get();
        if (sound->GetPluginInfo() != entry)
            continue;
        sound->SetPluginInfo (nullptr);
        for (int g = 0; g < resultsList->GetCount(); ++g)
            if (auto* group = resultsList->GetGroup (g))
                group->RemoveChildObject (sound);
        catalogue.remove (i);
    }
    // Description sounds stay in their array for the next BuildCatalogue, so they lose only the
    // link to the entry.
    for (auto* sound : pluginDescriptions)
        if (sound->GetPluginInfo() == entry)
            sound->SetPluginInfo (nullptr);
}

//==================================================================================================
// Building the results list.

bool SoundManager::buildShouldStop() const
{
    // After stopBuild the exit request stays set until the thread starts again. A build on another
    // thread must not react to it, or RefreshResults would end at its first sound; hence the test
    // for the current thread.
    return juce::Thread::getCurrentThread() == this && threadShouldExit();
}

void SoundManager::BuildSoundList (int newKind, int newCategory, const juce::String& text, int newMode, bool force)
{
    const juce::ScopedLock sl (lock);
    // Builds on the calling thread and returns with the results ready, unlike SetSearch. Equal
    // arguments are skipped, so a change that is not among them, such as another selected genre,
    // needs force.
    if (! force && newKind == kind && newCategory == category && newMode == mode && text == searchText)
        return;

    kind = newKind;
    category = newCategory;
    mode = newMode;
    searchText = text;
    build ({ newKind, newCategory, newMode, text });
}

// Decides whether a catalogue sound is shown as a plug-in. The catalogue holds content templates
// as well; without an entry they fail the first test, and appendTemplatesOfKind brings them in
// instead.
bool SoundManager::pluginPasses (const SoundData& sound, const BrowseState& state, const SoundGroupData* genre) const
{
    const auto* entry = sound.GetPluginInfo();
    if (entry == nullptr || entry->quarantined || entry->excluded)
        return false;

    const int bits = entry->GetKindBits();
    const int c = state.category;
    bool belongs = false;
    // The first bit that fits decides: a plug-in with both the instrument and the audio effect bit
    // is listed under instruments only. The built-in and the plain category of a kind accept the
    // same plug-ins here; telling them apart is left to the mode.
    if ((bits & PluginInfo::kindInstrument) != 0)
        belongs = c == DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY || c == DT_INSTRUMENT_PLUGIN_CATEGORY;
    else if ((bits & PluginInfo::kindAudioEffect) != 0)
        belongs = c == DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY || c == DT_AUDIO_EFFECT_PLUGIN_CATEGORY;
    else if ((bits & PluginInfo::kindMidiEffect) != 0)
        belongs = c == DT_BUILT_IN_MIDI_EFFECT_SOUND_CATEGORY || c == DT_MIDI_EFFECT_PLUGIN_CATEGORY;
    if (! belongs)
        return false;

    if (genre != nullptr && genre->IndexOfSound (&sound) < 0)
        return false;

    // Modes 1 and 2 divide the plug-ins into those that are not built in and those that are, and
    // both leave drum instruments out. Another mode keeps whatever passed the tests above.
    switch (state.mode)
    {
        case 1: return ! entry->built_in && ! entry->drum_instrument;
        case 2: return entry->built_in && ! entry->drum_instrument;
        default: return true;
    }
}

void SoundManager::appendTemplatesOfKind (SoundGroupData& all, const BrowseState& state)
{
    const int c = state.category, m = state.mode;
    // Gives false only when the worker was asked to stop, so that the loop over the rows can end
    // too. An empty array counts as done.
    auto append = [&] (const SoundArray& array) {
        for (auto* sound : array)
        {
            if (buildShouldStop())
                return false;
            appendSoundOnce (all, sound);
        }
        return true;
    };

    // The two audio kinds bring their whole array, and neither category nor mode is looked at once
    // this method has been called. The narrowing to a genre or an instrument type happens later,
    // when build fills the other groups.
    if (state.kind == DT_AUDIO_FILE_SOUND)
    {
        append (audioFileSounds);
        return;
    }
    if (state.kind == DT_DRUM_AUDIO_FILE_SOUND)
    {
        append (drumAudioFileSounds);
        return;
    }

    // Each kind reaches its own row and every row after it.
    const int chain[] = { DT_SONG, DT_TRACK, DT_RACK, DT_SIGNAL_CHAIN, DT_SIGNAL_CHAIN_BANK, DT_STREAM_PROCESSOR };
    int first = -1;
    // DT_SET has no row of its own and starts at the songs. DT_RACK gives first = 2, so racks,
    // chains, chain banks and stream processors can follow while songs and tracks cannot. A kind
    // outside the chain leaves first at -1 and adds nothing.
    for (int i = 0; i < 6; ++i)
        if (chain[i] == (state.kind == DT_SET ? DT_SONG : state.kind))
            first = i;
    if (first < 0)
        return;

    // Modes 0 and 3 open every row, and 4 to 9 open one each: 4 songs, 5 tracks, 6 racks, 7 chain
    // banks, 8 chains, 9 stream processors. With kind DT_TRACK, mode 6 and the built-in audio
    // effect category, the track row is passed over and the rack row adds audioRacks.
    const bool all03 = m == 0 || m == 3;
    for (int row = first; row < 6; ++row)
    {
        bool ok = true;
        switch (chain[row])
        {
            case DT_SONG:
                if ((all03 || m == 4) && c == DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY)
                    ok = append (songs);
                break;
            case DT_TRACK:
                if (all03 || m == 5)
                    ok = append (tracks) && append (audioTracks);
                break;
            case DT_RACK:
                // A category with no array in this row counts as success, so that the walk goes on
                // to the next row; false is kept for a stop request.
                if (all03 || m == 6)
                    ok = c == DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY ? append (racks)
                       : c == DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY ? append (audioRacks) : true;
                break;
            case DT_SIGNAL_CHAIN:
                if (all03 || m == 8)
                    ok = c == DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY ? append (chains)
                       : c == DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY ? append (audioChains) : true;
                break;
            case DT_SIGNAL_CHAIN_BANK:
                if ((all03 || m == 7) && c == DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY)
                    ok = append (chainBanks);
                break;
            case DT_STREAM_PROCESSOR:
                if (all03 || m == 9)
                    ok = c == DT_BUILT_IN_INSTRUMENT_SOUND_CATEGORY ? append (generators)
                       : c == DT_BUILT_IN_AUDIO_EFFECT_SOUND_CATEGORY ? append (audioEffects)
                       : c == DT_BUILT_IN_MIDI_EFFECT_SOUND_CATEGORY ? append (midiEffects) : true;
                break;
            default:
                break;
        }
        if (! ok)
            return;
    }
}

// Fills the results in stages: empty groups that mirror the category list, then group 0 with
// everything that passes, sorted and narrowed by the text, then the other groups as the part of
// their category group that is also in group 0. A stop request can leave the list half filled, and
// the next build begins by clearing it. The lock is held throughout.
void SoundManager::build (const BrowseState& state)
{
    const juce::ScopedLock sl (lock);
    const auto* source = GetListForType (state.category);

    resultsList->ClearChildren();
    for (int g = 0; g < source->GetCount(); ++g)
    {
        SoundGroupData::Ptr group = new SoundGroupData();
        // A slot gets a group even where the source has no child, to keep the indexes of both
        // lists equal. RenameGroup, RemoveGroup, MoveGroup and CopySoundToGroup rely on that when
        // they use one index for the two.
        group->SetName (source->GetChild (g) != nullptr ? source->GetChild (g)->GetName() : juce::String(), false);
        resultsList->AppendChild (group.get());
    }
    auto* all = resultsList->GetGroup (0);
    if (all == nullptr)
        return;

    if (state.mode >= 0 && state.mode <= 2)
    {
        // Genre 0 is the first group of the list and means no restriction; only a later one is
        // passed on as a filter.
        const int genreIndex = genres->GetSelectedChildIndex();
        const auto* genre = genreIndex > 0 ? genres->GetGroup (genreIndex) : nullptr;
        // pluginPasses reads flags of the list's entries, so the list's lock is held for the whole
        // loop.
        const juce::ScopedLock listLock (pluginList->GetLock());
        for (auto* sound : catalogue)
        {
            if (buildShouldStop())
                return;
            if (pluginPasses (*sound, state, genre))
                appendSoundOnce (*all, sound);
        }
    }

    // Mode 0 takes part in both steps, modes 1 and 2 only in the one above, and 3 to 9 only in
    // this one. A mode outside 0 to 9 leaves group 0 empty.
    if (state.mode == 0 || (state.mode >= 3 && state.mode <= 9))
        appendTemplatesOfKind (*all, state);

    if (buildShouldStop())
        return;
    // Sorted before the search, because the search keeps the order of group 0 within each of its
    // two passes.
    all->SortChildren();

    if (buildShouldStop())
        return;
    if (state.text.isNotEmpty())
    {
        // Collected aside, because SearchFirstGroup reads the very group that is replaced, and so
        // that the finds stay referenced while it is cleared. The phrase pass runs first to put
        // its finds on top: for "warm pad", a sound that matches the phrase comes before one that
        // matches the two words separately. The second pass does not repeat a sound already found.
        SoundGroupData::Ptr found = new SoundGroupData();
        SearchFirstGroup (state.text, *found, true);
        SearchFirstGroup (state.text, *found, false);
        all->ClearChildren();
        for (int i = 0; i < found->GetCount(); ++i)
            appendSoundOnce (*all, found->GetSound (i));
    }

    for (int g = 1; g < resultsList->GetCount(); ++g)
    {
        auto* target = resultsList->GetGroup (g);
        const auto* group = dynamic_cast<const SoundGroupData*> (source->GetChild (g));
        if (target == nullptr || group == nullptr)
            continue;
        for (int i = 0; i < group->GetCount(); ++i)
        {
            if (buildShouldStop())
                return;
            // IndexOfSound compares name, type and built-in flag, so a category sound also counts
            // when group 0 holds another object for it. The group keeps the order of the category
            // list and is not sorted like group 0, so an order made with MoveSoundInGroup survives
            // a rebuild.
            auto* sound = group->GetSound (i);
            if (sound != nullptr && all->IndexOfSound (sound) >= 0)
                appendSoundOnce (*target, sound);
        }
    }

    // The selected group is taken from the category list, where it lasts from one build to the
    // next. Inside the groups the selection is cleared, because the appending has moved it along.
    resultsList->SetSelectedChild (source->GetCount() > 0 ? source->GetSelectedChildIndex() : -1);
    for (int g = 0; g < resultsList->GetCount(); ++g)
        if (auto* group = resultsList->GetGroup (g))
            group->SetSelectedChild (-1);
}

void SoundManager::SearchFirstGroup (const juce::String& text, SoundGroupData& target, bool wholePhrase)
{
    const juce::ScopedLock sl (lock);
    const auto trimmed = text.trim();
    const auto* all = resultsList->GetGroup (0);
    if (trimmed.isEmpty() || all == nullptr)
        return;

    // Without wholePhrase each word has to match, in whatever order: "warm pad" needs both "warm"
    // and "pad". A text of blanks has already returned above; without that, an empty list of words
    // would leave matches true for all sounds.
    auto words = juce::StringArray::fromTokens (trimmed, " \t\r\n", "");
    words.removeEmptyStrings();
    for (int i = 0; i < all->GetCount() && ! buildShouldStop(); ++i)
    {
        auto* sound = all->GetSound (i);
        if (sound == nullptr)
            continue;
        bool matches = true;
        if (wholePhrase)
            matches = sound->MatchesText (trimmed);
        else
            for (const auto& word : words)
                matches = matches && sound->MatchesText (word);
        if (matches)
            appendSoundOnce (target, sound);
    }
}

void SoundManager::stopBuild()
{
    // Never killed: the build tests its exit request at every sound, so it ends soon.
    signalThreadShouldExit();
    // Waits without a time limit, so the caller must not hold the manager's lock: the worker needs
    // it in run and in build, and then neither thread would go on. SetSearch closes its locked
    // block before it comes here for that reason.
    waitForThreadToExit (-1);
}

void SoundManager::SetSearch (int newKind, int newCategory, const juce::String& text, int newMode, bool force)
{
    {
        const juce::ScopedLock sl (lock);
        if (! force && newKind == kind && newCategory == category && newMode == mode && text == searchText)
            return;
    }

    // The running build reads the state: it ends before the state changes.
    stopBuild();
    {
        const juce::ScopedLock sl (lock);
        kind = newKind;
        category = newCategory;
        mode = newMode;
        searchText = text;
    }
    // Starting clears the old exit request. A thread that is still running would not be started
    // again, which the wait above rules out.
    startThread (juce::Thread::Priority::low);
}

void SoundManager::ReselectCurrent()
{
    // The state is copied and the lock released before SetSearch, which may wait for the worker.
    // The copy equals the current state, so without force the call would be skipped.
    BrowseState state;
    {
        const juce::ScopedLock sl (lock);
        state = { kind, category, mode, searchText };
    }
    SetSearch (state.kind, state.category, state.text, state.mode, true);
}

void SoundManager::RefreshResults()
{
    const juce::ScopedLock sl (lock);
    // Builds at once on this thread, so a method that has changed sounds or groups returns with
    // results that match.
    build ({ kind, category, mode, searchText });
}

void SoundManager::run()
{
    BrowseState state;
    std::function<void (int)> notifier;
    {
        // State and notifier are copied so that the notifier is called without the lock, and can
        // wait for another thread that reads from the manager. A build that was asked to stop
        // notifies nobody, as its results may be incomplete.
        const juce::ScopedLock sl (lock);
        state = { kind, category, mode, searchText };
        notifier = buildNotifier;
    }
    build (state);
    if (! threadShouldExit() && notifier)
        notifier (state.kind);
}

//==================================================================================================
// Reading.

namespace
{
// Any negative index becomes -1, which GetChild answers with the selected child. Null when there
// is no such child or it is not a sound group.
SoundGroupData* soundGroupAt (const ChildListData& list, int index)
{
    return dynamic_cast<SoundGroupData*> (list.GetChild (index < 0 ? -1 : index));
}
} // namespace

int SoundManager::GetCategoryCount (int type) const
{
    const juce::ScopedLock sl (lock);
    return GetListForType (type)->GetCount();
}

int SoundManager::GetGroupSoundCount (int type, int index) const
{
    const juce::ScopedLock sl (lock);
    // A negative index counts the selected results group as filtered at present. Other indexes
    // count the category group itself, including sounds that the current search hides.
    const auto* group = index < 0 ? soundGroupAt (*resultsList, -1) : soundGroupAt (*GetListForType (type), index);
    return group != nullptr ? group->GetCount() : 0;
}

juce::String SoundManager::GetGroupName (int type, int index) const
{
    const juce::ScopedLock sl (lock);
    const auto* group = soundGroupAt (*GetListForType (type), index);
    return group != nullptr ? group->GetName() : juce::String();
}

SoundData* SoundManager::GetCategorySound (int type, int group, int sound) const
{
    const juce::ScopedLock sl (lock);
    // Reads the category list and not the results, so the sound's index is its place in the
    // unfiltered group. A negative group or sound index stands for the selected one.
    const auto* g = soundGroupAt (*GetListForType (type), group);
    return g != nullptr ? dynamic_cast<SoundData*> (g->GetChild (sound < 0 ? -1 : sound)) : nullptr;
}

juce::String SoundManager::GetSoundName (int type, int group, int sound) const
{
    const juce::ScopedLock sl (lock);
    const auto* s = GetCategorySound (type, group, sound);
    return s != nullptr ? s->GetName() : juce::String();
}

int SoundManager::GetSelectedIndex() const
{
    const juce::ScopedLock sl (lock);
    return resultsList->GetSelectedChildIndex();
}

SoundGroupData* SoundManager::GetResultsGroup (int index) const
{
    const juce::ScopedLock sl (lock);
    return soundGroupAt (*resultsList, index);
}

int SoundManager::FindResultsGroup (const juce::String& name) const
{
    const juce::ScopedLock sl (lock);
    return resultsList->IndexOfChildByName (name);
}

// Looks in the selected results group, whereas firstGroupSound looks in group 0, so the same index
// can mean different sounds. The result is a plain pointer to an object kept alive by the lists; a
// caller that uses it past a later change needs a reference of its own.
SoundData* SoundManager::GetSound (int index) const
{
    const juce::ScopedLock sl (lock);
    const auto* group = soundGroupAt (*resultsList, -1);
    return group != nullptr ? dynamic_cast<SoundData*> (group->GetChild (index < 0 ? -1 : index)) : nullptr;
}

int SoundManager::GetSoundType (int index) const
{
    const juce::ScopedLock sl (lock);
    const auto* sound = GetSound (index);
    return sound != nullptr ? sound->GetType() : 0;
}

juce::String SoundManager::GetSoundDescription (int index) const
{
    const juce::ScopedLock sl (lock);
    const auto* sound = GetSound (index);
    return sound != nullptr ? sound->GetDescription() : juce::String();
}

juce::String SoundManager::GetSoundManufacturer (int index) const
{
    const juce::ScopedLock sl (lock);
    const auto* sound = GetSound (index);
    return sound != nullptr ? sound->GetManufacturer() : juce::String();
}

int SoundManager::FindSoundInSelectedGroup (const juce::String& path) const
{
    const juce::ScopedLock sl (lock);
    const auto* group = soundGroupAt (*resultsList, -1);
    return group != nullptr ? group->IndexOfFilename (path) : -1;
}

int SoundManager::GetSelectedSoundIndex() const
{
    // Asked before the lock is taken, because the worker holds the lock for the whole build and a
    // reader would have to wait for it. The other methods that begin with this test likewise
    // answer at once, with -1 or false.
    if (isThreadRunning())
        return -1;
    const juce::ScopedLock sl (lock);
    const auto* group = soundGroupAt (*resultsList, -1);
    return group != nullptr && group->GetCount() > 0 ? group->GetSelectedChildIndex() : -1;
}

int SoundManager::GetSelectedGenreIndex() const
{
    if (isThreadRunning())
        return -1;
    const juce::ScopedLock sl (lock);
    return genres->GetSelectedChildIndex();
}

int SoundManager::GetSelectedCategoryGroup() const
{
    const juce::ScopedLock sl (lock);
    return GetListForType (category)->GetSelectedChildIndex();
}

bool SoundManager::GetSoundPluginFlag (int index) const
{
    if (isThreadRunning())
        return false;
    const juce::ScopedLock sl (lock);
    const auto* sound = GetSound (index);
    if (sound == nullptr || sound->GetType() != DT_PLUGIN || sound->GetPluginInfo() == nullptr)
        return false;
    // The flag belongs to the list's entry, so the list's lock is needed as well, taken after the
    // manager's as in build.
    const juce::ScopedLock listLock (pluginList->GetLock());
    return sound->GetPluginInfo()->plugin_64_bit;
}

juce::String SoundManager::GetSearchText() const
{
    const juce::ScopedLock sl (lock);
    return searchText;
}

//==================================================================================================
// Changing.

bool SoundManager::SelectGroup (int index)
{
    if (isThreadRunning())
        return false;
    {
        const juce::ScopedLock sl (lock);
        // Both lists get the index, because build copies the selection from the category list and
        // would otherwise bring the old one back. The locked block ends before ReselectCurrent,
        // which may wait for the worker.
        resultsList->SetSelectedChild (index);
        GetListForType (category)->SetSelectedChild (index);
    }
    ReselectCurrent();
    return true;
}

bool SoundManager::SelectGenre (int index)
{
    if (isThreadRunning())
        return false;
    {
        const juce::ScopedLock sl (lock);
        // build reads the genre from this selection and not from the search state, so the state
        // looks unchanged and only the forced rebuild of ReselectCurrent makes the choice visible.
        genres->SetSelectedChild (index);
    }
    ReselectCurrent();
    return true;
}

bool SoundManager::SelectSound (int index)
{
    if (isThreadRunning())
        return false;
    const juce::ScopedLock sl (lock);
    auto* group = soundGroupAt (*resultsList, -1);
    if (group == nullptr)
        return false;
    // Marks the sound in the results and needs no rebuild; one would clear the mark again.
    group->SetSelectedChild (index);
    return true;
}

juce::String SoundManager::AddNewGroup (int type, int index, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    // The group goes into both lists at the same index, which keeps them aligned without a
    // rebuild. The unique name is sought in each list separately, and the caller gets the one from
    // the category list.
    AddGroup (resultsList.get(), name, index);
    const auto* group = AddGroup (GetListForType (type), name, index);
    return group != nullptr ? group->GetName() : juce::String();
}

void SoundManager::AddGroupCopy (SoundGroupData* group, int type, int index)
{
    if (group == nullptr)
        return;
    const juce::ScopedLock sl (lock);
    // A copy is added because AddChildUniquelyNamed renames what it inserts, so the group passed
    // in keeps its own name. The sounds are shared with the original and not duplicated.
    SoundGroupData::Ptr copy = new SoundGroupData();
    copy->CopyGroupFrom (*group);
    AddChildUniquelyNamed (resultsList.get(), copy.get(), index);
    AddChildUniquelyNamed (GetListForType (type), copy.get(), index);
}

void SoundManager::RenameGroup (int type, int index, const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    auto* list = GetListForType (type);
    // A negative index means the selected group, looked up in each list by itself. Index 0 is
    // refused by the lists' own RenameGroup.
    list->RenameGroup (index < 0 ? list->GetSelectedChildIndex() : index, name, false);
    resultsList->RenameGroup (index < 0 ? resultsList->GetSelectedChildIndex() : index, name, false);
}

void SoundManager::RemoveGroup (int type, int index)
{
    const juce::ScopedLock sl (lock);
    resultsList->RemoveGroup (index);
    GetListForType (type)->RemoveGroup (index);
}

bool SoundManager::MoveGroup (int type, int from, int to)
{
    const juce::ScopedLock sl (lock);
    GetListForType (type)->MoveGroup (from, to);
    return resultsList->MoveGroup (from, to);
}

void SoundManager::CopySoundToGroup (int type, int group, int sound)
{
    // Group 0 is filled by build from the filters and a negative index names no target, so neither
    // can receive a copy.
    if (group <= 0)
        return;
    const juce::ScopedLock sl (lock);
    const auto* selected = soundGroupAt (*resultsList, -1);
    auto* item = selected != nullptr ? selected->GetSound (sound < 0 ? selected->GetSelectedChildIndex() : sound) : nullptr;
    if (item == nullptr)
        return;
    // The results group is changed for the present view, the category group so that the sound
    // stays: the next build fills the results from there.
    if (auto* target = resultsList->GetGroup (group))
        appendSoundOnce (*target, item);
    if (auto* target = GetListForType (type)->GetGroup (group))
        appendSoundOnce (*target, item);
}

void SoundManager::RemoveSoundFromGroup (int type, int sound)
{
    const juce::ScopedLock sl (lock);
    auto* selected = soundGroupAt (*resultsList, -1);
    if (selected == nullptr)
        return;
    const int index = sound < 0 ? selected->GetSelectedChildIndex() : sound;
    SoundData::Ptr item = selected->GetSound (index);
    if (item == nullptr)
        return;
    // The category group is found by the name of the group on view, with the category's own
    // selected group as the fallback. The sound is looked up afresh in it, because its place there
    // can differ from its place in the filtered results.
    if (auto* categoryGroup = dynamic_cast<SoundGroupData*> (FindChildByNameOrSelected (GetListForType (type), selected->GetName())))
        categoryGroup->RemoveSound (item.get());
    selected->RemoveChild (index, false);
}

bool SoundManager::MoveSoundInGroup (int type, int from, int to)
{
    const juce::ScopedLock sl (lock);
    auto* selected = soundGroupAt (*resultsList, -1);
    if (selected == nullptr)
        return false;
    const int f = from < 0 ? selected->GetSelectedChildIndex() : from;
    const int t = to < 0 ? selected->GetSelectedChildIndex() : to;
    if (auto* categoryGroup = dynamic_cast<SoundGroupData*> (FindChildByNameOrSelected (GetListForType (type), selected->GetName())))
    {
        // Places in the results do not hold in the category group, which can contain hidden
        // sounds. Results 0 and 2 may be 1 and 4 there, and the matching move is then MoveChild
        // (1, 4). It has to come before the move in the results, after which f and t would stand
        // for other sounds.
        const int cf = categoryGroup->IndexOfSound (selected->GetSound (f));
        const int ct = categoryGroup->IndexOfSound (selected->GetSound (t));
        if (cf >= 0 && ct >= 0)
            categoryGroup->MoveChild (cf, ct);
    }
    return selected->MoveChild (f, t);
}

SoundData* SoundManager::FindOrAddSoundForFile (const juce::String& path)
{
    if (path.isEmpty())
        return nullptr;
    const juce::ScopedLock sl (lock);
    for (auto* sound : catalogue)
        if (FileNamesMatch (sound->GetFilename(), path))
            return sound;
    if (! FileExists (path))
        return nullptr;
    // For a file of no known content kind this adds nothing, and the lookup that follows gives
    // null. A sound added here is in the catalogue at once but reaches the results only with a
    // later build.
    AddTemplateFromFile (path, true);
    return FindSoundByFilename (catalogue, path);
}

int SoundManager::FirstGroupIndexOf (int index) const
{
    const juce::ScopedLock sl (lock);
    const auto* selected = soundGroupAt (*resultsList, -1);
    const auto* all = resultsList->GetGroup (0);
    if (selected == nullptr || all == nullptr || index < 0)
        return -1;
    // Turns a place in the selected group into one in group 0, the kind of index that DeleteSound
    // and RenameSound take. If the sound at 2 in the category on view stands at 17 in group 0,
    // then 2 gives 17. A sound that group 0 does not hold gives -1.
    return all->IndexOfSound (selected->GetSound (index));
}

int SoundManager::FindSoundInSelectedGroupByFileOrName (const juce::String& text) const
{
    if (text.isEmpty())
        return -1;
    const juce::ScopedLock sl (lock);
    const auto* group = soundGroupAt (*resultsList, -1);
    if (group == nullptr)
        return -1;
    // A file match anywhere in the group beats a name match: the loop returns at once for a file,
    // but only remembers the first equal name and goes on looking.
    int byName = -1;
    for (int i = 0; i < group->GetCount(); ++i)
        if (const auto* sound = group->GetSound (i))
        {
            const auto* info = sound->GetPluginInfo();
            if ((info != nullptr && info->filename == text) || sound->GetFilename() == text)
                return i;
            if (byName < 0 && sound->GetName() == text)
                byName = i;
        }
    return byName;
}

// Takes no lock itself; its callers hold it. A negative index means the sound selected in group 0,
// which need not be the one selected in the group on view.
SoundData* SoundManager::firstGroupSound (int index) const
{
    const auto* all = resultsList->GetGroup (0);
    return all != nullptr ? all->GetSound (index < 0 ? all->GetSelectedChildIndex() : index) : nullptr;
}

// Called with the lock held. The steps follow the order of Load, but the plug-in list and the
// audio collections keep what they have. The arrays and the catalogue get new contents, so a sound
// pointer taken earlier, such as the one in DeleteSound, must not be used afterwards.
void SoundManager::reloadTemplates()
{
    LoadTemplates();
    BuildCatalogue();
    relinkCategories();
    RefreshResults();
}

bool SoundManager::DeleteSound (int index)
{
    const juce::ScopedLock sl (lock);
    auto* sound = firstGroupSound (index);
    if (sound == nullptr || sound->GetType() == DT_PLUGIN || ! FileExists (sound->GetFilename()))
        return false;
    // Loops and drum samples are not content templates: they are tied to a collection and perhaps
    // to a description document. They take their own path, which updates those and does without a
    // template reload.
    if (collectionOfType (sound->GetType()) != nullptr)
        return deleteAudioFileSound (*sound);
    MoveToRecycleBin (sound->GetFilename());
    reloadTemplates();
    return true;
}

bool SoundManager::RenameSound (int index, const juce::String& name)
{
    // The name is the user's text: it may name a file in the sound's folder, nothing else.
    if (! IsPlainFileName (name))
        return false;

    const juce::ScopedLock sl (lock);
    auto* sound = firstGroupSound (index);
    if (sound == nullptr || sound->GetType() == DT_PLUGIN || ! FileExists (sound->GetFilename()))
        return false;
    if (collectionOfType (sound->GetType()) != nullptr)
        return renameAudioFileSound (*sound, name);

    const juce::File file (sound->GetFilename());
    // The extension is kept: Bass.xyz renamed to "Lead" gives Lead.xyz in the same folder. An
    // existing target is refused here because moveFileTo would replace it.
    const auto target = file.getSiblingFile (name + file.getFileExtension());
    if (target.exists() || ! file.moveFileTo (target))
        return false;
    SetXmlFileRootName (target, name);
    reloadTemplates();
    return true;
}

bool SoundManager::SetSoundDescription (int index, const juce::String& text)
{
    juce::String filename;
    int type = 0;
    {
        const juce::ScopedLock sl (lock);
        auto* sound = GetSound (index);
        if (sound == nullptr)
            return false;
        sound->SetDescription (text);
        filename = sound->GetFilename();
        type = sound->GetType();
    }

    // The lock is released before files are written. From here on only the copied file name and
    // type are used, as the sound may change or go away meanwhile.
    if (type != DT_PLUGIN)
    {
        SetFileDescription (juce::File::isAbsolutePath (filename) ? juce::File (filename) : juce::File(), text);
        return true;
    }

    // A plug-in's text lives in "Plugin Descriptions", in a file named after the plug-in's file.
    const auto fileName = filename.fromLastOccurrenceOf ("/", false, false);
    // For "/lib/Synth.so" the base is "Synth", and a name without a dot is taken whole. The base
    // goes into a path below, so it has to pass as a plain file name first.
    const auto base = fileName.containsChar ('.') ? RemoveFileExtension (fileName) : fileName;
    const auto folder = soundLibraryFolder (LibraryFolder::PluginDescriptions);
    if (! IsPlainFileName (base) || folder == juce::File())
        return false;
    const auto file = folder.getChildFile (base + FileNames::pluginExtension);
    if (! file.exists())
        return WritePluginDescriptionFile (file, base, text);
    SetFileDescription (file, text);
    return true;
}

//==================================================================================================
// Loops and drum samples: their files, their ".sad" descriptions and their collections change together.

namespace
{
constexpr const char* renamedRoot = "RenamedAudioFiles";
constexpr const char* renamedTag = "File";
constexpr const char* renamedCollection = "Collection";
constexpr const char* renamedFormerFileName = "FormerFileName";
constexpr const char* renamedFullPath = "FullPath";
constexpr const char* loopsCollectionName = "loops";
constexpr const char* drumsCollectionName = "drums";

/** The ".sad" document that lists a file (the first in path order, the one a load takes), with
    the element that describes it. */
struct SampleDescription
{
    juce::File file;
    std::unique_ptr<juce::XmlElement> document;
    // Points into the document and is valid only as long as that lives. Null means that no
    // document lists the file, which callers treat as an ordinary case.
    juce::XmlElement* element = nullptr;
};

SampleDescription findSampleDescription (const juce::File& root, const juce::File& audio)
{
    SampleDescription found;
    if (root == juce::File() || ! root.isDirectory())
        return found;

    juce::Array<juce::File> files;
    // Linked folders are followed here, unlike in the plug-in scan, but a link that leads back to
    // a folder above it does not make the walk endless.
    for (const auto& item : FolderListing (root, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
        if (item.file.hasFileExtension (AudioFileNames::sadExtension))
            files.add (item.file);
    files.sort();

    for (const auto& file : files)
    {
        auto document = ParseWholeXmlFile (file);
        if (document == nullptr || ! document->hasTagName (AudioFileNames::rootTag))
            continue;
        for (auto* element : document->getChildWithTagNameIterator (AudioFileNames::fileTag))
        {
            // The path a load gives the entry.
            const AudioFileEntry entry (file.getParentDirectory().getFullPathName(), *element);
            if (juce::File (entry.GetProperty (AudioFileNames::fullPath)) == audio)
            {
                found.file = file;
                found.element = element;
                // Moving the owner leaves the XML tree where it is, so the element stored just
                // before stays valid.
                found.document = std::move (document);
                return found;
            }
        }
    }
    return found;
}

/** Puts a file back as it was before a change: its old text, or no file when there was none. */
bool restoreFile (const juce::File& file, bool existed, const juce::MemoryBlock& content)
{
    if (! existed)
        return file.deleteFile();
    return file.replaceWithData (content.getData(), content.getSize());
}
} // namespace

// Null for a type that is not one of the two audio kinds; DeleteSound and RenameSound use that to
// choose between the audio path and the template path.
AudioFileCollection* SoundManager::collectionOfType (int type) noexcept
{
    return type == DT_AUDIO_FILE_SOUND ? &loopCollection : type == DT_DRUM_AUDIO_FILE_SOUND ? &drumCollection : nullptr;
}

void SoundManager::readRenamedAudioFiles()
{
    const auto file = soundUserFile (FileNames::renamedAudioFiles);
    auto root = file.existsAsFile() ? ParseWholeXmlFile (file, nullptr, maxSoundLibraryFileBytes) : nullptr;
    if (root == nullptr || ! root->hasTagName (renamedRoot))
        return;
    // In the order of the renames, so that a file renamed twice is found under both names.
    for (auto* element : root->getChildWithTagNameIterator (renamedTag))
    {
        const auto which = element->getStringAttribute (renamedCollection);
        // The collection names are those renameAudioFileSound writes. A record with another name
        // is passed over and the remaining ones are still read.
        auto* collection = which == loopsCollectionName ? &loopCollection : which == drumsCollectionName ? &drumCollection : nullptr;
        if (collection != nullptr)
            collection->AddFormerFileName (element->getStringAttribute (renamedFormerFileName),
                                           element->getStringAttribute (renamedFullPath));
    }
}

bool SoundManager::renameAudioFileSound (SoundData& sound, const juce::String& name)
{
    // Three things on disk change in turn: the record of renames, the audio file and, where there
    // is one, its description. When a step fails, the earlier ones are undone before false is
    // returned. The collection and the sound change only after the disk work has succeeded, so a
    // refusal leaves them as they were.
    auto* collection = collectionOfType (sound.GetType());
    auto* oldEntry = sound.GetAudioFileEntry();
    const juce::File file (sound.GetFilename());
    const auto target = file.getSiblingFile (name + file.getFileExtension());
    // A name the collection holds under another extension would hide one of the two files at
    // the next load; a change of case only meets the file itself.
    const bool caseOnly = target.getFileName().equalsIgnoreCase (file.getFileName());
    if (collection == nullptr || target == file || (target.exists() && ! caseOnly)
        || (! caseOnly && collection->ContainsFile (target.getFileName())))
        return false;

    const auto root = soundLibraryFolder (sound.GetType() == DT_AUDIO_FILE_SOUND ? LibraryFolder::AudioSamples : LibraryFolder::DrumKits);
    auto description = findSampleDescription (root, file);
    if (description.element != nullptr)
    {
        // The name stays relative to the description's folder, sub-folder and all.
        const auto stored = description.element->getStringAttribute (AudioFileNames::fileName);
        // Finds the last separator of either style. For "Kits/Old.wav" cut is 4, so "Kits/" is
        // kept and the new file name follows it. Without a separator cut is -1, nothing is kept
        // and the file name stands alone.
        const int cut = juce::jmax (stored.lastIndexOfChar ('/'), stored.lastIndexOfChar ('\\'));
        description.element->setAttribute (AudioFileNames::fileName, stored.substring (0, cut + 1) + target.getFileName());
        if (description.element->hasAttribute (AudioFileNames::name))
            description.element->setAttribute (AudioFileNames::name, name);
    }

    // The record of the rename first: of the three writes it is the one kept apart from the files.
    const auto renamedFile = soundUserFile (FileNames::renamedAudioFiles);
    if (renamedFile == juce::File())
        return false;
    const bool hadRenamedFile = renamedFile.existsAsFile();
    juce::MemoryBlock renamedBefore;
    // The old bytes are what restoreFile needs to undo the step. If they cannot be read there is
    // no way back, so the rename ends before anything is written.
    if (hadRenamedFile && ! renamedFile.loadFileAsData (renamedBefore))
        return false;
    auto renamed = hadRenamedFile ? ParseWholeXmlFile (renamedFile, nullptr, maxSoundLibraryFileBytes) : nullptr;
    if (renamed == nullptr || ! renamed->hasTagName (renamedRoot))
        renamed = std::make_unique<juce::XmlElement> (renamedRoot);
    auto* record = renamed->createNewChildElement (renamedTag);
    record->setAttribute (renamedCollection, sound.GetType() == DT_AUDIO_FILE_SOUND ? loopsCollectionName : drumsCollectionName);
    record->setAttribute (renamedFormerFileName, file.getFileName());
    record->setAttribute (renamedFullPath, target.getFullPathName());
    if (! SaveXmlFileSafely (*renamed, renamedFile, false))
        return false;

    if (! file.moveFileTo (target))
    {
        restoreFile (renamedFile, hadRenamedFile, renamedBefore);
        return false;
    }
    if (description.element != nullptr && ! SaveXmlFileSafely (*description.document, description.file, false))
    {
        target.moveFileTo (file);
        restoreFile (renamedFile, hadRenamedFile, renamedBefore);
        return false;
    }

    // With a description the entry is built as a load builds it, from the document's folder and
    // the changed element, so its other attributes carry over. Without one the entry starts from
    // the path alone.
    auto entry = description.element != nullptr
                     ? std::make_unique<AudioFileEntry> (description.file.getParentDirectory().getFullPathName(), *description.element)
                     : std::make_unique<AudioFileEntry> (target.getFullPathName().replaceCharacter ('\\', '/'));
    // Taken before the move, since the collection owns the entry afterwards. The sound still
    // points to the entry that is being replaced, so its link is renewed directly after the
    // exchange and before the results are built.
    auto* newEntry = entry.get();
    collection->ReplaceEntry (oldEntry, std::move (entry));
    sound.SetAudioFileEntry (newEntry);
    // Makes the former name known to the collection right away; the record written above does the
    // same at the next load through readRenamedAudioFiles.
    collection->AddFormerFileName (file.getFileName(), target.getFullPathName());
    sound.SetName (newEntry->GetProperty (AudioFileNames::name), false);
    sound.SetFilename (target.getFullPathName());
    RefreshResults();
    return true;
}

bool SoundManager::deleteAudioFileSound (SoundData& sound)
{
    auto* collection = collectionOfType (sound.GetType());
    const juce::File file (sound.GetFilename());
    if (collection == nullptr)
        return false;

    const auto root = soundLibraryFolder (sound.GetType() == DT_AUDIO_FILE_SOUND ? LibraryFolder::AudioSamples : LibraryFolder::DrumKits);
    auto description = findSampleDescription (root, file);
    juce::MemoryBlock descriptionBefore;
    if (description.element != nullptr)
    {
        // The description is edited before the audio file goes, because its old bytes can be
        // written back, while a file once removed could not be restored from here. If those bytes
        // cannot be read, nothing is changed.
        if (! description.file.loadFileAsData (descriptionBefore))
            return false;
        description.document->removeChildElement (description.element, true);
        if (! SaveXmlFileSafely (*description.document, description.file, false))
            return false;
    }

    MoveToRecycleBin (file.getFullPathName());
    // Success is judged by whether the file is gone. If it is still there, the description gets
    // its old text back and the sound stays in the collection and the lists.
    if (file.exists())
    {
        if (description.element != nullptr)
            restoreFile (description.file, true, descriptionBefore);
        return false;
    }

    collection->RemoveEntry (sound.GetAudioFileEntry());
    // The sound is passed by reference and kept alive by the very lists it is now taken from.
    // Without this extra reference the last removal could free it while the code below still uses
    // it.
    SoundData::Ptr keep (&sound);
    auto& sounds = sound.GetType() == DT_AUDIO_FILE_SOUND ? audioFileSounds : drumAudioFileSounds;
    sounds.removeObject (&sound);
    // The category groups hold their own references and are not rebuilt here, so the sound has to
    // be taken out of them one by one. The rebuild that follows then clears it from the results.
    if (auto* categories = GetListForType (sound.GetType() == DT_AUDIO_FILE_SOUND ? DT_AUDIO_FILE_SOUND_CATEGORY : DT_DRUM_AUDIO_FILE_SOUND_CATEGORY))
        for (int g = 0; g < categories->GetCount(); ++g)
            if (auto* group = categories->GetGroup (g))
                group->RemoveSound (&sound);
    RefreshResults();
    return true;
}
