/*
 * Runs a SoundManager against a temporary library on disk and checks what it lists as well as what
 * it writes. The fixture fills the library, AddPluginInfo enters plug-ins in memory, and Load
 * builds the catalogue from the files and saved lists. BuildSoundList then fills the results
 * groups, which Names reads back as JSON. Most indexes passed to the manager are positions in
 * those results, so a list has to be built first. SetSearch, SelectGroup and SelectGenre build on
 * a thread instead, and the tests wait for it to end before reading on.
 */
#include "app/FileHelpers.h"
#include "app/FileNames.h"
#include "plugins/PluginFormats.h"
#include "tests/plugins/ScopedFileSizeLimit.h"
#include "tests/plugins/SoundManagerTestSupport.h"

namespace
{
// A file that is missing or is not XML gives "<unparsed>", so a failed comparison can be told from
// a root element that lacks the attribute, which gives an empty string.
juce::String rootAttribute (const juce::File& file, const char* name)
{
    auto root = juce::parseXML (file);
    return root != nullptr ? root->getStringAttribute (name) : juce::String ("<unparsed>");
}

// Gives the position of the first sound of that name in a results group, the form in which the
// manager's calls take a sound. The answer holds until the next build; -1 means that the group or
// the name is not there.
int indexIn (const SoundManager& manager, const juce::String& name, int group = 0)
{
    if (auto* g = manager.GetResultsGroup (group))
        for (int i = 0; i < g->GetCount(); ++i)
            if (g->GetSound (i) != nullptr && g->GetSound (i)->GetName() == name)
                return i;
    return -1;
}

// Searches the whole catalogue, so a sound is found whatever the last search listed. The pointer
// belongs to the manager; the tests look it up again after a Load instead of keeping it.
SoundData* catalogued (const SoundManager& manager, const juce::String& name)
{
    for (auto* sound : manager.GetCatalogue())
        if (sound->GetName() == name)
            return sound;
    return nullptr;
}

// Each group becomes an array with its own name first and its sounds after it, in stored order. A
// group "Pads" holding "Warm Pad" gives ["Pads","Warm Pad"], and an empty one gives just ["Pads"].
std::string groupsOf (const SoundGroupListData& list)
{
    juce::Array<juce::var> groups;
    for (int g = 0; g < list.GetCount(); ++g)
    {
        juce::Array<juce::var> sounds;
        sounds.add (list.GetGroup (g)->GetName());
        for (int i = 0; i < list.GetGroup (g)->GetCount(); ++i)
            sounds.add (list.GetGroup (g)->GetSound (i)->GetName());
        groups.add (juce::var (sounds));
    }
    return juce::JSON::toString (juce::var (groups), true).replace (", ", ",").toStdString();
}

// Adds to the copied fixtures two audio files without descriptions, and offers a set of plug-ins
// that a test can enter when it needs them.
class SoundManagerTest : public SoundLibraryTest
{
protected:
    void SetUp() override
    {
        // The base goes first: it creates the library folders and copies the fixtures into the
        // root that Lib() points to.
        SoundLibraryTest::SetUp();
        const auto audio = MakeBuffer (1, 64, [] (int, int i) { return 0.01f * (float) (i % 7); });
        WriteAudioFile (Lib ("Audio Samples/Loop Groove.wav"), audio, 44100.0, 16);
        WriteAudioFile (Lib ("Drum Kits/Kick Hard.wav"), audio, 44100.0, 16);
    }

    /** A plug-in file that exists, as scanned ones do. */
    juce::String PluginFile (const juce::String& name)
    {
        const auto file = temp / ("vst/" + name + ".so");
        file.create();
        return file.getFullPathName();
    }

    // Enters six plug-ins: two that count as instruments, an audio effect, a MIDI effect, and two
    // quarantined ones that must stay out of the result lists. They live in memory until
    // SavePluginLists, so a Load without a save loses them. Tests call this again on the same
    // manager to bring them back.
    void AddPlugins (SoundManager& manager)
    {
        manager.AddPluginInfo (Plugin ("Fat Synth", PluginFile ("Fat Synth"), PluginInfo::kindInstrument));
        // The file name differs from the plug-in name on purpose of neither being derived from the
        // other. Having both kinds, it is expected among the instruments and not among the audio
        // effects.
        auto hybrid = Plugin ("Hybrid Keys", PluginFile ("Hybrid"), PluginInfo::kindInstrument | PluginInfo::kindAudioEffect);
        // Holds "Pad" and "Warmth" but not the phrase "warm pad", so that search can reach this
        // plug-in by its separate words alone and must list it after "Warm Pad".
        hybrid.description.manufacturerName = "Pad Makers of Warmth";
        manager.AddPluginInfo (hybrid);
        manager.AddPluginInfo (Plugin ("Space Echo", PluginFile ("Space Echo"), PluginInfo::kindAudioEffect));
        manager.AddPluginInfo (Plugin ("Note Repeat", PluginFile ("Note Repeat"), PluginInfo::kindMidiEffect));
        auto bad = Plugin ("Bad Synth", PluginFile ("Bad Synth"), PluginInfo::kindInstrument);
        bad.quarantined = true;
        manager.AddPluginInfo (bad);
        auto excluded = Plugin ("Excluded Synth", "/vst/" + GetExcludedPluginFileNames()[0], PluginInfo::kindInstrument);
        excluded.quarantined = excluded.excluded = true;
        manager.AddPluginInfo (excluded);
    }
};
} // namespace

// The first manager starts without a cache; the second starts from the cache the first one wrote,
// after files were changed, deleted and added in between. Scopes keep the two from being alive
// together.
TEST_F (SoundManagerTest, AFirstStartScansDescribesAndWritesTheCacheThenLaterStartsReadIt)
{
    {
        SoundManager manager;
        manager.Load();
        EXPECT_TRUE (User (FileNames::soundTemplateCache).existsAsFile());
        // The imported descriptions file must be gone under its old name and kept as ".old", so a
        // later start does not find it to import again.
        EXPECT_FALSE (User (FileNames::soundDescriptions).exists());
        EXPECT_TRUE (User (juce::String (FileNames::soundDescriptions) + ".old").existsAsFile());
        EXPECT_EQ (rootAttribute (Lib ("Racks/Warm Pad.rack"), "description"), "Imported pad text") << "written into the content file";
        ASSERT_NE (catalogued (manager, "Warm Pad"), nullptr);
        EXPECT_EQ (catalogued (manager, "Warm Pad")->GetDescription(), "Imported pad text");
        EXPECT_EQ (catalogued (manager, "readme"), nullptr) << "other files in Signal Chains make no sound";
    }

    // Same size and time: the cached text stands (the file is not read). A new size is read.
    const auto song = Lib ("Songs/Tune/Tune.song");
    // Taken before the rewrite, which changes it. "short" and "later" have five letters each and
    // the line ending is given as "\n" in place of JUCE's default "\r\n", so the size stays the
    // same too and nothing tells the cache that the text is new.
    const auto time = song.getLastModificationTime();
    ASSERT_TRUE (song.replaceWithText (song.loadFileAsString().replace ("A short tune", "A later tune"), false, false, "\n"));
    ASSERT_TRUE (song.setLastModificationTime (time));
    ASSERT_TRUE (Lib ("Tracks/Bass Line.track").replaceWithText ("<track name=\"Bass Line\" description=\"Deeper and longer bass\"/>"));
    ASSERT_TRUE (Lib ("Audio Effects/Dark Verb.audiofx").deleteFile());
    // Between starts, only the searches of the cache's new-file step find files.
    ASSERT_TRUE (Lib ("Tracks/New Take.audiotrack").replaceWithText ("<track/>"));
    ASSERT_TRUE (Lib ("Signal Chains/New Echo.audiochain").replaceWithText ("<chain description=\"new echo\"/>"));
    ASSERT_TRUE (Lib ("Signal Chains/notes.md").replaceWithText ("notes"));

    SoundManager manager;
    manager.Load();
    // The file now says "A later tune". Getting the old text shows that it came from the cache;
    // Bass Line, whose size changed, must show its new text.
    EXPECT_EQ (catalogued (manager, "Tune")->GetDescription(), "A short tune");
    EXPECT_EQ (catalogued (manager, "Bass Line")->GetDescription(), "Deeper and longer bass");
    EXPECT_EQ (catalogued (manager, "Dark Verb"), nullptr);
    EXPECT_FALSE (User (FileNames::soundTemplateCache).loadFileAsString().contains ("Dark Verb")) << "the stale cache was rewritten";
    EXPECT_EQ (catalogued (manager, "New Take"), nullptr) << "Tracks is searched for .track files only";
    ASSERT_NE (catalogued (manager, "New Echo"), nullptr);
    EXPECT_EQ (catalogued (manager, "New Echo")->GetDescription(), "new echo");
    EXPECT_EQ (catalogued (manager, "notes"), nullptr);
    EXPECT_FALSE (User (FileNames::soundTemplateCache).loadFileAsString().contains ("New Echo")) << "new files are not cached";

    // Loops and drum samples without descriptions are listed after their files.
    manager.BuildSoundList (DT_AUDIO_FILE_SOUND, DT_AUDIO_FILE_SOUND_CATEGORY, {}, 0, true);
    EXPECT_EQ (Names (manager), R"(["Loop Groove"])");
    manager.BuildSoundList (DT_DRUM_AUDIO_FILE_SOUND, DT_DRUM_AUDIO_FILE_SOUND_CATEGORY, {}, 3, true);
    EXPECT_EQ (Names (manager), R"(["Kick Hard"])");
}

TEST_F (SoundManagerTest, ADescriptionFileLendsItsTextToThePlugInOfItsName)
{
    // Both halves enter the same plug-ins; the difference is the save. Without it the second Load
    // drops them, with it the entries return.
    SoundManager manager;
    manager.Load();
    AddPlugins (manager);
    manager.Load(); // the scanned entries come back from plugin_info.xml only once saved
    EXPECT_EQ (catalogued (manager, "Fat Synth"), nullptr) << "AddPluginInfo writes no file";

    AddPlugins (manager);
    ASSERT_TRUE (manager.SavePluginLists());
    manager.Load();
    auto* synth = catalogued (manager, "Fat Synth");
    ASSERT_NE (synth, nullptr);
    // Plugin() puts no such text into the entry, so it has to come from the library's description
    // file.
    EXPECT_EQ (synth->GetDescription(), "Fat analogue synth");
    ASSERT_NE (synth->GetPluginInfo(), nullptr);
    EXPECT_EQ (synth->GetPluginInfo()->full_filename, (temp / "vst/Fat Synth.so").getFullPathName());
}

// Walks one manager through many searches, then checks built-in plug-ins, genres and the fallback
// list, which need steps of their own.
TEST_F (SoundManagerTest, TheResultsFollowKindCategoryModeGenreAndText)
{
    SoundManager manager;
    manager.Load();
    AddPlugins (manager);

    struct Case
    {
        int kind, category, mode;
        const char* text;
        const char* expected;
    };
    // Rows that differ in one value show what it does. For DT_RACK and 62, mode 0 mixes templates
    // with plug-ins, mode 3 drops the plug-ins, and mode 6 leaves the one .rack file. Without a
    // search text the names come sorted. In "  synth\tfat " the outer blanks are ignored, the tab
    // separates words and their order does not matter. "bright" finds Lead Chain, whose name lacks
    // the word, so more than names is searched.
    const Case cases[] = {
        { DT_RACK, 62, 0, "", R"(["Bank One","Fat Synth","Hybrid Keys","Lead Chain","Noise Gen","Warm Pad"])" },
        { DT_RACK, 63, 0, "", R"(["Dark Verb","Echo Chain","Space Echo","Wide Bus"])" },
        { DT_RACK, 62, 3, "", R"(["Bank One","Lead Chain","Noise Gen","Warm Pad"])" },
        { DT_RACK, 62, 6, "", R"(["Warm Pad"])" },
        { DT_RACK, 62, 10, "", "[]" },
        { DT_TRACK, 63, 5, "", R"(["Bass Line","Vocal Take"])" },
        { DT_TRACK, 15, 5, "", R"(["Bass Line","Vocal Take"])" },
        { DT_SONG, 62, 4, "", R"(["Tune"])" },
        { DT_SET, 62, 4, "", R"(["Tune"])" },
        { DT_SONG, 63, 4, "", "[]" },
        { DT_SIGNAL_CHAIN, 62, 8, "", R"(["Lead Chain"])" },
        { DT_SIGNAL_CHAIN_BANK, 62, 7, "", R"(["Bank One"])" },
        { DT_STREAM_PROCESSOR, 64, 9, "", R"(["Arp Up"])" },
        { DT_STREAM_PROCESSOR, 64, 0, "", R"(["Arp Up","Note Repeat"])" },
        { DT_STREAM_PROCESSOR, 17, 0, "", R"(["Note Repeat"])" },
        { DT_INSTRUMENT_PLUGIN, 15, 1, "", R"(["Fat Synth","Hybrid Keys"])" },
        { DT_AUDIO_EFFECT_PLUGIN, 16, 1, "", R"(["Space Echo"])" },
        { DT_AUDIO_FILE_SOUND, 58, 0, "", R"(["Loop Groove"])" },
        { DT_AUDIO_FILE_SOUND, 58, 1, "", "[]" },
        { DT_AUDIO_FILE_SOUND, 58, 9, "", R"(["Loop Groove"])" },
        // The whole phrase first, then every word anywhere (here in the manufacturer).
        { DT_RACK, 62, 0, "warm pad", R"(["Warm Pad","Hybrid Keys"])" },
        { DT_RACK, 62, 0, "  synth\tfat ", R"(["Fat Synth"])" },
        { DT_RACK, 62, 0, "bright", R"(["Lead Chain"])" },
        { DT_RACK, 62, 0, "nothing like it", "[]" },
    };
    // The rows share one manager, so each also checks that nothing is left over from the build
    // before it.
    for (const auto& c : cases)
    {
        manager.BuildSoundList (c.kind, c.category, c.text, c.mode, true);
        EXPECT_EQ (Names (manager), c.expected) << c.kind << " " << c.category << " mode " << c.mode << " '" << c.text << "'";
    }

    // Mode 2: built-ins only, never the drum instrument; mode 1 never a built-in.
    bool drumsExist = false;
    // Makes sure that the catalogue has a drum instrument; otherwise its absence from the results
    // below would prove nothing.
    for (auto* sound : manager.GetCatalogue())
        drumsExist = drumsExist || (sound->GetPluginInfo() != nullptr && sound->GetPluginInfo()->drum_instrument);
    EXPECT_TRUE (drumsExist);
    manager.BuildSoundList (DT_INSTRUMENT_PLUGIN, 15, {}, 2, true);
    const auto* all = manager.GetResultsGroup (0);
    // An empty group would let the loop pass without checking a sound.
    ASSERT_GT (all->GetCount(), 0);
    for (int i = 0; i < all->GetCount(); ++i)
    {
        EXPECT_TRUE (all->GetSound (i)->GetPluginInfo()->built_in) << all->GetSound (i)->GetName();
        EXPECT_FALSE (all->GetSound (i)->GetPluginInfo()->drum_instrument) << all->GetSound (i)->GetName();
    }
    manager.BuildSoundList (DT_INSTRUMENT_PLUGIN, 15, {}, 1, true);
    // Built-ins are asked for here, since Names would otherwise filter them out and hide a wrong
    // result.
    EXPECT_EQ (Names (manager, 0, true), R"(["Fat Synth","Hybrid Keys"])");

    // A genre (index above 0) narrows the plug-ins, not the templates.
    manager.AddNewGroup (DT_GENRE_SOUND_CATEGORY, 1, "Lush");
    // Group 0 is "All", so the first real genre goes to index 1. Fat Synth is put into it and
    // Hybrid Keys is not, which is the difference checked below.
    manager.GetListForType (DT_GENRE_SOUND_CATEGORY)->GetGroup (1)->AppendChild (catalogued (manager, "Fat Synth"));
    ASSERT_TRUE (manager.SelectGenre (1));
    // Selecting starts a build on the manager's thread, and until it ends GetSelectedGenreIndex
    // answers -1.
    ASSERT_TRUE (WaitUntil ([&] { return ! manager.isThreadRunning(); }));
    EXPECT_EQ (manager.GetSelectedGenreIndex(), 1);
    manager.BuildSoundList (DT_RACK, 62, {}, 0, true);
    // Against the first row of the table, Hybrid Keys is gone and the four templates remain,
    // though none of them was put into the genre.
    EXPECT_EQ (Names (manager, 0, true), R"(["Bank One","Fat Synth","Lead Chain","Noise Gen","Warm Pad"])");

    // An unchanged state builds nothing; the default list holds only "All".
    EXPECT_EQ (manager.GetCategoryCount (99), 1);
    // A type without a list of its own, such as 99, gets the same list as DT_SONG instead of null.
    EXPECT_EQ (manager.GetGroupName (99, 0), "All");
    EXPECT_EQ (manager.GetListForType (99), manager.GetListForType (DT_SONG));
}

// The first manager edits and saves the groups, the second must read them back unchanged, and the
// third loads after the file of one member was deleted.
TEST_F (SoundManagerTest, CategoriesRoundTripWithoutSoundsWhoseFilesAreGone)
{
    std::string saved;
    {
        SoundManager manager;
        manager.Load();
        AddPlugins (manager);
        manager.BuildSoundList (DT_RACK, 62, {}, 0, true);
        EXPECT_EQ (manager.AddNewGroup (62, 1, "Pads"), "Pads");
        EXPECT_EQ (manager.AddNewGroup (62, 2, "Leads"), "Leads");
        EXPECT_EQ (manager.AddNewGroup (62, 3, "Pads"), "Pads #2") << "names stay unique";
        manager.RemoveGroup (62, 3);
        manager.RemoveGroup (62, 0); // "All" stays
        // Adding selects 1, then 2, then 3; removing group 3 brings the selection back to 2, and
        // the refused removal of "All" leaves it there.
        ASSERT_EQ (manager.GetSelectedIndex(), 2) << "a new group is selected";
        // indexIn gives positions in group 0, so that group is made the selected one before sounds
        // are copied by position.
        ASSERT_TRUE (manager.SelectGroup (0));
        ASSERT_TRUE (WaitUntil ([&] { return ! manager.isThreadRunning(); }));
        ASSERT_EQ (manager.GetSelectedIndex(), 0);
        manager.CopySoundToGroup (62, 1, indexIn (manager, "Warm Pad"));
        manager.CopySoundToGroup (62, 1, indexIn (manager, "Fat Synth"));
        // A repeated copy must not add the sound twice: the group is expected to hold Fat Synth
        // once.
        manager.CopySoundToGroup (62, 1, indexIn (manager, "Fat Synth"));
        manager.CopySoundToGroup (62, 2, indexIn (manager, "Lead Chain"));
        manager.CopySoundToGroup (62, 0, indexIn (manager, "Noise Gen")); // refused
        ASSERT_TRUE (manager.SelectGroup (1));
        ASSERT_TRUE (WaitUntil ([&] { return ! manager.isThreadRunning(); }));
        // -1 asks for the selected group. Its sounds stand in the order they were copied, not
        // sorted as in "All".
        EXPECT_EQ (Names (manager, -1), R"(["Warm Pad","Fat Synth"])");
        // Moves position 1 to position 0, turning "Warm Pad","Fat Synth" into "Fat Synth","Warm
        // Pad". The saved text below shows that the stored group changed, not just the results.
        EXPECT_TRUE (manager.MoveSoundInGroup (62, 1, 0));
        manager.RenameGroup (62, 2, "Lead Sounds");
        saved = groupsOf (*manager.GetListForType (62));
        EXPECT_EQ (saved, R"([["All"],["Pads","Fat Synth","Warm Pad"],["Lead Sounds","Lead Chain"]])");
        // Saves the plug-in list along with the categories. Both are needed: without its entry,
        // Fat Synth would have no sound for the group to refer to after the next Load.
        ASSERT_TRUE (manager.SavePluginLists());
    }
    {
        SoundManager manager;
        manager.Load();
        EXPECT_EQ (groupsOf (*manager.GetListForType (62)), saved);
    }

    ASSERT_TRUE (Lib ("Signal Chains/Lead Chain.chain").deleteFile());
    SoundManager manager;
    manager.Load();
    // Lead Chain's file is gone, so it drops out, but its group stays, now empty.
    EXPECT_EQ (groupsOf (*manager.GetListForType (62)), R"([["All"],["Pads","Fat Synth","Warm Pad"],["Lead Sounds"]])");
}

// Later.rack is found by the search for new files and is not in the cache. A delete that rebuilt
// the list from the cache alone would lose it, which is what this test watches for.
TEST_F (SoundManagerTest, DeletingASoundKeepsEveryOtherTemplateListed)
{
    SoundManager manager;
    manager.Load();
    // The first Load scans and writes the cache; this one reads it.
    manager.Load();
    ASSERT_TRUE (Lib ("Racks/Later.rack").replaceWithText ("<rack/>")); // after the cache was written
    manager.Load();
    manager.BuildSoundList (DT_SONG, 62, {}, 3, true);
    EXPECT_EQ (Names (manager), R"(["Bank One","Bass Line","Later","Lead Chain","Noise Gen","Tune","Vocal Take","Warm Pad"])");

    ASSERT_TRUE (manager.DeleteSound (indexIn (manager, "Bass Line")));
    // No build is called in between: DeleteSound has to renew the results itself.
    EXPECT_EQ (Names (manager), R"(["Bank One","Later","Lead Chain","Noise Gen","Tune","Vocal Take","Warm Pad"])");
    // The fixture points XDG_DATA_HOME at temp/data, so the trash lies there and not in the user's
    // home. A trashed file goes to files/, with a matching .trashinfo record in info/.
    const auto trash = temp / "data/Trash";
    EXPECT_TRUE (trash.getChildFile ("files/Bass Line.track").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/Bass Line.track.trashinfo").existsAsFile());

    AddPlugins (manager);
    manager.BuildSoundList (DT_RACK, 62, {}, 0, true);
    EXPECT_FALSE (manager.DeleteSound (indexIn (manager, "Fat Synth"))) << "plug-in sounds are not deleted";
    // 99 is past the end of the results and must be refused.
    EXPECT_FALSE (manager.DeleteSound (99));
}

TEST_F (SoundManagerTest, RenamingRefusesNamesThatAreNotPlainFileNames)
{
    SoundManager manager;
    manager.Load();
    manager.BuildSoundList (DT_RACK, 62, {}, 6, true);
    ASSERT_EQ (Names (manager), R"(["Warm Pad"])");
    // Written after the list was built, so the results do not show it. The name can be refused
    // only by looking at the folder.
    ASSERT_TRUE (Lib ("Racks/Taken.rack").replaceWithText ("<rack name=\"Taken\"/>"));
    // Covers a name in use, path separators of both kinds, an empty name and the two dot names.
    // "../x" would put the file at x.rack in the library root, which is checked after the loop.
    for (const char* name : { "Taken", "../x", "a/b", "a\\b", "", ".", ".." })
    {
        EXPECT_FALSE (manager.RenameSound (0, name)) << name;
        EXPECT_TRUE (Lib ("Racks/Warm Pad.rack").existsAsFile()) << name;
    }
    EXPECT_EQ (rootAttribute (Lib ("Racks/Taken.rack"), "name"), "Taken");
    EXPECT_FALSE (Lib ("x.rack").exists());

    ASSERT_TRUE (manager.RenameSound (0, "Soft Pad"));
    EXPECT_FALSE (Lib ("Racks/Warm Pad.rack").exists());
    EXPECT_EQ (rootAttribute (Lib ("Racks/Soft Pad.rack"), "name"), "Soft Pad");
    // Renaming also rebuilds the results, which is why Taken.rack appears now.
    EXPECT_EQ (Names (manager), R"(["Soft Pad","Taken"])");
}

// The plug-in is called "Other Name" but its file is Synth.so, so the description belongs in
// Synth.plugin.
TEST_F (SoundManagerTest, APlugInDescriptionGoesToTheFileNamedAfterThePlugInFile)
{
    SoundManager manager;
    manager.Load();
    manager.AddPluginInfo (Plugin ("Other Name", "/vst/Synth.so", PluginInfo::kindInstrument));
    manager.BuildSoundList (DT_INSTRUMENT_PLUGIN, 15, {}, 1, true);
    // The calls below pass -1, which stands for the selected sound, so one has to be selected
    // first.
    ASSERT_TRUE (manager.SelectSound (0));
    const auto file = Lib ("Plugin Descriptions/Synth.plugin");
    EXPECT_TRUE (manager.SetSoundDescription (-1, "Bright"));
    EXPECT_EQ (rootAttribute (file, "description"), "Bright");
    // The second call must replace the text in the same file.
    EXPECT_TRUE (manager.SetSoundDescription (-1, "Brighter"));
    EXPECT_EQ (rootAttribute (file, "description"), "Brighter");
    EXPECT_EQ (manager.GetSoundDescription (-1), "Brighter");

    // Now the sound is a template, whose description goes into its own file. The list holds one
    // sound, so index 0 is valid and 5 is refused.
    manager.BuildSoundList (DT_RACK, 62, {}, 6, true);
    EXPECT_TRUE (manager.SetSoundDescription (0, "Template text"));
    EXPECT_EQ (rootAttribute (Lib ("Racks/Warm Pad.rack"), "description"), "Template text");
    EXPECT_FALSE (manager.SetSoundDescription (5, "none"));
}

TEST_F (SoundManagerTest, TheFolderScanListsUnknownPlugInFilesInsideTheFoldersOnly)
{
    const auto vst = temp / "vst";
    // One file at the top, one in a subfolder with an upper-case extension, a bundle with a
    // library inside, and a file of another type. The bundle must be listed as a single item,
    // without the .so it contains.
    for (auto* path : { "A.so", "sub/B.SO", "Bundle.vst3/Contents/x86_64-linux/Bundle.so", "notes.txt" })
        ASSERT_TRUE (vst.getChildFile (path).create().wasOk());
    ASSERT_TRUE ((temp / "elsewhere/C.so").create().wasOk());
    // C.so can be reached from the scanned folder just through this link, and it must not be
    // listed.
    ASSERT_TRUE ((temp / "elsewhere").createSymbolicLink (vst.getChildFile ("link"), true));
    ASSERT_TRUE (Lib ("plugins/Own.hcpl").create().wasOk());

    SoundManager manager;
    // Empty entries are skipped. The library's own plugins folder is not named here, yet Own.hcpl
    // in it is expected in the full list.
    manager.SetVstScanDirectories ({ "", vst.getFullPathName(), "", "" });
    manager.Load();
    manager.AddPluginInfo (Plugin ("A", vst.getChildFile ("A.so").getFullPathName(), 1));
    // The case differs from the file on disk, Own.hcpl; the entry must still count as known, or
    // the first scan would list that file.
    manager.AddPluginInfo (Plugin ("Own", Lib ("plugins/OWN.HCPL").getFullPathName(), 1));

    const auto v = vst.getFullPathName();
    manager.ScanPluginFolders (false);
    EXPECT_EQ (manager.GetFoundPluginFiles(), juce::StringArray (v + "/Bundle.vst3", v + "/sub/B.SO"));
    // With true, files that already have an entry are listed as well, so A.so and Own.hcpl join
    // the other two.
    manager.ScanPluginFolders (true);
    EXPECT_EQ (manager.GetFoundPluginFiles(),
               juce::StringArray (Lib ("plugins/Own.hcpl").getFullPathName(), v + "/A.so", v + "/Bundle.vst3", v + "/sub/B.SO"));

    // The VST 2 file test that listing and folder searches use.
    Vst2PluginFormat format;
    // Besides a wrong extension, the test refuses a file that does not exist, a plain folder, and
    // a path that is not absolute.
    const std::pair<juce::String, bool> files[] = {
        { v + "/A.so", true }, { v + "/sub/B.SO", true }, { Lib ("plugins/Own.hcpl").getFullPathName(), true },
        { v + "/Missing.so", false }, { v + "/sub", false }, { v + "/notes.txt", false }, { "A.so", false },
    };
    for (const auto& [path, expected] : files)
        EXPECT_EQ (format.fileMightContainThisPluginType (path), expected) << path;
}

// Makes the four writers fail in two ways. Each must return false and leave its old file as it
// was.
TEST_F (SoundManagerTest, EveryWriterReportsAFailedWriteAndLeavesItsTarget)
{
    SoundManager manager;
    manager.Load();
    AddPlugins (manager);
    // This and the mark below put real content into the target files, so an overwritten or emptied
    // target would show up in the comparison.
    ASSERT_TRUE (manager.SavePluginLists());
    ASSERT_TRUE (MarkPluginFileBad ("/vst/Guarded.so"));

    const char* targets[] = { FileNames::soundTemplateCache, FileNames::soundCategories, FileNames::pluginInfo, FileNames::badPluginList };
    auto contents = [&] {
        juce::StringArray texts;
        for (auto* name : targets)
            texts.add (User (name).loadFileAsString());
        return texts;
    };
    // Takes the contents before the attempts and compares them afterwards, so a writer that
    // reports failure but has already touched its target is caught too.
    auto allFail = [&] (const char* how) {
        const auto before = contents();
        EXPECT_FALSE (manager.WriteTemplateCache()) << how;
        EXPECT_FALSE (manager.WriteCategories()) << how;
        EXPECT_FALSE (manager.SavePluginLists()) << how;
        EXPECT_FALSE (MarkPluginFileBad ("/vst/Other.so")) << how;
        EXPECT_EQ (contents(), before) << how;
    };

    // The writers go through a file named after the target plus ".tmp". A folder of that name,
    // kept non-empty by "keep", stands in its way.
    for (auto* name : targets)
        ASSERT_TRUE (User (juce::String (name) + ".tmp/keep").create().wasOk());
    allFail ("a folder in the way");
    // Cleared first, so that the next round fails because of the size limit and not because of the
    // folders.
    for (auto* name : targets)
        ASSERT_TRUE (User (juce::String (name) + ".tmp").deleteRecursively());
    {
        ScopedFileSizeLimit full (16);
        allFail ("a full disk");
    }
    // The limit ended with its block, so writing works again and the earlier failures left nothing
    // behind that blocks it.
    EXPECT_TRUE (manager.WriteCategories());
}

TEST_F (SoundManagerTest, PlugInListLeftovers)
{
    // A failed rewrite of plugin_info.xml keeps the guard's mark for the next load.
    ASSERT_TRUE (MarkPluginFileBad ("/vst/Crash.so"));
    // Blocks the temporary file of plugin_info.xml, so Load cannot save the mark there. The
    // guard's file is then the one place that still holds it and must not be deleted.
    ASSERT_TRUE (User ("plugin_info.xml.tmp/keep").create().wasOk());
    {
        SoundManager manager;
        manager.Load();
        EXPECT_TRUE (User (FileNames::badPluginList).existsAsFile());
    }
    ASSERT_TRUE (User ("plugin_info.xml.tmp").deleteRecursively());

    // With the way clear, Load moves the mark into plugin_info.xml and then removes the guard's
    // file. The quarantined entry is named after its file: "/vst/Crash.so" gives "Crash".
    SoundManager manager;
    manager.Load();
    EXPECT_FALSE (User (FileNames::badPluginList).exists());
    EXPECT_TRUE (User (FileNames::pluginInfo).loadFileAsString().contains ("/vst/Crash.so"));
    EXPECT_EQ (manager.GetQuarantinedCount(), 1);
    EXPECT_EQ (manager.GetQuarantinedName (0), "Crash");

    // Two quarantined files of one name: the chosen one is released.
    for (auto* path : { "/a/Twin.so", "/b/Twin.so" })
    {
        auto twin = Plugin ("Twin", path, PluginInfo::kindInstrument);
        twin.quarantined = true;
        manager.AddPluginInfo (twin);
    }
    // Crash from the guard and the two twins.
    ASSERT_EQ (manager.GetQuarantinedCount(), 3);
    // The twins share a name, so the index is looked up by path, without relying on the order of
    // the list.
    int chosen = -1;
    for (int i = 0; i < manager.GetQuarantinedCount(); ++i)
        if (manager.GetQuarantinedSound (i)->GetFilename() == "/b/Twin.so")
            chosen = i;
    ASSERT_GE (chosen, 0);
    manager.UnquarantineSound (chosen);
    juce::StringArray left;
    for (int i = 0; i < manager.GetQuarantinedCount(); ++i)
        left.add (manager.GetQuarantinedSound (i)->GetFilename());
    EXPECT_EQ (left.joinIntoString (","), "/vst/Crash.so,/a/Twin.so");
    // This test calls no save itself, so the file comes from a save inside Load or the release.
    EXPECT_TRUE (User (FileNames::soundCategories).existsAsFile()) << "the lists' save writes the categories too";
}

// Sounds point to entries of the plug-in list. Each step here removes or replaces entries, after
// which no sound may still point to an old one.
TEST_F (SoundManagerTest, SoundsNeverReadAnEntryThatWasDeleted)
{
    SoundManager manager;
    manager.Load();
    AddPlugins (manager);
    // Compares addresses against the entries now in the list, without reading through the link
    // under test. The lock keeps list and catalogue from changing between the two loops.
    auto everyLinkIsAnEntry = [&] (const char* step) {
        const juce::ScopedLock sl (manager.GetLock());
        juce::Array<const PluginInfo*> entries;
        for (int i = 0; i < manager.GetPluginList().GetCount(); ++i)
            entries.add (manager.GetPluginList().GetEntry (i));
        for (auto* sound : manager.GetCatalogue())
        {
            if (sound->GetPluginInfo() != nullptr)
            {
                EXPECT_TRUE (entries.contains (sound->GetPluginInfo())) << step << " " << sound->GetName();
            }
        }
    };
    // GetSoundPluginFlag makes the manager follow the link of each listed sound, so a stale one
    // would actually be used, not just compared.
    auto readAll = [&] (const char* step) {
        manager.RefreshResults();
        manager.BuildSoundList (DT_INSTRUMENT_PLUGIN, 15, {}, 0, true);
        for (int i = 0; i < manager.GetGroupSoundCount (15, -1); ++i)
            manager.GetSoundPluginFlag (i);
        everyLinkIsAnEntry (step);
    };

    // Builds results before anything is released, so that there are links which could go stale.
    manager.BuildSoundList (DT_INSTRUMENT_PLUGIN, 15, {}, 0, true);
    manager.UnquarantineSound (0);
    readAll ("release");
    manager.RemoveUnquarantinedPlugins();
    // Read before any new build: the removal itself has to take the sounds out of the results.
    EXPECT_EQ (Names (manager, 0, true), "[]") << "the removed entries' sounds left the results";
    readAll ("removal");
    AddPlugins (manager);
    manager.SavePluginLists();
    manager.Load();
    readAll ("reload");
    // Bad Synth stays out, because AddPlugins enters it as quarantined each time.
    EXPECT_EQ (Names (manager), R"(["Fat Synth","Hybrid Keys"])");
}

TEST_F (SoundManagerTest, SelectionCallsAnswerAtOnceWhileABuildRuns)
{
    SoundManager manager;
    manager.Load();
    manager.BuildSoundList (DT_RACK, 62, {}, 3, true);
    // Gives the build a selection to clear, which is checked at the end.
    ASSERT_TRUE (manager.SelectSound (1));
    {
        // The build waits for the lock that this thread holds: it is running throughout.
        const juce::ScopedLock sl (manager.GetLock());
        // The build cannot finish while this thread holds the lock, so a call below that waited
        // for it would hang the test. They must return at once with false or -1. The lock is
        // released before WaitUntil for the same reason.
        manager.SetSearch (DT_RACK, 62, "pad", 3, false);
        ASSERT_TRUE (manager.isThreadRunning());
        EXPECT_FALSE (manager.SelectGroup (0));
        EXPECT_FALSE (manager.SelectGenre (0));
        EXPECT_FALSE (manager.SelectSound (0));
        EXPECT_EQ (manager.GetSelectedSoundIndex(), -1);
        EXPECT_EQ (manager.GetSelectedGenreIndex(), -1);
        EXPECT_FALSE (manager.GetSoundPluginFlag (0));
    }
    ASSERT_TRUE (WaitUntil ([&] { return ! manager.isThreadRunning(); }));
    EXPECT_EQ (Names (manager), R"(["Warm Pad"])");
    EXPECT_EQ (manager.GetSearchText(), "pad");
    EXPECT_EQ (manager.GetSelectedSoundIndex(), -1) << "a build clears the groups' selection";
    EXPECT_TRUE (manager.SelectSound (0));
    EXPECT_EQ (manager.GetSelectedSoundIndex(), 0);
}

// A child process marks a file and is killed, as when a plug-in brings down its scan. The next
// Load must find the mark and quarantine the file.
TEST_F (SoundManagerTest, AScanThatDiesLeavesItsFileQuarantinedAtTheNextLoad)
{
    const auto child = GetBinaryDirectory().getChildFile ("tests/tb_sound_guard_child");
    ASSERT_TRUE (child.existsAsFile());

    juce::ChildProcess scan;
    ASSERT_TRUE (scan.start (juce::StringArray { child.getFullPathName(), "mark", root.getFullPathName(), "/vst/Crash Synth.so" }));
    juce::String output;
    // One byte at a time: a read waits until it has all it asked for.
    char byte = 0;
    // Ends on the marker, or when a read gives no byte because the child has stopped; the check
    // below then prints what did arrive.
    while (! output.contains ("marked") && scan.readProcessOutput (&byte, 1) == 1)
        output += juce::String::charToString ((juce::juce_wchar) (unsigned char) byte);
    ASSERT_TRUE (output.contains ("marked")) << output;
    // The child prints "marked" after MarkPluginFileBad has succeeded, so the mark is on disk
    // before the kill.
    ASSERT_TRUE (scan.kill());
    scan.waitForProcessToFinish (5000);

    SoundManager manager;
    manager.Load();
    EXPECT_EQ (manager.GetQuarantinedCount(), 1);
    EXPECT_EQ (manager.GetQuarantinedName (0), "Crash Synth");
    EXPECT_TRUE (User (FileNames::pluginInfo).loadFileAsString().contains ("/vst/Crash Synth.so"));
    EXPECT_FALSE (User (FileNames::badPluginList).exists()) << "deleted once plugin_info.xml holds the mark";

    // Killed anywhere in a mark and clear loop, the guard stays a whole list.
    juce::Random random (44);
    for (int round = 0; round < 8; ++round)
    {
        juce::ChildProcess loop;
        ASSERT_TRUE (loop.start (juce::StringArray { child.getFullPathName(), "loop", root.getFullPathName(), "/vst/Loop.so" }));
        juce::Thread::sleep (20 + random.nextInt (60));
        loop.kill();
        loop.waitForProcessToFinish (5000);
        const auto bad = User (FileNames::badPluginList);
        // No file is a valid outcome, as the kill may follow a clear. A file that does exist must
        // be complete XML, not a part of one.
        if (bad.existsAsFile())
        {
            auto parsed = juce::parseXML (bad);
            ASSERT_NE (parsed, nullptr) << "round " << round;
            EXPECT_TRUE (parsed->hasTagName ("PluginInfoList"));
        }
    }
}
