/*
 * Finds the folder that holds the user's library and looks up plug-ins that have moved. Both
 * library functions share LookUpLibraryRoot's order of choice; FindLibraryRoot adds the writes,
 * first the setting and then the folders. ResolvePluginFile reads the scan folders and the library
 * root from the options, so these must be filled in before it can find a moved file.
 */
#include "app/LibraryFolder.h"

#include "platform/FolderListing.h"

#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "platform/SettingsStore.h"

namespace
{
// Backslashes become slashes so that a path stored in Windows form is also tested correctly
// elsewhere. Relative paths are refused before a juce::File is made, which expects an absolute
// one.
bool isExistingFolder (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path.replaceCharacter ('\\', '/'))
           && juce::File (path.replaceCharacter ('\\', '/')).isDirectory();
}

juce::File findByName (const juce::File& folder, const juce::String& name, int whatToFind)
{
    // The first match ends the search; further files of the same name are not looked at.
    for (const auto& entry : FolderListing (folder, true, name, whatToFind))
        return entry.file;

    return {};
}
} // namespace

juce::File GetDefaultLibraryRoot()
{
    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (! documents.isDirectory())
        documents = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return documents.getChildFile (FileNames::defaultLibraryFolder);
}

juce::File LookUpLibraryRoot()
{
    // A value whose folder is gone does not end the search: the loop goes on to the machine's
    // value and then to the default.
    for (auto* path : { SettingsPaths::userLibrary, SettingsPaths::machineLibrary })
    {
        if (SettingsStore::ValueExists (path))
        {
            const auto root = SettingsStore::GetValue (path);
            if (isExistingFolder (root))
                return juce::File (root.replaceCharacter ('\\', '/'));
        }
    }
    return GetDefaultLibraryRoot();
}

void FindLibraryRoot()
{
    // An existing user value is left alone even when its folder is missing, for instance on an
    // unplugged drive.
    if (! SettingsStore::ValueExists (SettingsPaths::userLibrary) && SettingsStore::ValueExists (SettingsPaths::machineLibrary))
    {
        const auto machineRoot = SettingsStore::GetValue (SettingsPaths::machineLibrary);
        if (isExistingFolder (machineRoot))
            SettingsStore::SetValue (SettingsPaths::userLibrary, machineRoot);
    }

    GetOptions().CreateLibraryFolders (LookUpLibraryRoot().getFullPathName());
}

juce::File ResolvePluginFile (const juce::String& p)
{
    if (p.isEmpty())
        return {};

    const bool absolute = juce::File::isAbsolutePath (p);
    if (absolute && juce::File (p).existsAsFile())
        return juce::File (p);

    const auto name = absolute ? juce::File (p).getFileName() : p;
    // The name serves as the search pattern, so a wildcard in it would match unrelated files.
    if (name.isEmpty() || name.containsAnyOf ("*?"))
        return {};

    auto& options = GetOptions();
    for (int i = 0; i < options.vst_scan_directories.Size(); ++i)
    {
        const auto folder = options.vst_scan_directories.Get (i);
        // Folders count as matches here because a plug-in can be a bundle, which is a directory;
        // the library search below takes files only.
        if (isExistingFolder (folder))
            if (auto found = findByName (juce::File (folder), name, juce::File::findFilesAndDirectories); found != juce::File())
                return found;
    }

    const auto root = options.library_root.Get();
    if (isExistingFolder (root))
        return findByName (juce::File (root).getChildFile (FileNames::pluginsFolder), name, juce::File::findFiles);

    return {};
}
