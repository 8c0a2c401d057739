/*
 * Keeps the presets of one processor type in memory and in step with the disk, where they sit
 * either in a folder with a file each or together in one list file. Load and Reload parse files
 * without the lock and take it only to append to or swap the array. Saving a new preset or
 * renaming one first moves a list-only type over to the folder form, because an existing folder is
 * read instead of the list file. The indices the methods take are positions in the array, so they
 * shift when an earlier preset is removed.
 */
#include "plugins/InternalPresetList.h"

#include "platform/FolderListing.h"

#include "app/XmlFileHelpers.h"
#include "platform/Log.h"
#include "platform/RecycleBin.h"
#include "plugins/InternalPluginType.h"
#include "plugins/PresetXmlNames.h"

InternalPresetList::InternalPresetList (int typeToUse, const juce::File& folder)
    : type (typeToUse), presetFolder (folder)
{
}

juce::File InternalPresetList::GetListFile() const
{
    return presetFolder.getChildFile (GetInternalPluginName (type) + PresetXmlNames::extension);
}

juce::File InternalPresetList::GetTypeFolder() const
{
    return InternalPreset::GetTypeFolder (type, presetFolder);
}

void InternalPresetList::ReadTypeFolder (juce::ReferenceCountedArray<InternalPreset>& into) const
{
    // Sorted, so that program numbers stored in songs name the same presets on every machine.
    auto files = FolderListing::FindChildFiles (GetTypeFolder(), juce::File::findFiles, true, "*");
    files.sort();

    for (auto& f : files)
    {
        if (! f.hasFileExtension (PresetXmlNames::extension))
            continue;

        // A file that does not parse is skipped and the rest still load, but the presets after it
        // then get lower program numbers.
        if (auto root = ParseWholeXmlFile (f))
        {
            InternalPreset::Ptr preset (new InternalPreset());
            preset->LoadFromXml (*root);
            preset->SetFile (f, false);
            into.add (preset);
        }
    }
}

void InternalPresetList::Load (const juce::File& file, int typeToLoad)
{
    type = typeToLoad;

    // The folder form wins over a list file of the same name beside it.
    if (file.hasFileExtension (PresetXmlNames::extension) && file.getSiblingFile (file.getFileNameWithoutExtension()).exists())
        return;

    if (GetTypeFolder().isDirectory())
    {
        // The folder can be reached through several entries (itself, a file named like the
        // type inside it): it is read once per load.
        if (typeFolderRead)
            return;
        typeFolderRead = true;

        // Parsing happens before the lock is taken, so readers wait only for the append.
        juce::ReferenceCountedArray<InternalPreset> loaded;
        ReadTypeFolder (loaded);
        const juce::ScopedLock sl (lock);
        presets.addArray (loaded);
        return;
    }

    auto root = ParseWholeXmlFile (file);
    if (root == nullptr || ! IsXmlTag (*root, PresetXmlNames::presetList))
        return;

    juce::ReferenceCountedArray<InternalPreset> loaded;
    for (auto* child : root->getChildIterator())
    {
        if (! IsXmlTag (*child, PresetXmlNames::preset))
            continue;

        InternalPreset::Ptr preset (new InternalPreset());
        preset->LoadFromXml (*child);
        // Marked as coming from a shared file, so that deleting this one preset does not remove
        // the file that holds its neighbours.
        preset->SetFile (file, true);
        loaded.add (preset);
    }

    {
        const juce::ScopedLock sl (lock);
        presets.addArray (loaded);
    }

    // The file that was read goes only once its presets are safe in the list file.
    const auto listFile = GetListFile();
    // The whole array is written, not only what was just loaded, so presets appended by earlier
    // Load calls stay in the list file. When writing fails, the new presets keep pointing at the
    // file they were read from, which is left in place.
    if (SaveListFile())
    {
        for (auto* preset : loaded)
            preset->SetFile (listFile, true);
        if (file != listFile)
            file.deleteFile();
    }
    else
    {
        LogLine ("Could not write the preset list " + listFile.getFullPathName());
    }
}

void InternalPresetList::Reload()
{
    // Read into a list of its own and swap, so that readers never see a half-loaded list.
    InternalPresetList fresh (type, presetFolder);
    // The temporary list starts with typeFolderRead false, so its Load does read the folder. With
    // neither folder nor list file it stays empty, and the swap then empties this list too.
    if (GetTypeFolder().isDirectory())
        fresh.Load (GetTypeFolder(), type);
    else if (GetListFile().existsAsFile())
        fresh.Load (GetListFile(), type);

    const juce::ScopedLock sl (lock);
    // The old presets end up in the temporary list. It is destroyed after the scoped lock, so
    // their references are dropped without the lock held.
    presets.swapWith (fresh.presets);
    // Taken over with the presets; otherwise a later Load could append the same folder a second
    // time.
    typeFolderRead = fresh.typeFolderRead;
}

bool InternalPresetList::SaveListFile() const
{
    juce::XmlElement root (PresetXmlNames::presetList);
    {
        // Held while the elements are built, because renaming changes a preset's name under this
        // lock. The file itself is written after it is released.
        const juce::ScopedLock sl (lock);
        for (auto* preset : presets)
            preset->WriteToXml (*root.createNewChildElement (PresetXmlNames::preset));
    }
    return SaveXmlFileSafely (root, GetListFile(), false);
}

void InternalPresetList::Add (InternalPreset* preset)
{
    if (preset == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    presets.addIfNotAlreadyThere (preset);
}

// Gives each listed preset its own file in a new type folder. A folder holding only some of them
// would hide the others on the next load, so it is all or nothing. An existing folder means there
// is nothing to move.
bool InternalPresetList::MigrateListedPresets()
{
    auto folder = GetTypeFolder();
    if (folder.isDirectory())
        return true;

    juce::ReferenceCountedArray<InternalPreset> listed;
    {
        // Copying the array copies references, so the files can be written without the lock while
        // the presets stay alive.
        const juce::ScopedLock sl (lock);
        listed = presets;
    }

    struct Before
    {
        juce::File file;
        bool fromList;
    };
    // Saving points a preset at its new file, so the earlier file and list mark are noted first
    // and can be put back after a failure.
    juce::Array<Before> before;
    for (auto* preset : listed)
        before.add ({ preset->GetFile(), preset->IsFromListFile() });

    if (! folder.createDirectory())
        return false;

    for (auto* preset : listed)
    {
        // Existing files are kept, so two listed presets with the same name get two files instead
        // of the second replacing the first.
        if (! preset->SaveOwnState (type, presetFolder, true))
        {
            // The folder would hide the list file's presets: take it back.
            FolderListing::DeleteRecursively (folder);
            for (int i = 0; i < listed.size(); ++i)
                listed[i]->SetFile (before[i].file, before[i].fromList);
            LogLine ("Could not move the presets of " + GetInternalPluginName (type) + " into their folder");
            return false;
        }
    }
    return true;
}

// Writes the file only; the preset joins the array through Add.
bool InternalPresetList::SaveNewPreset (InternalPreset& preset)
{
    const bool folderExisted = GetTypeFolder().isDirectory();
    if (! MigrateListedPresets())
        return false;

    if (preset.SaveOwnState (type, presetFolder))
        return true;

    if (! folderExisted)
        FolderListing::DeleteRecursively (GetTypeFolder());
    return false;
}

bool InternalPresetList::RenamePreset (int i, const juce::String& newName)
{
    auto preset = GetPreset (i);
    if (preset == nullptr || ! MigrateListedPresets())
        return false;

    // Read after the migration, which may just have given the preset a file of its own. That file
    // is then the old one to remove.
    const auto oldFile = preset->GetFile();
    const bool oldFromList = preset->IsFromListFile();
    const auto oldName = preset->name;
    {
        const juce::ScopedLock sl (lock);
        preset->name = newName;
    }

    // The new file first: a failed write leaves the old one.
    if (! preset->SaveOwnState (type, presetFolder))
    {
        const juce::ScopedLock sl (lock);
        preset->name = oldName;
        preset->SetFile (oldFile, oldFromList);
        return false;
    }

    // Two names can lead to the same legal file name; the path check then protects the file just
    // written. A list file is not touched here because other presets share it.
    if (! oldFromList && oldFile != preset->GetFile() && oldFile.existsAsFile() && ! MoveItemToTrash (oldFile, {}))
        oldFile.deleteFile();

    SaveListFile();
    return true;
}

bool InternalPresetList::RemovePreset (int i)
{
    // This counted reference keeps the preset alive until the function ends, even once the array
    // has dropped it.
    auto preset = GetPreset (i);
    if (preset == nullptr)
        return false;

    preset->DeleteFile (type, presetFolder);
    {
        const juce::ScopedLock sl (lock);
        // Removed by object and not by index, since the array may have changed while the file was
        // being deleted without the lock.
        presets.removeObject (preset.get());
    }
    SaveListFile();
    return true;
}

int InternalPresetList::GetNumPresets() const
{
    const juce::ScopedLock sl (lock);
    return presets.size();
}

InternalPreset::Ptr InternalPresetList::GetPreset (int i) const
{
    const juce::ScopedLock sl (lock);
    // The array gives null for an index out of range, negative ones included, and the callers
    // above rely on that.
    return presets[i];
}

juce::String InternalPresetList::GetPresetName (int i) const
{
    const juce::ScopedLock sl (lock);
    auto* preset = presets[i].get();
    return preset != nullptr ? preset->name : juce::String();
}

// Changes the name in memory only; neither the preset's file nor the list file is written.
// RenamePreset is the one that also moves the file.
bool InternalPresetList::SetPresetName (int i, const juce::String& newName)
{
    const juce::ScopedLock sl (lock);
    auto* preset = presets[i].get();
    if (preset == nullptr)
        return false;
    preset->name = newName;
    return true;
}

int InternalPresetList::IndexOf (const juce::String& presetName) const
{
    const juce::ScopedLock sl (lock);
    for (int i = 0; i < presets.size(); ++i)
        if (presets.getUnchecked (i)->name == presetName)
            return i;
    return -1;
}
