/*
 * Owns one preset list per catalogue type and gives the program a single shared instance of them.
 * Creation fills the lists before the instance is published through an atomic pointer, and
 * deletion withdraws the pointer before destroying them. Callers look a list up by type with Find
 * and work on it directly.
 */
#include "plugins/InternalPresetListCollection.h"

#include "platform/FolderListing.h"

#include "app/OptionsData.h"
#include "plugins/InternalPluginType.h"

#include <atomic>
#include <memory>

InternalPresetListCollection::InternalPresetListCollection (const juce::File& folder) : presetFolder (folder)
{
}

void InternalPresetListCollection::LoadAll()
{
    juce::Array<juce::File> entries;
    if (presetFolder.isDirectory())
        entries = FolderListing::FindChildFiles (presetFolder, juce::File::findFilesAndDirectories, true, "*");
    entries.sort(); // the same order on every machine

    // Destroys the earlier lists, so pointers from Find end here. ReloadAll keeps the list objects
    // and replaces only their presets.
    lists.clear();
    for (int type = 0; type < numCatalogueTypes; ++type)
    {
        auto* list = lists.add (new InternalPresetList (type, presetFolder));
        const auto typeName = GetInternalPluginName (type);

        // A folder and a list file of the same type both match; Load decides which of them counts.
        for (auto& entry : entries)
            if (entry.getFileNameWithoutExtension().equalsIgnoreCase (typeName))
                list->Load (entry, type);
    }
}

void InternalPresetListCollection::ReloadAll()
{
    for (int type = 0; type < numCatalogueTypes; ++type)
        if (auto* list = Find (type))
            list->Reload();
}

InternalPresetList* InternalPresetListCollection::Find (int type) const
{
    for (auto* list : lists)
        if (list->GetType() == type)
            return list;
    return nullptr;
}

namespace
{
std::unique_ptr<InternalPresetListCollection> collection;
std::atomic<InternalPresetListCollection*> published { nullptr };
} // namespace

void CreateInternalPresetListCollection()
{
    const auto path = GetOptions().GetLibraryFolderPath (LibraryFolder::PluginPresets);
    // A path that is not absolute becomes an empty File, which is no directory, so every type gets
    // a list without presets.
    CreateInternalPresetListCollection (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
}

void CreateInternalPresetListCollection (const juce::File& presetFolder)
{
    DeleteInternalPresetListCollection();
    collection = std::make_unique<InternalPresetListCollection> (presetFolder);
    collection->LoadAll();
    // Published last, so a thread that gets the pointer finds the lists already loaded.
    published.store (collection.get());
}

void DeleteInternalPresetListCollection()
{
    published.store (nullptr);
    collection.reset();
}

InternalPresetListCollection* GetInternalPresetListCollection() noexcept
{
    return published.load();
}
