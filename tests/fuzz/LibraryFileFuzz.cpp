// The library's readers of outside files: the built-in presets (list and preset files), the
// plug-in list, the sound library's lists (template cache, categories, descriptions) and the
// global controller map, each read from the User or preset folder as the program reads it.

#include "tests/fuzz/FuzzTarget.h"

#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "model/ControllerMap.h"
#include "plugins/InternalPluginType.h"
#include "plugins/InternalPresetListCollection.h"
#include "plugins/PluginList.h"
#include "plugins/SoundManager.h"

namespace
{
juce::File userFile (const char* name)
{
    (void) GetFuzzWorkFolder();
    return juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::User)).getChildFile (name);
}
} // namespace

TINDERBOLT_FUZZ_TARGET (preset_list, "tests/fuzz/seeds/lists/*.presets")
{
    // The same input in both forms: an older list file of one type and a preset file in
    // another type's folder.
    const auto folder = GetFuzzWorkFolder().getChildFile ("Presets");
    folder.deleteRecursively();
    const auto listType = GetInternalPluginName (0), folderType = GetInternalPluginName (1);
    WriteFuzzInput (data, size, "x").moveFileTo (folder.getChildFile (listType + ".presets"));
    folder.getChildFile (folderType).createDirectory();
    folder.getChildFile (listType + ".presets").copyFileTo (folder.getChildFile (folderType + "/Preset.presets"));

    InternalPresetListCollection presets (folder);
    presets.LoadAll();
    for (int type : { 0, 1 })
        if (auto* list = presets.Find (type))
            for (int i = 0; i < list->GetNumPresets(); ++i)
                (void) list->GetPresetName (i);
}

TINDERBOLT_FUZZ_TARGET (plugin_list, "tests/fuzz/seeds/lists/plugin_info.xml")
{
    const auto file = WriteFuzzInput (data, size, FileNames::pluginInfo);
    juce::OwnedArray<PluginInfo> list;
    if (ReadPluginInfoListFile (file, list) == PluginListFileState::read)
        WritePluginInfoListFile (GetFuzzWorkFolder().getChildFile ("Out/plugin_info.xml"), list);
}

TINDERBOLT_FUZZ_TARGET (sound_lists, "tests/fuzz/seeds/lists/sound_*.xml;tests/fixtures/sound/User/sound_descriptions.xml")
{
    // One input as each list file of the User folder: its root decides which reader takes it.
    for (const auto* name : { FileNames::soundTemplateCache, FileNames::soundCategories, FileNames::soundDescriptions })
        userFile (name).replaceWithData (data, size);
    SoundManager manager;
    manager.Load();
}

TINDERBOLT_FUZZ_TARGET (controller_map, "tests/fuzz/seeds/lists/*midi_map.xml")
{
    userFile (FileNames::globalMidiMap).replaceWithData (data, size);
    ControllerMap map;
    for (int i = 0; i < map.GetNumActions(); ++i)
        (void) map.GetAction (i)->GetTarget();
}
