/*
 * Tests how the library root is chosen, how its folders are made and how a stored plug-in path is
 * found again. FindLibraryRoot takes the user's stored value, or copies the machine-wide one when
 * the user has none, and falls back to a folder in the home directory when the named folder is
 * missing. The result goes into the shared options, from which the folder paths and the plug-in
 * search then work. Each test has its own temporary home and settings store, and the options are
 * reset before and after it.
 */
#include "AppTestFixture.h"

#include "app/FileNames.h"
#include "app/LibraryFolder.h"
#include "platform/SettingsStore.h"

class LibraryRoot : public ::testing::Test
{
protected:
    void SetUp() override { GetOptions().SetDefaults(); home.createDirectory(); }
    void TearDown() override { GetOptions().SetDefaults(); }

    // The order of these members matters: home is built from temp and scopedHome from home, and
    // they are destroyed in reverse.
    TempFolder temp;
    ScopedSettingsStore store;
    juce::File home = temp / "home";
    ScopedHome scopedHome { home };
};

TEST_F (LibraryRoot, FirstStartCreatesEverySubFolderInTheDefaultPlace)
{
    FindLibraryRoot();

    const auto expectedRoot = home.getChildFile ("Quorvale Library");
    EXPECT_EQ (GetOptions().library_root.Get(), expectedRoot.getFullPathName());

    const char* folders[] = { "Sets", "Songs", "Riffmason", "Riffmason/Templates", "Tracks", "MIDI Patterns",
                              "Audio Patterns", "Racks", "Signal Chain Banks", "Signal Chains", "Midi Effects",
                              "Generators", "Audio Effects", "FXB", "FXP", "Live Controls", "Plugin Descriptions",
                              "Mixdowns", "Recorded Audio", "Audio Samples", "Lessons", "Swing Presets", "Drum Kits",
                              "Plugin Presets", "Keyboards", "User" };
    for (auto* f : folders)
        EXPECT_TRUE (expectedRoot.getChildFile (f).isDirectory()) << f;

    EXPECT_FALSE (expectedRoot.getChildFile ("Templates").exists()) << "Templates lies inside Riffmason";
    EXPECT_EQ (GetOptions().GetLibraryFolderPath (LibraryFolder::Templates),
               expectedRoot.getChildFile ("Riffmason/Templates").getFullPathName());
    // The first start also sets the import folder for audio, which is the desktop and not a place
    // in the library.
    EXPECT_EQ (GetOptions().user_import_audio_directory.Get(),
               juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName());
}

TEST_F (LibraryRoot, MachineWideValueIsCopiedOnceAndOnlyWhenItsFolderExists)
{
    const juce::String machinePath = "HKEY_LOCAL_MACHINE\\Software\\Quorvale\\Library\\";
    const auto installerRoot = temp / "installed library";
    // The XML writer needs an existing folder to put the file in.
    store.MachineFile().getParentDirectory().createDirectory();

    // Writes the machine's settings file by hand, as one value element with key, name and text. A
    // second call replaces the whole file. The lambda returns nothing because ASSERT_TRUE needs a
    // void function.
    const auto writeMachineValue = [&] (const juce::String& value)
    {
        juce::XmlElement root ("settings");
        auto* v = root.createNewChildElement ("value");
        v->setAttribute ("key", "Software\\Quorvale\\Library");
        v->setAttribute ("name", "");
        v->addTextElement (value);
        ASSERT_TRUE (root.writeTo (store.MachineFile()));
    };

    // A machine value naming a missing folder is not copied.
    writeMachineValue (installerRoot.getFullPathName());
    FindLibraryRoot();
    EXPECT_FALSE (SettingsStore::ValueExists (SettingsPaths::userLibrary));
    EXPECT_EQ (GetOptions().library_root.Get(), home.getChildFile ("Quorvale Library").getFullPathName());

    installerRoot.createDirectory();
    // The machine value is the same as before; only its folder is new, so the copy now takes
    // place.
    FindLibraryRoot();
    EXPECT_EQ (SettingsStore::GetValue (SettingsPaths::userLibrary), installerRoot.getFullPathName());
    EXPECT_EQ (GetOptions().library_root.Get(), installerRoot.getFullPathName());

    // Once the user's value exists a changed machine value is not copied again.
    const auto otherRoot = temp / "other";
    otherRoot.createDirectory();
    writeMachineValue (otherRoot.getFullPathName());
    FindLibraryRoot();
    EXPECT_EQ (SettingsStore::GetValue (SettingsPaths::userLibrary), installerRoot.getFullPathName());
}

TEST_F (LibraryRoot, AValueNamingAMissingFolderFallsBackToTheDefault)
{
    // The user's value is written without making its folder, which is what forces the fallback.
    SettingsStore::SetValue (SettingsPaths::userLibrary, (temp / "gone").getFullPathName());
    FindLibraryRoot();
    EXPECT_EQ (GetOptions().library_root.Get(), home.getChildFile ("Quorvale Library").getFullPathName());
    EXPECT_EQ (SettingsStore::GetValue (SettingsPaths::userLibrary), (temp / "gone").getFullPathName())
        << "corrected only when the options are next saved";
}

TEST_F (LibraryRoot, RootWithBackslashesBuildsForwardSlashPaths)
{
    // The root mixes both kinds of slash. Were it used unchanged where a backslash is an ordinary
    // character, one oddly named folder would appear in place of lib/root.
    const auto root = temp.Get().getFullPathName() + "\\lib\\root";
    GetOptions().CreateLibraryFolders (root);
    EXPECT_EQ (GetOptions().library_root.Get(), temp.Get().getFullPathName() + "/lib/root");
    EXPECT_TRUE ((temp / "lib/root/Songs").isDirectory());
    EXPECT_FALSE (GetOptions().GetLibraryFolderPath (LibraryFolder::Songs).containsChar ('\\'));
}

TEST_F (LibraryRoot, ResolvePluginFileFindsAMovedPluginByName)
{
    // The library root has to be set first, since Chorus.so is found below its Plugins folder and
    // not through a scan directory.
    GetOptions().CreateLibraryFolders ((temp / "lib").getFullPathName());
    const auto scan = temp / "scan";
    const auto moved = scan.getChildFile ("vendor/sub/Delay.so");
    moved.getParentDirectory().createDirectory();
    moved.replaceWithText ("elf");
    const auto bundle = scan.getChildFile ("vst3/Reverb.vst3");
    // Making a folder inside Reverb.vst3 makes the plug-in itself a folder, so a search limited to
    // files would miss it.
    bundle.getChildFile ("Contents").createDirectory();
    const auto inLibrary = temp / "lib/Plugins/deep/Chorus.so";
    inLibrary.getParentDirectory().createDirectory();
    inLibrary.replaceWithText ("elf");

    // The first scan directory does not exist, which shows that the search goes on to the next
    // one.
    GetOptions().vst_scan_directories.Set (0, (temp / "missing").getFullPathName());
    GetOptions().vst_scan_directories.Set (1, scan.getFullPathName());

    EXPECT_EQ (ResolvePluginFile ("/old/place/Delay.so"), moved);
    EXPECT_EQ (ResolvePluginFile ("Delay.so"), moved);
    EXPECT_EQ (ResolvePluginFile ("/old/Reverb.vst3"), bundle) << "a VST 3 plug-in is a folder";
    EXPECT_EQ (ResolvePluginFile ("/old/Chorus.so"), inLibrary);
    EXPECT_EQ (ResolvePluginFile (moved.getFullPathName()), moved);
    EXPECT_EQ (ResolvePluginFile ("/old/Nowhere.so"), juce::File());
    // Used as a wildcard, this name would match Delay.so in the scan folder.
    EXPECT_EQ (ResolvePluginFile ("*.so"), juce::File()) << "a stored name is not a search pattern";
    EXPECT_EQ (ResolvePluginFile (""), juce::File());
}
