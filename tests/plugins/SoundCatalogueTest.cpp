/*
 * Checks how sounds and groups of sounds are written to XML, read back and matched against a
 * catalogue of known sounds, and how a list of groups keeps its first entry, "All", in place.
 * Tests that need content files use the SoundCatalogue fixture, which points the global library
 * root at a temporary folder, because file names in the XML can be relative to that root. Most
 * tests walk a table whose rows hold an input and the expected result. Matches are compared by
 * pointer, since a group has to hold the catalogue's own objects and not equal copies.
 */
#include "app/OptionsData.h"
#include "plugins/SoundGroupListData.h"
#include "plugins/SoundListHelpers.h"
#include "plugins/PluginInfo.h"
#include "server/DataTypes.h"
#include "tests/common/TestSupport.h"
#include "views/editors/AudioFileEntry.h"

#include <gtest/gtest.h>

namespace
{
// Written on one line and without the XML header, so that an element compares with a literal. The
// order of the attributes counts too.
std::string text (const juce::XmlElement& element) { return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString(); }

// The name is set as one the user did not choose. The sound is reference counted: the raw pointer
// of a temporary is good for one call, unless the callee takes a reference of its own, as a list
// does.
SoundData::Ptr makeSound (const juce::String& name, const juce::String& filename = {}, bool internal = false, int type = DT_PLUGIN)
{
    SoundData::Ptr sound = new SoundData();
    sound->SetName (name, false);
    sound->SetFilename (filename);
    sound->SetInternalPlugin (internal);
    sound->SetType (type);
    return sound;
}

// A parse failure is reported with the XML itself, but the test goes on with a null element,
// because a fatal assertion cannot be used in a function that returns a value.
std::unique_ptr<juce::XmlElement> parse (const juce::String& xml)
{
    auto element = juce::parseXML (xml);
    EXPECT_NE (element, nullptr) << xml;
    return element;
}

// Joins the names in list order, so one comparison checks count, order and naming together. A null
// child shows as "-".
juce::String childNames (const ChildListData& list)
{
    juce::StringArray names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.add (list.GetChild (i) != nullptr ? list.GetChild (i)->GetName() : "-");
    return names.joinIntoString ("|");
}

/** A library root in a temporary folder, with a few content files. */
class SoundCatalogue : public ::testing::Test
{
protected:
    // The old root is saved before it is replaced, since the options are global and outlive the
    // test. The files carry the description "from the file", which the reading test tells apart
    // from the "cached" one in its XML.
    void SetUp() override
    {
        previousRoot = GetOptions().library_root.Get();
        GetOptions().library_root = root.getFullPathName();
        for (auto* file : { &song, &rack, &other })
        {
            ASSERT_TRUE (file->getParentDirectory().createDirectory());
            ASSERT_TRUE (file->replaceWithText ("<song description=\"from the file\"/>"));
        }
    }

    // GoogleTest runs this even after a fatal failure in SetUp or in the test, so later tests do
    // not inherit the temporary root.
    void TearDown() override { GetOptions().library_root = previousRoot; }

    // The order of these members matters: they are initialised from top to bottom, root and other
    // from temp, song and rack from root. Only the last of the three files lies outside the
    // library.
    TempFolder temp;
    juce::File root = temp / "Library";
    juce::File song = root.getChildFile ("Songs/Tune/Tune.song");
    juce::File rack = root.getChildFile ("Racks/Warm.rack");
    juce::File other = temp / "Elsewhere/Outside.track";
    juce::String previousRoot;
};
} // namespace

TEST (SoundData, TimestampsUseEnglishMonthsAndA12HourClock)
{
    struct Case
    {
        int year, month, day, hours, minutes, seconds;
        const char* expected;
    };
    // Months count from 0, as juce::Time takes them, so 2 is March and 11 is December. The hours
    // cover both ends of the 12-hour clock: 0 becomes 12am, 12 becomes 12pm and 21 becomes 9pm.
    const Case cases[] = {
        { 2021, 2, 7, 21, 5, 3, "7 Mar 2021 9:05:03pm" },
        { 2024, 11, 31, 0, 7, 9, "31 Dec 2024 12:07:09am" },
        { 2020, 0, 1, 12, 0, 0, "1 Jan 2020 12:00:00pm" },
        { 1999, 8, 15, 11, 59, 59, "15 Sep 1999 11:59:59am" },
    };

    // These mappings would turn Mar and Dec into other words if the month names went through
    // translation. JUCE takes ownership of the object.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Test\n\"Mar\" = \"mars\"\n\"Dec\" = \"déc\"\n", false));
    for (const auto& c : cases)
        EXPECT_EQ (SoundData::FormatTimestamp (juce::Time (c.year, c.month, c.day, c.hours, c.minutes, c.seconds, 0, true)), c.expected);
    // The mappings are global, so they are dropped again before other tests run.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST_F (SoundCatalogue, SoundsWriteTheirTemplateElement)
{
    // The timestamp attribute comes from the file, so its time is pinned to give the expected text
    // a fixed value. For the file outside the library, the expected text is computed from the file
    // instead.
    ASSERT_TRUE (song.setLastModificationTime (juce::Time (2021, 2, 7, 21, 5, 3, 0, true)));

    // Sounds refer to their plug-in entry by pointer, so the entries are declared first and
    // outlive the sounds.
    PluginInfo builtIn, hcpl, hosted;
    builtIn.built_in = true;
    hcpl.hcpl_plugin = true;

    // The flag given here is the opposite of the one expected at the end: false although the entry
    // is built in, while tune gets true and has no entry.
    auto internal = makeSound ("Compressor", "", false);
    internal->SetPluginInfo (&builtIn);
    internal->SetDescription ("squeezes");
    auto maker = makeSound ("Maker Synth", "/opt/x/plugins/Maker Synth.hcpl");
    maker->SetPluginInfo (&hcpl);
    maker->SetManufacturer ("Us");
    auto tune = makeSound ("Tune", song.getFullPathName(), true, DT_SONG);
    tune->SetTemplateType ("Song");
    tune->SetAuthor ("Ann");
    tune->SetManufacturer ("Label");
    tune->SetDescription ("a <tune> & more");
    auto outside = makeSound ("Outside", other.getFullPathName(), false, DT_TRACK);
    auto gone = makeSound ("Gone", root.getChildFile ("Songs/Gone.song").getFullPathName(), false, DT_SONG);
    auto plugin = makeSound ("Hosted", "/usr/lib/vst3/missing.vst3");
    plugin->SetPluginInfo (&hosted);

    struct Case
    {
        SoundData* sound;
        std::string expected;
    };
    // A built-in is written without file name and type. The .hcpl plug-in keeps only its bare file
    // name and has no timestamp or size. Content files are written relative to the library root,
    // with "../" when they lie outside it. The types are literal numbers, so a renumbered enum
    // shows up here. An empty description is still written, while an empty manufacturer or author
    // is left out.
    const Case cases[] = {
        { internal.get(), R"(<sound_template name="Compressor" description="squeezes" internal_plugin="1"/>)" },
        { maker.get(), R"(<sound_template name="Maker Synth" description="" filename="Maker Synth.hcpl" manufacturer="Us" type="40" hcpl_plugin="1"/>)" },
        { tune.get(), "<sound_template name=\"Tune\" description=\"a &lt;tune&gt; &amp; more\" filename=\"Songs/Tune/Tune.song\" manufacturer=\"Label\" "
                      "template_type=\"Song\" author=\"Ann\" type=\"2\" timestamp=\"7 Mar 2021 9:05:03pm\" size=\""
                          + juce::String (song.getSize()).toStdString() + "\"/>" },
        { outside.get(), "<sound_template name=\"Outside\" description=\"\" filename=\"../Elsewhere/Outside.track\" type=\"3\" timestamp=\""
                             + SoundData::FormatTimestamp (other.getLastModificationTime()).toStdString() + "\" size=\""
                             + juce::String (other.getSize()).toStdString() + "\"/>" },
        { gone.get(), "" },   // a content file that is gone writes nothing
        { plugin.get(), "" }, // nor does a hosted plug-in whose file is gone
    };
    for (const auto& c : cases)
    {
        // Each case gets its own parent, so the child count shows whether this one sound wrote an
        // element. An empty expected text stands for no element.
        juce::XmlElement parent ("group");
        c.sound->WriteXml (&parent);
        EXPECT_EQ (parent.getNumChildElements(), c.expected.empty() ? 0 : 1) << c.sound->GetName();
        if (auto* element = parent.getFirstChildElement())
            EXPECT_EQ (text (*element), c.expected);
    }

    EXPECT_FALSE (tune->IsInternalPlugin()) << "the flag comes from the plug-in entry, false without one";
    EXPECT_TRUE (internal->IsInternalPlugin());
}

TEST_F (SoundCatalogue, SoundsReadTheirTemplateElement)
{
    ASSERT_TRUE (song.setLastModificationTime (juce::Time (2021, 2, 7, 21, 5, 3, 0, true)));
    // This stamp agrees with the file, so the row that carries it keeps its cached description.
    // The row with another time and size takes the description from the file.
    const auto stamp = juce::String ("timestamp=\"7 Mar 2021 9:05:03pm\" size=\"") + juce::String (song.getSize()) + "\"";
    // Without a description attribute the changed file has nothing to offer, and the cached text
    // has to stay.
    ASSERT_TRUE (rack.replaceWithText ("<rack name=\"x\"/>"));

    struct Case
    {
        const char* label;
        juce::String xml;
        bool read;
        const char* filename; // relative to the library root, "=" for as written
        const char* description;
        int type;
        bool internal;
    };
    // Where type is missing, target_type is used, and without either the type is 40. The two rows
    // that give a description but no template_type, the built-in among them, end up with an empty
    // one. A file that is gone makes the read fail, but the .hcpl plug-in is accepted by its name
    // alone and the built-in without any file name.
    const Case cases[] = {
        { "built-in without a file", R"(<sound_template name="Gain" internal_plugin="1" description="cached"/>)", true, "=", "", 40, true },
        { "a template as written", "<sound_template name=\"Tune\" filename=\"Songs/Tune/Tune.song\" template_type=\"Song\" type=\"2\" description=\"cached\" " + stamp + "/>",
          true, "Songs/Tune/Tune.song", "cached", 2, false },
        { "changed since: the file's own description", R"(<sound_template name="Tune" filename="Songs/Tune/Tune.song" template_type="Song" type="2" description="cached" timestamp="1 Jan 2000 1:00:00am" size="1"/>)",
          true, "Songs/Tune/Tune.song", "from the file", 2, false },
        { "changed, but the file has no description", R"(<sound_template name="Warm" filename="Racks/Warm.rack" template_type="Rack" type="7" description="cached"/>)",
          true, "Racks/Warm.rack", "cached", 7, false },
        { "an older element and attribute names", R"(<rack_name name="Warm" full_filename="Racks/Warm.rack" target_type="7"/>)", true, "Racks/Warm.rack", "", 7, false },
        { "type overrides target_type", R"(<rack_name name="Warm" filename="Racks/Warm.rack" target_type="7" type="9"/>)", true, "Racks/Warm.rack", "", 9, false },
        { "no description without a template type", R"(<sound_template name="Warm" filename="Racks/Warm.rack" description="cached" type="7"/>)", true, "Racks/Warm.rack", "", 7, false },
        { "an absolute path", "<sound_template name=\"Out\" filename=\"" + other.getFullPathName() + "\" type=\"3\"/>", true, "=", "", 3, false },
        { "a .hcpl plug-in by its bare name", R"(<sound_template name="Maker" filename="Maker.hcpl" hcpl_plugin="1"/>)", true, "=", "", 40, false },
        { "the file is gone", R"(<sound_template name="Gone" filename="Songs/Gone.song" type="2"/>)", false, "", "", 0, false },
        { "no file at all", R"(<sound_template name="Nothing" type="2"/>)", false, "", "", 0, false },
        { "another element", R"(<group name="Tune" filename="Songs/Tune/Tune.song"/>)", false, "", "", 0, false },
    };
    for (const auto& c : cases)
    {
        SoundData::Ptr sound = new SoundData();
        const auto element = parse (c.xml);
        ASSERT_EQ (sound->ReadXml (element.get()), c.read) << c.label;
        // The remaining columns of a failing row are only fillers.
        if (! c.read)
            continue;

        // Older elements name their file in full_filename, so that is the fallback here. A row
        // with "=" expects exactly this text, and any other row expects its path under the library
        // root, so Racks/Warm.rack becomes a full path.
        const auto written = element->getStringAttribute ("filename", element->getStringAttribute ("full_filename"));
        const auto expected = juce::String (c.filename) == "=" ? written : root.getChildFile (c.filename).getFullPathName();
        EXPECT_EQ (sound->GetFilename(), expected) << c.label;
        EXPECT_EQ (sound->GetDescription(), c.description) << c.label;
        EXPECT_EQ (sound->GetType(), c.type) << c.label;
        EXPECT_EQ (sound->IsInternalPlugin(), c.internal) << c.label;
        EXPECT_EQ (sound->GetName(), element->getStringAttribute ("name")) << c.label;
        // A name read from a sound's element counts as chosen by the user; a group's name read
        // from XML does not, as the next test shows.
        EXPECT_TRUE (sound->IsNameSetByUser()) << c.label;
    }

    EXPECT_FALSE (SoundData().ReadXml (nullptr));
}

TEST_F (SoundCatalogue, AGroupMapsItsSoundsOntoTheCatalogue)
{
    // This file exists but belongs to no catalogue entry, so only the name can lead to a match. It
    // has to exist, because an element whose file is gone is not read.
    const auto free = root.getChildFile ("Songs/Free.song");
    ASSERT_TRUE (free.replaceWithText ("<song/>"));
    const auto f1 = song.getFullPathName(), f2 = rack.getFullPathName(), f3 = other.getFullPathName(), f4 = free.getFullPathName();
    // The expected column refers to these positions, so new entries belong at the end. Entries 0
    // and 1 share one file, 4 and 5 another, and "Pad" occurs with two files, which makes the
    // order of the matching rules visible.
    juce::ReferenceCountedArray<SoundData> catalogue;
    catalogue.add (makeSound ("Pad", f1));
    catalogue.add (makeSound ("Other", f1));
    catalogue.add (makeSound ("Pad", f2));
    catalogue.add (makeSound ("Lead", "", true));
    catalogue.add (makeSound ("Twin", f3));
    catalogue.add (makeSound ("Twin B", f3));

    struct Case
    {
        const char* name;
        juce::String filename;
        bool internal;
        int expected; // catalogue index, -1 for left out
    };
    // An entry with the same file and name wins wherever it stands. Failing that, the last entry
    // with the same file is taken, and failing that, the first with the same name and built-in
    // flag. "Renamed" fits entries 0 and 1 by file and so gets 1.
    const Case cases[] = {
        { "Pad", f1, false, 0 },      // the same file and name: taken at once
        { "Renamed", f1, false, 1 },  // the last of the same file
        { "Other", f1, false, 1 },
        { "Pad", f4, false, 0 },      // a file the catalogue lacks: the first of the same name and flag
        { "Pad", f3, false, 5 },      // the same file beats the same name
        { "Lead", "", true, 3 },
        { "Lead", f4, false, -1 },    // the built-in flag differs
        { "Twin", f3, false, 4 },     // the exact match comes first
        { "Twin B", f3, false, 5 },   // later in the catalogue: still the exact match
        { "Twin C", f3, false, 5 },
    };
    for (const auto& c : cases)
    {
        const auto xml = juce::String ("<group name=\"G\"><sound_template name=\"") + c.name + "\" filename=\"" + c.filename + "\""
                         + (c.internal ? " internal_plugin=\"1\"" : "") + "/></group>";
        SoundGroupData::Ptr group = new SoundGroupData();
        // The parsed element is destroyed at the end of this statement, so the group must not hold
        // on to it.
        ASSERT_TRUE (group->ReadXmlWithCatalogue (parse (xml).get(), catalogue)) << c.name;
        EXPECT_EQ (group->GetName(), "G");
        EXPECT_FALSE (group->IsNameSetByUser());
        EXPECT_EQ (group->GetCount(), c.expected < 0 ? 0 : 1) << c.name;
        // Asking an empty group for its first sound gives null, which is what a row with -1
        // expects.
        EXPECT_EQ (group->GetSound (0), c.expected < 0 ? nullptr : catalogue[c.expected].get()) << c.name;
    }

    // From the first "sound_template" on: older elements read, other children skipped, gone
    // files and duplicates left out.
    const auto xml = "<group name=\"Mixed\" description=\"d\"><note/><sound_template name=\"Gone\" filename=\"Songs/Gone.song\"/><rack_name name=\"Pad\" filename=\"" + f2
                     + "\"/><junk name=\"Lead\" internal_plugin=\"1\"/>"
                       "<sound_template name=\"Lead\" internal_plugin=\"1\"/><sound_template name=\"Lead\" internal_plugin=\"1\"/></group>";
    // The missing "Gone" still counts as the first sound_template, so the rack_name after it is
    // read and gives entry 2. The junk element is skipped, and the two "Lead" elements give entry
    // 3 once.
    SoundGroupData::Ptr mixed = new SoundGroupData();
    ASSERT_TRUE (mixed->ReadXmlWithCatalogue (parse (xml).get(), catalogue));
    ASSERT_EQ (mixed->GetCount(), 2);
    EXPECT_EQ (mixed->GetSound (0), catalogue[2].get());
    EXPECT_EQ (mixed->GetSound (1), catalogue[3].get());

    SoundGroupData::Ptr late = new SoundGroupData();
    ASSERT_TRUE (late->ReadXmlWithCatalogue (parse ("<group name=\"Late\"><rack_name name=\"Pad\" filename=\"" + f2 + "\"/><sound_template name=\"Lead\" internal_plugin=\"1\"/></group>").get(), catalogue));
    ASSERT_EQ (late->GetCount(), 1) << "an older element before the first sound_template is not read";
    EXPECT_EQ (late->GetSound (0), catalogue[3].get());
    // Without any sound_template in the group, the older elements are read from the start, and the
    // note is passed over.
    SoundGroupData::Ptr onlyOld = new SoundGroupData();
    ASSERT_TRUE (onlyOld->ReadXmlWithCatalogue (parse ("<group name=\"Old\"><note/><rack_name name=\"Pad\" filename=\"" + f2 + "\"/></group>").get(), catalogue));
    ASSERT_EQ (onlyOld->GetCount(), 1);
    EXPECT_EQ (onlyOld->GetSound (0), catalogue[2].get());

    // The result tells whether the element was a group, not whether a sound was found. An empty
    // catalogue or a group of notes gives true; another element or null gives false.
    SoundGroupData::Ptr empty = new SoundGroupData();
    EXPECT_TRUE (empty->ReadXmlWithCatalogue (parse (xml).get(), {}));
    EXPECT_EQ (empty->GetCount(), 0) << "nothing to map onto";
    EXPECT_TRUE (empty->ReadXmlWithCatalogue (parse ("<group name=\"Only notes\"><note/></group>").get(), catalogue));
    EXPECT_EQ (empty->GetName(), "Only notes");
    EXPECT_FALSE (empty->ReadXmlWithCatalogue (parse ("<group_list name=\"x\"/>").get(), catalogue));
    EXPECT_FALSE (empty->ReadXmlWithCatalogue (nullptr, catalogue));
}

TEST_F (SoundCatalogue, GroupListsWriteAndReadBack)
{
    juce::ReferenceCountedArray<SoundData> catalogue;
    catalogue.add (makeSound ("Tune", song.getFullPathName(), false, DT_SONG));
    catalogue.add (makeSound ("Warm", rack.getFullPathName(), false, DT_RACK));
    catalogue.add (makeSound ("Out", other.getFullPathName(), false, DT_TRACK));
    // "Gain" has no file, so it depends on this entry: the written flag comes from it, and an
    // element with neither flag nor file would not be read back.
    PluginInfo builtIn;
    builtIn.built_in = true;
    catalogue.add (makeSound ("Gain", "", true));
    catalogue[3]->SetPluginInfo (&builtIn);

    // A new list already holds the group "All", selected at index 0, so added groups start at
    // index 1.
    SoundGroupListData::Ptr list = new SoundGroupListData();
    list->SetName ("instrument_category_list", false);
    EXPECT_EQ (childNames (*list), "All");
    EXPECT_EQ (list->GetSelectedChildIndex(), 0);
    EXPECT_TRUE (list->GetGroup (0)->IsNameSetByUser());

    auto* mine = AddGroup (list.get(), "Mine", -1);
    mine->SetDescription ("my <own>");
    for (int i : { 0, 1, 3 })
        mine->AppendChild (catalogue[i].get());
    AddGroup (list.get(), "All", -1)->AppendChild (catalogue[2].get());
    AddGroup (list.get(), "Empty", -1);
    // Fills "All" with the four sounds, so that its absence from the written XML is not just the
    // absence of an empty group.
    for (auto* sound : catalogue)
        AppendToFirstGroup (list.get(), sound);
    ASSERT_EQ (childNames (*list), "All|Mine|All #2|Empty");
    EXPECT_EQ (list->GetGroup (0)->GetCount(), 4);

    juce::XmlElement file ("sound_categories");
    list->WriteXml (&file);
    ASSERT_EQ (file.getNumChildElements(), 1);
    auto* written = file.getFirstChildElement();
    EXPECT_EQ (written->getTagName(), "group_list");
    EXPECT_EQ (written->getStringAttribute ("name"), "instrument_category_list");
    ASSERT_EQ (written->getNumChildElements(), 3) << "everything but \"All\"";
    // Indices in the XML are one lower than in the list, because "All" is not written: child 0 is
    // "Mine" and child 2 is "Empty".
    EXPECT_EQ (written->getChildElement (0)->getStringAttribute ("description"), "my <own>");
    EXPECT_FALSE (written->getChildElement (1)->hasAttribute ("description")) << "only when not empty";
    EXPECT_EQ (written->getChildElement (0)->getNumChildElements(), 3);
    EXPECT_EQ (written->getChildElement (2)->getNumChildElements(), 0);

    // Read back against the same catalogue, once a file is gone.
    ASSERT_TRUE (rack.deleteFile());
    SoundGroupListData::Ptr reread = new SoundGroupListData();
    ASSERT_TRUE (reread->ReadXmlWithCatalogue (written, catalogue));
    EXPECT_EQ (reread->GetName(), "instrument_category_list");
    EXPECT_FALSE (reread->IsNameSetByUser());
    ASSERT_EQ (childNames (*reread), "All|Mine|All #2|Empty");
    EXPECT_EQ (reread->GetSelectedChildIndex(), 0);
    EXPECT_EQ (reread->GetGroup (0)->GetCount(), 0) << "the sound manager fills \"All\"";
    EXPECT_EQ (reread->GetGroup (1)->GetDescription(), "") << "a group's description is not read back";
    // Three sounds were written to "Mine". "Warm" drops out with its file, so "Gain" moves up from
    // place 2 to place 1.
    ASSERT_EQ (reread->GetGroup (1)->GetCount(), 2) << "the rack's file is gone";
    EXPECT_EQ (reread->GetGroup (1)->GetSound (0), catalogue[0].get());
    EXPECT_EQ (reread->GetGroup (1)->GetSound (1), catalogue[3].get());
    ASSERT_EQ (reread->GetGroup (2)->GetCount(), 1);
    EXPECT_EQ (reread->GetGroup (2)->GetSound (0), catalogue[2].get());

    // A file's own "All" comes after the list's, under a unique name; non-groups are skipped.
    SoundGroupListData::Ptr named = new SoundGroupListData();
    ASSERT_TRUE (named->ReadXmlWithCatalogue (parse (R"(<group_list name="genre_list"><note/><group name="All"/><group_list name="x"/><group name="Funk"/><group name="funk"/></group_list>)").get(), catalogue));
    // Names are compared without regard to case, so "funk" clashes with "Funk". It gets a number
    // but keeps its own spelling.
    EXPECT_EQ (childNames (*named), "All|All #2|Funk|funk #2");
    EXPECT_FALSE (named->GetGroup (1)->IsNameSetByUser());
    EXPECT_FALSE (named->ReadXmlWithCatalogue (parse ("<group name=\"x\"/>").get(), catalogue));
}

TEST (SoundGroupList, AllStaysFirstThroughRemovalsMovesAndRenames)
{
    // Each case starts from a new list, "All|A|B|C", since the calls change it. A is at index 1, B
    // at 2 and C at 3.
    auto makeList = [] {
        SoundGroupListData::Ptr list = new SoundGroupListData();
        for (auto name : { "A", "B", "C" })
            AddGroup (list.get(), name, -1);
        return list;
    };

    struct Move
    {
        int from, to;
        bool result;
        const char* order;
    };
    // The target index counts after the moved group has been taken out, and -1 means the end.
    // Moving 1 to 2 takes out A, leaving All, B, C, and puts it back at 2: All, B, A, C. A move
    // from or to index 0 is refused, as is one from -1.
    const Move moves[] = {
        { 0, 2, false, "All|A|B|C" }, { 2, 0, false, "All|A|B|C" }, { 2, -1, true, "All|A|C|B" },
        { 1, 2, true, "All|B|A|C" },  { -1, 2, false, "All|A|B|C" },
    };
    for (const auto& m : moves)
    {
        auto list = makeList();
        EXPECT_EQ (list->MoveGroup (m.from, m.to), m.result) << m.from << " to " << m.to;
        EXPECT_EQ (childNames (*list), m.order) << m.from << " to " << m.to;
    }
    {
        auto list = makeList();
        EXPECT_FALSE (list->MoveChildRequest (1, 0)) << "the user's move goes through the same guard";
    }

    struct Removal
    {
        int index;
        const char* order;
    };
    // Index 0 is protected and 7 is past the end, so both leave the list alone. Each row goes
    // through RemoveGroup and RemoveChild, as either call could otherwise take "All" away.
    for (const auto& r : { Removal { 0, "All|A|B|C" }, Removal { 2, "All|A|C" }, Removal { 7, "All|A|B|C" } })
    {
        auto list = makeList();
        list->RemoveGroup (r.index);
        EXPECT_EQ (childNames (*list), r.order) << r.index;
        list = makeList();
        list->RemoveChild (r.index, false);
        EXPECT_EQ (childNames (*list), r.order) << r.index;
    }

    struct Rename
    {
        int index;
        const char* result;
        const char* order;
    };
    // The call returns the name the group ended up with, or an empty string when the index is
    // "All" or out of range.
    for (const auto& r : { Rename { 0, "", "All|A|B|C" }, Rename { -1, "", "All|A|B|C" }, Rename { 2, "New", "All|A|New|C" }, Rename { 9, "", "All|A|B|C" } })
    {
        auto list = makeList();
        // With B selected, the rows for -1 and 9 also show that a bad index does not fall back to
        // the selection.
        list->SetSelectedChild (2);
        EXPECT_EQ (list->RenameGroup (r.index, "New", true), r.result) << r.index;
        EXPECT_EQ (childNames (*list), r.order) << r.index;
    }
}

TEST (SoundLists, HelpersOnListObjects)
{
    SoundGroupListData::Ptr list = new SoundGroupListData();

    // Unique names, case ignored, numbered on; the index places the group.
    struct Add
    {
        const char* name;
        int index;
        const char* result;
        const char* order;
    };
    // The rows build on each other in one list, so their order matters. The name is trimmed before
    // it is compared. The second "Pads" becomes "Pads #3", since "pads #2" already has the lower
    // number, and its index 9, past the end, appends it.
    const Add adds[] = {
        { "Pads", -1, "Pads", "All|Pads" },
        { "pads", -1, "pads #2", "All|Pads|pads #2" },
        { " Keys ", 1, "Keys", "All|Keys|Pads|pads #2" },
        { "Pads", 9, "Pads #3", "All|Keys|Pads|pads #2|Pads #3" },
        { "All", 1, "All #2", "All|All #2|Keys|Pads|pads #2|Pads #3" },
    };
    for (const auto& a : adds)
    {
        auto* group = AddGroup (list.get(), a.name, a.index);
        ASSERT_NE (group, nullptr);
        EXPECT_EQ (group->GetName(), a.result);
        EXPECT_TRUE (group->IsNameSetByUser());
        EXPECT_EQ (childNames (*list), a.order);
    }
    EXPECT_EQ (list->GetSelectedChildIndex(), 1) << "the last insertion's index is selected";
    EXPECT_EQ (AddGroup (nullptr, "x", -1), nullptr);

    // Index 0 is honoured here, even ahead of "All". The name is already taken and gets a number,
    // and it no longer counts as set by the user although it was set that way.
    SoundGroupData::Ptr moved = new SoundGroupData();
    moved->SetName ("Keys", true);
    AddChildUniquelyNamed (list.get(), moved.get(), 0);
    EXPECT_EQ (moved->GetName(), "Keys #2");
    EXPECT_FALSE (moved->IsNameSetByUser());
    EXPECT_EQ (list->GetChild (0), moved.get());

    // By exact name, else the selected child, else nothing.
    SoundGroupListData::Ptr lookup = new SoundGroupListData();
    AddGroup (lookup.get(), "Bass", -1);
    AddGroup (lookup.get(), "Lead", -1);
    struct Find
    {
        const char* name;
        int selected;
        int expected;
    };
    // The list is All, Bass, Lead. "lead" fails on its case, so the selected Bass at 1 is found.
    // The empty name falls back to "All" at 0, and "Nope" finds nothing because nothing is
    // selected.
    for (const auto& f : { Find { "Lead", 0, 2 }, Find { "lead", 1, 1 }, Find { "", 0, 0 }, Find { "Nope", -1, -1 } })
    {
        lookup->SetSelectedChild (f.selected);
        auto* found = FindChildByNameOrSelected (lookup.get(), f.name);
        EXPECT_EQ (found, f.expected < 0 ? nullptr : lookup->GetChild (f.expected)) << f.name;
    }
    EXPECT_EQ (FindChildByNameOrSelected (nullptr, "Lead"), nullptr);

    // Only a group as first child takes a sound; appending twice keeps one.
    auto sound = makeSound ("Pad");
    AppendToFirstGroup (lookup.get(), sound.get());
    AppendToFirstGroup (lookup.get(), sound.get());
    EXPECT_EQ (lookup->GetGroup (0)->GetCount(), 1);
    EXPECT_EQ (lookup->GetGroup (0)->GetSound (0), sound.get());
    EXPECT_EQ (lookup->GetGroup (0)->GetSelectedChildIndex(), 0);
    SoundGroupData::Ptr ofSounds = new SoundGroupData();
    ofSounds->AppendChild (makeSound ("First").get());
    AppendToFirstGroup (ofSounds.get(), sound.get());
    SoundGroupData::Ptr noChildren = new SoundGroupData();
    AppendToFirstGroup (noChildren.get(), sound.get());
    AppendToFirstGroup (nullptr, sound.get());
    EXPECT_EQ (noChildren->GetCount(), 0);
    EXPECT_EQ (ofSounds->GetCount(), 1) << "the first child is no group";
}

TEST (SoundGroup, FindsRemovesAndCopiesItsSounds)
{
    SoundGroupData::Ptr group = new SoundGroupData();
    // The first and last sound agree in name, file and type but are separate objects, and the
    // group keeps both. Searches therefore have to settle on the first.
    auto a = makeSound ("Pad", "/lib/a.song", false, DT_SONG), b = makeSound ("Pad", "/lib/b.rack", false, DT_RACK),
         c = makeSound ("Gain", "", true), d = makeSound ("Pad", "/lib/a.song", false, DT_SONG);
    for (auto* sound : { a.get(), b.get(), c.get(), d.get() })
        group->AppendChild (sound);

    struct ByFile
    {
        const char* path;
        int expected;
    };
    // Paths are compared with case. The empty path finds nothing although the third sound has an
    // empty file name; FindSoundByFilename treats that case differently.
    for (const auto& f : { ByFile { "/lib/a.song", 0 }, ByFile { "/lib/b.rack", 1 }, ByFile { "/LIB/a.song", -1 }, ByFile { "", -1 } })
        EXPECT_EQ (group->IndexOfFilename (f.path), f.expected) << f.path;

    struct BySound
    {
        SoundData::Ptr sound;
        int expected;
    };
    // The name is compared with case, so "pad" is not found. The two "Gain" rows differ only in
    // the built-in flag, and only the one with the flag set matches.
    const BySound bySound[] = {
        { makeSound ("Pad", "/other", false, DT_RACK), 1 }, // name, type and flag, not the file
        { makeSound ("Pad", "", false, DT_SONG), 0 },
        { makeSound ("pad", "", false, DT_SONG), -1 },
        { makeSound ("Gain", "", false), -1 },
        { makeSound ("Gain", "", true), 2 },
        { nullptr, -1 },
    };
    for (const auto& s : bySound)
        EXPECT_EQ (group->IndexOfSound (s.sound.get()), s.expected) << (s.sound != nullptr ? s.sound->GetName() : "null");

    group->SetName ("Pads", true);
    group->SetDescription ("soft");
    group->SetSelectedChild (1);

    SoundGroupData::Ptr copy = new SoundGroupData();
    copy->CopyGroupFrom (*group);
    EXPECT_EQ (copy->GetName(), "Pads");
    EXPECT_TRUE (copy->IsNameSetByUser());
    EXPECT_EQ (copy->GetDescription(), "soft");
    EXPECT_EQ (copy->GetSelectedChildIndex(), 1);
    ASSERT_EQ (copy->GetCount(), 4);
    // The copy shares the sound objects with the original: the same pointers in the same order,
    // not duplicates.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (copy->GetSound (i), group->GetSound (i));
    EXPECT_EQ (a->GetParent(), group.get()) << "the copy leaves the sounds' parent";

    // Removal uses the same match as IndexOfSound, so a newly made sound is enough to name the one
    // to remove. It takes out the first match only: the equal sound at the end stays, and the
    // count goes from 4 to 3.
    group->RemoveSound (makeSound ("Pad", "", false, DT_SONG).get());
    EXPECT_EQ (group->GetCount(), 3);
    EXPECT_EQ (group->GetSound (0), b.get());
    // A sound without a match and a null pointer both leave the group unchanged.
    group->RemoveSound (makeSound ("Absent").get());
    group->RemoveSound (nullptr);
    EXPECT_EQ (group->GetCount(), 3);
    EXPECT_EQ (copy->GetCount(), 4) << "the copy has its own list";
}

TEST (SoundData, MatchesTextPluginSoundsAndLookups)
{
    const auto entryElement = juce::parseXML (R"(<File FileName="hidden.wav" Name="Loop" Genre="Dubstep"/>)");
    AudioFileEntry entry ("/lib", *entryElement);

    auto sound = makeSound ("Bright Pad");
    sound->SetManufacturer ("Acme Audio");
    sound->SetDescription ("Warm strings");
    auto audio = makeSound ("Loop", "/lib/hidden.wav", false, DT_AUDIO_FILE_SOUND);
    audio->SetAudioFileEntry (&entry);

    auto plain = makeSound ("Plain");

    struct Case
    {
        SoundData* sound;
        const char* text;
        bool matches;
    };
    // The search ignores case and covers name, manufacturer and description, and for an audio file
    // also the genre of its entry. "hidden" stands in the file name only and so does not match.
    // The plain sound has no entry and therefore no genre to find.
    const Case cases[] = {
        { sound.get(), "bright", true }, { sound.get(), "ACME", true }, { sound.get(), "strings", true },
        { sound.get(), "brass", false }, { audio.get(), "dubstep", true }, { audio.get(), "hidden", false },
        { plain.get(), "dubstep", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.sound->MatchesText (c.text), c.matches) << c.text;

    EXPECT_EQ (MakePluginSound (nullptr), nullptr);
    // The new sound takes over name, file and manufacturer, and points to this same object, which
    // therefore has to outlive it.
    PluginInfo info;
    info.name = "Gain Fixture";
    info.full_filename = "/usr/lib/vst3/gain.vst3";
    info.description.manufacturerName = "Fixtures Inc";
    auto plugin = MakePluginSound (&info);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->GetName(), "Gain Fixture");
    EXPECT_FALSE (plugin->IsNameSetByUser());
    EXPECT_EQ (plugin->GetFilename(), "/usr/lib/vst3/gain.vst3");
    EXPECT_EQ (plugin->GetManufacturer(), "Fixtures Inc");
    EXPECT_EQ (plugin->GetType(), DT_PLUGIN);
    EXPECT_EQ (plugin->GetPluginInfo(), &info);
    EXPECT_EQ (plugin->GetPluginName(), "Gain Fixture");
    EXPECT_EQ (sound->GetPluginName(), "");

    juce::ReferenceCountedArray<SoundData> catalogue;
    catalogue.add (sound.get());
    catalogue.add (audio.get());
    catalogue.add (plugin.get());
    EXPECT_EQ (FindSoundByFilename (catalogue, "/lib/hidden.wav"), audio.get());
    EXPECT_EQ (FindSoundByFilename (catalogue, "/LIB/hidden.wav"), nullptr);
    // The first catalogue entry was made without a file name, so the empty path finds it.
    EXPECT_EQ (FindSoundByFilename (catalogue, ""), sound.get()) << "an empty path is a filename like any other";
    // The same lookup also accepts an array of plain pointers, which does not keep the sounds
    // alive.
    const juce::Array<SoundData*> array { plugin.get(), audio.get() };
    EXPECT_EQ (FindSoundByFilename (array, "/usr/lib/vst3/gain.vst3"), plugin.get());
    EXPECT_EQ (FindSoundByFilename (array, "/nowhere"), nullptr);
}
