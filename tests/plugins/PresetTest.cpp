/*
 * Lays out a temporary folder of preset files in several forms and checks what a collection reads
 * from it, and what that collection and a plug-in then write back. Some tests build a collection
 * directly over the folder; the others install the shared one with
 * CreateInternalPresetListCollection() and change presets through a plug-in. The shared collection
 * has to exist before a plug-in is created, and the plug-ins are reset before it is deleted.
 * Results are compared as joined name lists and as a sorted listing of the files on disk, often
 * followed by a fresh load that shows what really got saved.
 */
#include "plugins/InternalPresetListCollection.h"
#include "tests/common/TestSupport.h"
#include "tests/plugins/ScopedFileSizeLimit.h"
#include "tests/plugins/TestProcessors.h"

#include <gtest/gtest.h>


namespace
{
// The gain goes in twice, as the pre-gain attribute and as the state's Gain value, so a test can
// tell from one number that both were read. Tag and name are independent of the path the text is
// written to.
juce::String presetFile (const juce::String& tag, const juce::String& name, double gain)
{
    return "<" + tag + " name=\"" + name + "\" pre_gain_x=\"" + juce::String (gain) + "\" post_gain_x=\"1\" wet_dry_mix=\"0.5\">"
           + "<Gain value=\"" + juce::String (gain) + "\"/></" + tag + ">";
}

// Presets made here share the same gains and a Reverb state, whichever type the file is for; the
// names alone tell them apart.
juce::String listFile (const juce::StringArray& names)
{
    juce::String s ("<preset_list>");
    for (auto& n : names)
        s << "<preset name=\"" << n << "\" pre_gain_x=\"0.7\" post_gain_x=\"1.1\" wet_dry_mix=\"0.3\"><Reverb><Gain value=\"0.1\"/></Reverb></preset>";
    return s + "</preset_list>";
}

// Joined, so that a failure prints the lists.
juce::String join (const juce::StringArray& a) { return a.joinIntoString ("|"); }

// A null list gives an empty array, so callers can pass the result of Find() straight in.
juce::StringArray namesOf (const InternalPresetList* list)
{
    juce::StringArray names;
    if (list != nullptr)
        for (int i = 0; i < list->GetNumPresets(); ++i)
            names.add (list->GetPresetName (i));
    return names;
}

// Lists files but not folders, so an empty folder left behind does not show. The sort is
// case-sensitive: "Delay.presets" comes before "Delay/..." because '.' sorts before '/', and
// "Delay/Sub" before "Delay/notes.txt".
juce::StringArray treeOf (const juce::File& folder)
{
    juce::StringArray paths;
    for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        paths.add (f.getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}

// The member order matters: folder and home are both built from temp, so temp has to be declared
// first.
struct PresetFixture : ::testing::Test
{
    TempFolder temp;
    juce::File folder = temp / "Plugin Presets";
    ScopedHome home { temp / "home" }; // no desktop trash there: removed files are deleted

    // create() also makes the missing parent folders, which is how the type folders and
    // sub-folders come into being.
    void write (const juce::String& path, const juce::String& text) { folder.getChildFile (path).create(), folder.getChildFile (path).replaceWithText (text); }

    void SetUp() override
    {
        (temp / "home").createDirectory();
        // Folder form beside an older list file of the same type: the folder wins.
        write ("Delay/Slap.presets", presetFile ("Delay", "Slap", 0.2));
        write ("Delay/Sub/Echo.presets", presetFile ("Delay", "Echo", 0.3));
        write ("Delay/Delay.presets", presetFile ("Delay", "Inner", 0.4)); // named like the type, inside it
        write ("Delay/notes.txt", "not a preset");
        write ("Delay.presets", listFile ({ "Shadowed" }));
        // Only a list file: loaded, written again in place and kept.
        write ("Reverb.presets", listFile ({ "Hall", "Room" }));
        // A list file in a sub-folder: moved to the type's list file.
        write ("Old/Chorus.presets", listFile ({ "Wide" }));
        // A preset file named like another type inside a type's folder: a Flanger preset only.
        write ("Flanger/Limiter.presets", presetFile ("Flanger", "Jet", 0.5));
        // Unreadable and foreign files are skipped and left alone.
        write ("Compressor.presets", "<preset_list><preset name=");
        write ("Gater.presets", "<something_else/>");
    }
};
} // namespace

// Loading may rewrite files as well as read them, so this checks the lists in memory and the
// folder afterwards.
TEST_F (PresetFixture, LoadAllReadsEachFormOnceAndMovesOnlyWhatIsSafe)
{
    InternalPresetListCollection c (folder);
    c.LoadAll();

    struct Expected
    {
        int type;
        juce::StringArray names;
    };
    // Presets are listed under the name stored in the file: Delay/Delay.presets appears as
    // "Inner". "Shadowed" is absent because the Delay folder wins, and "Jet" belongs to type 6
    // although its file is called Limiter.
    const Expected expected[] = {
        { 2, { "Inner", "Slap", "Echo" } }, // by path: Delay.presets, Slap.presets, Sub/Echo.presets
        { 5, { "Hall", "Room" } },
        { 7, { "Wide" } },
        { 6, { "Jet" } },
        { 9, {} },
        { 1, {} },
        { 22, {} },
        { 0, {} },
    };
    for (auto& e : expected)
        EXPECT_EQ (join (namesOf (c.Find (e.type))), join (e.names)) << e.type;
    // The loop above cannot tell a missing list from an empty one, as namesOf() gives no names for
    // either. These two types must have no list at all.
    EXPECT_EQ (c.Find (26), nullptr);
    EXPECT_EQ (c.Find (27), nullptr);

    // Against SetUp() one path differs: Old/Chorus.presets has become Chorus.presets.
    EXPECT_EQ (join (treeOf (folder)), join (juce::StringArray ({ "Chorus.presets", "Compressor.presets", "Delay.presets", "Delay/Delay.presets",
                                                     "Delay/Slap.presets", "Delay/Sub/Echo.presets", "Delay/notes.txt",
                                                     "Flanger/Limiter.presets", "Gater.presets", "Reverb.presets" })));
    EXPECT_TRUE (folder.getChildFile ("Delay.presets").loadFileAsString().contains ("Shadowed")) << "untouched";
    EXPECT_EQ (folder.getChildFile ("Compressor.presets").loadFileAsString(), "<preset_list><preset name=");

    auto reverb = c.Find (5)->GetPreset (0);
    EXPECT_DOUBLE_EQ (reverb->preGain, 0.7);
    EXPECT_DOUBLE_EQ (reverb->postGain, 1.1);
    EXPECT_DOUBLE_EQ (reverb->wetDryMix, 0.3);
    ASSERT_NE (reverb->state, nullptr);
    EXPECT_EQ (reverb->state->getTagName(), "Reverb");

    // A second load gives the same lists (the moved list file is found at its new place).
    c.LoadAll();
    EXPECT_EQ (join (namesOf (c.Find (7))), join (juce::StringArray ({ "Wide" })));
    // Still three, not six: loading again replaces the lists instead of adding to them.
    EXPECT_EQ (namesOf (c.Find (2)).size(), 3);
}

TEST_F (PresetFixture, AddRemoveAndRenameKeepEveryPreset)
{
    CreateInternalPresetListCollection (folder);
    const ScopedProbeRegistration reg (5);
    auto plugin = CreateInternalPlugin (5, nullptr, false);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 2);
    EXPECT_EQ (plugin->getProgramName (1), "Room");

    // The first user preset of a list-file type makes the type's folder: the listed presets
    // go into it first, so none is hidden by it.
    plugin->GetManagedParameter (0)->SetValue (0.9, 0);
    plugin->AddPreset ("Mine/Best", 0.5, 0.6, 0.7);
    // The new preset is sorted in between Hall and Room, which gives it index 1, and it becomes
    // the current program.
    EXPECT_EQ (join (namesOf (plugin->GetPresetList())), join (juce::StringArray ({ "Hall", "Mine/Best", "Room" })));
    EXPECT_EQ (plugin->getCurrentProgram(), 1);
    EXPECT_TRUE (folder.getChildFile ("Reverb/MineBest.presets").existsAsFile()) << "the name made legal";
    auto saved = juce::parseXML (folder.getChildFile ("Reverb/MineBest.presets"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "Reverb");
    EXPECT_EQ (saved->getStringAttribute ("name"), "Mine/Best");
    // The copy is looked up as the last child, because the state's own elements come before it.
    auto* copy = saved->getChildElement (saved->getNumChildElements() - 1);
    EXPECT_TRUE (copy->hasTagName ("Reverb") && copy->getStringAttribute ("name") == "Mine/Best") << "ends with a copy of itself";

    // Selecting a preset loads its state.
    plugin->GetManagedParameter (0)->SetValue (0.1, 0);
    // Program 1 is already current, yet selecting it again has to bring back the 0.9 stored by
    // AddPreset() in place of the 0.1 just set.
    plugin->setCurrentProgram (1);
    EXPECT_DOUBLE_EQ (plugin->GetManagedParameter (0)->GetValueAsDouble(), 0.9);

    // Renaming twice neither nests the copies nor leaves the old files.
    plugin->RenamePreset ("Better", 1);
    plugin->RenamePreset ("Best Of All", 1);
    EXPECT_EQ (plugin->getProgramName (1), "Best Of All");
    auto renamed = juce::parseXML (folder.getChildFile ("Reverb/Best Of All.presets"));
    ASSERT_NE (renamed, nullptr);
    // The root holds one copy of itself; a copy inside that copy would mean that a rename had
    // wrapped the old copy again.
    EXPECT_EQ (renamed->getChildByName ("Reverb")->getChildByName ("Reverb"), nullptr);
    EXPECT_FALSE (folder.getChildFile ("Reverb/MineBest.presets").exists());
    EXPECT_FALSE (folder.getChildFile ("Reverb/Better.presets").exists());

    // Index 0 is Hall. The selection is cleared although program 1 was the one selected last.
    plugin->RemovePreset (0);
    EXPECT_EQ (plugin->getCurrentProgram(), -1);
    EXPECT_EQ (join (namesOf (plugin->GetPresetList())), join (juce::StringArray ({ "Best Of All", "Room" })));
    EXPECT_FALSE (folder.getChildFile ("Reverb/Hall.presets").exists());

    EXPECT_EQ (join (treeOf (folder)), join (juce::StringArray ({ "Chorus.presets", "Compressor.presets", "Delay.presets", "Delay/Delay.presets",
                                                                 "Delay/Slap.presets", "Delay/Sub/Echo.presets", "Delay/notes.txt",
                                                                 "Flanger/Limiter.presets", "Gater.presets", "Reverb.presets",
                                                                 "Reverb/Best Of All.presets", "Reverb/Room.presets" })));

    // A fresh load from disk sees the same.
    InternalPresetListCollection again (folder);
    again.LoadAll();
    // Sorted here because this check is about which presets were saved, not about their order. The
    // Reverb folder and the list file now both exist, and the names must still not appear twice.
    juce::StringArray reloaded = namesOf (again.Find (5));
    reloaded.sort (false);
    EXPECT_EQ (join (reloaded), join (juce::StringArray ({ "Best Of All", "Room" })));
    EXPECT_TRUE (juce::parseXML (folder.getChildFile ("Reverb.presets")) != nullptr) << "the list file is still written";

    plugin.reset();
    DeleteInternalPresetListCollection();
}

TEST_F (PresetFixture, AFailedWriteLosesNoPreset)
{
    CreateInternalPresetListCollection (folder);
    const ScopedProbeRegistration reg (5);
    auto plugin = CreateInternalPlugin (5, nullptr, true);
    ASSERT_NE (plugin, nullptr);
    // Read after the collection is created, since loading writes the list file again and the text
    // from SetUp() may differ from it.
    const auto listBefore = folder.getChildFile ("Reverb.presets").loadFileAsString();

    {
        // The limit ends with this block, so the fresh load and the write() further down run
        // without it.
        const ScopedFileSizeLimit full (64);
        plugin->AddPreset ("New", 1.0, 1.0, 1.0);
        plugin->RemovePreset (0); // the list file cannot be rewritten either
    }

    // Asked for directly, because a listing of files would not reveal an empty folder.
    EXPECT_FALSE (folder.getChildFile ("Reverb").exists()) << "the half-made folder is taken back: " << join (treeOf (folder));
    EXPECT_EQ (folder.getChildFile ("Reverb.presets").loadFileAsString(), listBefore);
    // What counts is the state on disk: Hall is still there although its removal was asked for,
    // and "New" was never saved.
    InternalPresetListCollection again (folder);
    again.LoadAll();
    EXPECT_EQ (join (namesOf (again.Find (5))), join (juce::StringArray ({ "Hall", "Room" })));

    // A list file read from elsewhere stays where it is until it could be written.
    write ("Old2/Chorus.presets", listFile ({ "Narrow" }));
    {
        const ScopedFileSizeLimit full (64);
        InternalPresetListCollection blocked (folder);
        blocked.LoadAll();
        // Wide comes from the Chorus.presets moved by the first load, Narrow from Old2. Both are
        // available in memory even though the merged list could not be written.
        EXPECT_EQ (join (namesOf (blocked.Find (7))), join (juce::StringArray ({ "Wide", "Narrow" })));
    }
    EXPECT_TRUE (folder.getChildFile ("Old2/Chorus.presets").existsAsFile());

    plugin.reset();
    DeleteInternalPresetListCollection();
}

TEST_F (PresetFixture, DefaultPresetIsSelectedOnRequest)
{
    // The folder decides the type, not the root tag: this file says Delay but is loaded for type
    // 3.
    write ("Filter/Default.presets", presetFile ("Delay", "Default", 0.8));
    CreateInternalPresetListCollection (folder);
    const ScopedProbeRegistration reg (3);
    auto plugin = CreateInternalPlugin (3, nullptr, true);
    ASSERT_NE (plugin, nullptr);
    // The third argument asks for the preset named "Default". Selecting it also loads its state,
    // so the parameter reads 0.8.
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
    EXPECT_DOUBLE_EQ (plugin->GetManagedParameter (0)->GetValueAsDouble(), 0.8);
    EXPECT_EQ (plugin->GetPreset (0)->preGain, 0.8);

    // The same preset exists for this plug-in too, but without the request no program is selected.
    auto other = CreateInternalPlugin (3, nullptr, false);
    EXPECT_EQ (other->getCurrentProgram(), -1);
    plugin.reset();
    other.reset();
    DeleteInternalPresetListCollection();
}
