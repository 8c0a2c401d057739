/*
 * Exercises the plug-in list from single XML elements up to the questions a processor slot asks,
 * then the import of sound descriptions. The fixture sets up a new library in a temporary folder
 * and points the global options at it, which is how the list code finds its files by name alone.
 * List files are written by hand or by PluginList itself, then checked through a list and through
 * a plain XML parser, so an error shared by the list's reader and writer still shows. Entry
 * pointers belong to the list, so the tests hold its lock while they use them.
 */
#include "app/FileNames.h"
#include "app/OptionsData.h"
#include "plugins/InternalPluginType.h"
#include "plugins/PluginList.h"
#include "plugins/SoundDescription.h"
#include "server/DataTypes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// EXPECT is used because ASSERT can't return from a function with a result. A text that doesn't
// parse is reported together with the text, and the caller gets null.
std::unique_ptr<juce::XmlElement> parse (const juce::String& xml)
{
    auto element = juce::parseXML (xml);
    EXPECT_NE (element, nullptr) << xml;
    return element;
}

// Reads into a new entry, so a field the element doesn't mention shows its default value.
PluginInfo read (const juce::String& xml)
{
    PluginInfo entry;
    auto element = parse (xml);
    entry.ReadXml (element.get());
    return entry;
}

// Gives one line without a header, so that comparing two elements as text also compares the order
// of their attributes and children.
juce::String single (const juce::XmlElement& e) { return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()); }

// Stands for what a scan finds: the path goes into both the entry and its description, and the
// file name is cut from it, so "/vst/Good.dll" gives "Good.dll". The excluded flag is left alone
// even for a name on the exclusion list, because setting it is the list's own work.
PluginInfo scanned (const juce::String& name, const juce::String& path, bool quarantined = false)
{
    PluginInfo entry;
    entry.name = name;
    entry.filename = juce::File (path).getFileName();
    entry.full_filename = path;
    entry.quarantined = quarantined;
    entry.format = PluginInfo::formatVst;
    entry.description.name = name;
    entry.description.pluginFormatName = "VST";
    entry.description.fileOrIdentifier = path;
    return entry;
}

juce::StringArray names (const PluginList& list)
{
    // Held over the whole loop so the count and the pointers stay valid together. The names are
    // copied, so the result can be used after the lock is gone.
    const juce::ScopedLock sl (list.GetLock());
    juce::StringArray result;
    for (int i = 0; i < list.GetCount(); ++i)
        result.add (list.GetEntry (i)->name);
    return result;
}

juce::StringArray quarantinedNames (const PluginList& list)
{
    juce::StringArray result;
    for (int i = 0; i < list.GetQuarantinedCount(); ++i)
        result.add (list.GetQuarantinedName (i));
    return result;
}

/** The names of the built-in entries, in type order, from the type table itself. */
juce::StringArray builtInNames()
{
    juce::StringArray result;
    // A type without a name is passed over, so the result can be shorter than numCatalogueTypes.
    for (int type = 0; type < numCatalogueTypes; ++type)
        if (auto name = GetInternalPluginName (type); name.isNotEmpty())
            result.add (name);
    return result;
}

// A load puts the exclusions first and the built-ins after them, so this is also the index of the
// first entry that comes from the file.
const int fixedEntries = GetExcludedPluginFileNames().size() + builtInNames().size();

/** A library in a temporary folder. */
class PluginLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The options are global, so they go back to their defaults before the folders are made;
        // otherwise settings of an earlier test could leak in.
        GetOptions().SetDefaults();
        GetOptions().CreateLibraryFolders (root.getFullPathName());
        ASSERT_TRUE (user.isDirectory());
    }

    // The temporary folder goes away with the fixture, and the options must not keep pointing into
    // it for the next test.
    void TearDown() override { GetOptions().SetDefaults(); }

    juce::File userFile (const char* name) const { return user.getChildFile (name); }
    juce::File info() const { return userFile (FileNames::pluginInfo); }
    juce::File bad() const { return userFile (FileNames::badPluginList); }

    /** The entries of a list file as "name|full_filename|q" lines, read by a plain parser. */
    static juce::StringArray fileEntries (const juce::File& file)
    {
        juce::StringArray lines;
        auto root = juce::parseXML (file);
        // A marker line instead of an empty array, so that a broken file can't pass for an empty
        // list.
        if (root == nullptr)
            return { "<unparseable>" };
        // Looks at direct children only and doesn't merge or filter, so duplicates and unwanted
        // entries in a file stay visible.
        for (auto* e : root->getChildWithTagNameIterator ("plugin_info"))
        {
            auto* nameChild = e->getChildByName ("name");
            lines.add ((nameChild != nullptr ? nameChild->getAllSubText() : juce::String()) + "|" + e->getStringAttribute ("full_filename")
                       + (e->getChildByName ("quarantined") != nullptr ? "|q" : ""));
        }
        return lines;
    }

    // Must stay the first member: root is built from it and user from root, and members are set up
    // in the order they are declared.
    TempFolder temp;
    juce::File root = temp / "Library";
    juce::File user = root.getChildFile ("User");
};

// Children and attributes stand in the order the writer uses, because the round trip compares the
// element's whole text. Changing the order here breaks that test even if the data is the same.
const char* const fullElement =
    "<plugin_info filename=\"Synth.dll\" full_filename=\"/plugins/Synth.dll\">"
    "<quarantined/><allow_ccs/><plugin_64_bit/><name>Synth</name><format>VST3</format>"
    "<PLUGIN name=\"Synth\" descriptiveName=\"A synth\" format=\"VST3\" category=\"Instrument\" manufacturer=\"Maker\" version=\"1.2\""
    " file=\"/plugins/Synth.dll\" uniqueId=\"3c4d\" isInstrument=\"1\" fileTime=\"10\" infoUpdateTime=\"20\" numInputs=\"0\""
    " numOutputs=\"2\" isShell=\"0\" hasARAExtension=\"0\" uid=\"1a2b\"/>"
    "</plugin_info>";
} // namespace

//==================================================================================================
// The entry and its element.

TEST (PluginInfoXml, AFullElementReadsEveryFieldAndWritesBackTheSameElement)
{
    const auto entry = read (fullElement);
    EXPECT_EQ (entry.name, "Synth");
    EXPECT_EQ (entry.format, PluginInfo::formatVst3);
    EXPECT_EQ (entry.filename, "Synth.dll");
    EXPECT_EQ (entry.full_filename, "/plugins/Synth.dll");
    EXPECT_TRUE (entry.quarantined);
    EXPECT_FALSE (entry.block_ccs) << "\"allow_ccs\" lets controllers through";
    EXPECT_TRUE (entry.plugin_64_bit);
    EXPECT_FALSE (entry.hcpl_plugin || entry.excluded || entry.built_in || entry.drum_instrument);
    EXPECT_EQ (entry.description.descriptiveName, "A synth");
    EXPECT_EQ (entry.description.manufacturerName, "Maker");
    // Ids and times are hexadecimal in the element: "3c4d" reads as 15437, and the update time
    // "20" as 32 ms.
    EXPECT_EQ (entry.description.uniqueId, 0x3c4d);
    EXPECT_EQ (entry.description.deprecatedUid, 0x1a2b);
    EXPECT_TRUE (entry.description.isInstrument);
    EXPECT_EQ (entry.description.numOutputChannels, 2);
    EXPECT_EQ (entry.description.lastInfoUpdateTime.toMilliseconds(), 0x20);

    juce::XmlElement parent ("PluginInfoList");
    entry.WriteXml (&parent);
    ASSERT_EQ (parent.getNumChildElements(), 1);
    EXPECT_EQ (single (*parent.getChildElement (0)), single (*parse (fullElement)));

    // A new entry: nothing but the texts and the framework's default description.
    juce::XmlElement fresh ("PluginInfoList");
    PluginInfo().WriteXml (&fresh);
    auto* e = fresh.getChildElement (0);
    // Collecting every tag shows more than looking for single ones: a flag that is written
    // although it isn't set would appear in the joined text.
    juce::StringArray tags;
    for (auto* child : e->getChildIterator())
        tags.add (child->getTagName());
    EXPECT_EQ (tags.joinIntoString (","), "name,format,PLUGIN") << "block_ccs true, no flags";
    EXPECT_EQ (e->getChildByName ("format")->getAllSubText(), "???");
}

TEST (PluginInfoXml, FieldsReadByTheirRules)
{
    struct Case
    {
        const char* what;
        const char* xml;
        std::function<void (const PluginInfo&)> check;
    };
    // In the case with three names, the empty one and the one that begins with a child element are
    // both passed over, so "second" is taken and not "x". In the last case the input count fits
    // exactly at the lowest int, while the output count 99999999999 is held at 2147483647; the
    // overlong id and the unreadable time must merely not upset the read.
    const Case cases[] = {
        { "format compared exactly", "<plugin_info><format>vst</format></plugin_info>",
          [] (auto& e) { EXPECT_EQ (e.format, 0); EXPECT_EQ (PluginInfo::GetFormatText (e.format), "???"); } },
        { "every format text", "<plugin_info><format>component</format></plugin_info>", [] (auto& e) { EXPECT_EQ (e.format, 3); } },
        { "DX", "<plugin_info><format>DX</format></plugin_info>", [] (auto& e) { EXPECT_EQ (e.format, 4); } },
        { "a capital extension", "<plugin_info filename=\"Mine.HCPL\"/>", [] (auto& e) { EXPECT_TRUE (e.hcpl_plugin); } },
        { "only the last extension counts", "<plugin_info filename=\"Mine.hcpl.dll\"/>", [] (auto& e) { EXPECT_FALSE (e.hcpl_plugin); } },
        { "no extension", "<plugin_info filename=\"hcpl\"/>", [] (auto& e) { EXPECT_FALSE (e.hcpl_plugin); } },
        { "no name, no description", "<plugin_info filename=\"a.dll\"/>",
          [] (auto& e) { EXPECT_EQ (e.name, ""); EXPECT_EQ (e.description.name, ""); EXPECT_TRUE (e.block_ccs); } },
        { "the first name with text", "<plugin_info><name/><name><b/>x</name><name>second</name></plugin_info>",
          [] (auto& e) { EXPECT_EQ (e.name, "second"); } },
        { "flags only as direct children", "<plugin_info><x><quarantined/><allow_ccs/></x><Quarantined/></plugin_info>",
          [] (auto& e) { EXPECT_FALSE (e.quarantined); EXPECT_TRUE (e.block_ccs); } },
        { "channel counts beyond the int range saturate", "<plugin_info><PLUGIN numInputs=\"-2147483648\" numOutputs=\"99999999999\" uniqueId=\"ffffffffffffffffff\" fileTime=\"zz\"/></plugin_info>",
          [] (auto& e) { EXPECT_EQ (e.description.numInputChannels, (int) 0x80000000u); EXPECT_EQ (e.description.numOutputChannels, 2147483647); } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.check (read (c.xml));
    }

    // Another tag reads nothing.
    auto entry = read (fullElement);
    // Tags are compared with their case. An element with a foreign tag, like a null one, must
    // leave the filled entry as it was and not reset it.
    auto other = parse ("<Plugin_Info filename=\"x\"><name>y</name></Plugin_Info>");
    entry.ReadXml (other.get());
    entry.ReadXml (nullptr);
    EXPECT_EQ (entry.name, "Synth");
}

TEST (PluginInfoXml, HostileTextsSurviveAWriteAndARead)
{
    // Covers characters that need escaping, line breaks, multi-byte letters, a path with parent
    // steps, a text of 200000 characters and outer spaces. An entry stores each one word for word,
    // with no judgement on paths.
    const juce::String texts[] = { "<&\"'>", "line\nbreak\ttab", juce::String::fromUTF8 ("Synth \xe2\x99\xab \xf0\x9f\x8e\xb9"),
                                   "../../etc/passwd", juce::String::repeatedString ("long", 50000), "  padded  " };
    for (auto& text : texts)
    {
        PluginInfo entry;
        // The same text goes into a child's text and into attributes, because XML treats them
        // differently: a raw line break in an attribute value is read back as a space unless it
        // was written as a character reference.
        entry.name = entry.filename = entry.full_filename = text;
        juce::XmlElement list ("PluginInfoList");
        entry.WriteXml (&list);
        auto reread = parse (list.toString());
        PluginInfo back;
        back.ReadXml (reread->getChildElement (0));
        EXPECT_EQ (back.name, text);
        EXPECT_EQ (back.full_filename, text);
    }
}

TEST (PluginInfoXml, KindBitsFromTheDescription)
{
    struct Case
    {
        bool instrument;
        int ins, outs, bits;
    };
    // Bit 1 stands for an instrument and bit 2 needs both inputs and outputs, so an instrument
    // with two of each has both. Bit 4 is for entries that have no channels and are no instrument.
    // Channels on one side only, or negative counts, give 0.
    const Case cases[] = {
        { true, 0, 2, 1 }, { true, 2, 2, 1 | 2 }, { true, 0, 0, 1 }, { false, 2, 2, 2 },
        { false, 0, 0, 4 }, { false, 0, 2, 0 }, { false, 2, 0, 0 }, { false, -1, -1, 0 },
    };
    for (auto& c : cases)
    {
        PluginInfo entry;
        entry.description.isInstrument = c.instrument;
        entry.description.numInputChannels = c.ins;
        entry.description.numOutputChannels = c.outs;
        EXPECT_EQ (entry.GetKindBits(), c.bits) << c.instrument << " " << c.ins << " " << c.outs;
    }
}

//==================================================================================================
// The list files.

TEST_F (PluginLists, AListFileWrittenByHandMergesByPathAndName)
{
    // An entry is known by its path and name together, both without regard to case, since one file
    // can hold several plug-ins: Duo A and Duo B share a path and both stay. The element inside
    // <other> isn't a direct child of the root and is ignored.
    ASSERT_TRUE (info().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PluginInfoList>"
        "<plugin_info filename=\"Duo.dll\" full_filename=\"/vst/Duo.dll\"><name>Duo A</name><format>VST</format></plugin_info>"
        "<plugin_info filename=\"duo.dll\" full_filename=\"/VST/duo.DLL\"><name>duo a</name><format>VST</format></plugin_info>"
        "<plugin_info filename=\"Duo.dll\" full_filename=\"/vst/Duo.dll\"><name>Duo B</name><format>VST</format></plugin_info>"
        "<other><plugin_info full_filename=\"/nested\"/></other>"
        "<plugin_info filename=\"proteusx.DLL\" full_filename=\"/any/folder/proteusx.DLL\"><name>ProteusX</name></plugin_info>"
        "</PluginInfoList>\n"));

    juce::OwnedArray<PluginInfo> list;
    // Listed before the read, so it keeps its place and its own path, and the file's Duo B is
    // dropped as already known.
    list.add (new PluginInfo (scanned ("Duo B", "/vst/duo.dll")));
    EXPECT_TRUE (ReadPluginInfoList (FileNames::pluginInfo, list));
    juce::StringArray got;
    for (auto* e : list)
        got.add (e->name + (e->quarantined ? "|q" : "") + (e->excluded ? "|x" : ""));
    EXPECT_EQ (got.joinIntoString (","), "Duo B,Duo A,ProteusX|q|x")
        << "case differences are one entry; a listed entry is kept; the excluded file is marked in any folder";

    // Another root reads nothing and says so.
    ASSERT_TRUE (info().replaceWithText ("<PluginInfolist><plugin_info><name>x</name></plugin_info></PluginInfolist>"));
    // The root differs by the case of one letter, and that is enough to refuse the file. The list
    // passed in keeps its three entries.
    EXPECT_FALSE (ReadPluginInfoList (FileNames::pluginInfo, list));
    EXPECT_EQ (list.size(), 3);
    EXPECT_FALSE (ReadPluginInfoList ("missing.xml", list));
}

TEST_F (PluginLists, LoadPutsTheFixedEntriesFirstAndSavesNoBuiltIns)
{
    ASSERT_TRUE (info().replaceWithText (
        "<PluginInfoList>"
        "<plugin_info filename=\"Wusikstation FX.dll\" full_filename=\"\"><quarantined/><name>Wusikstation FX.dll</name><format>\?\?\?</format></plugin_info>"
        "<plugin_info filename=\"Pad.dll\" full_filename=\"/vst/Pad.dll\"><allow_ccs/><name>Pad</name><format>VST</format></plugin_info>"
        "<plugin_info filename=\"Drums\" full_filename=\"\"><name>drums</name><format>VST</format></plugin_info>"
        "</PluginInfoList>"));

    PluginList list;
    list.Load();
    // The order matters to every test that uses an index: exclusions, then built-ins in type
    // order, then stored entries in file order.
    auto expected = GetExcludedPluginFileNames();
    expected.addArray (builtInNames());
    expected.add ("Pad"); // a stored entry like a built-in one is dropped by the merge
    EXPECT_EQ (names (list).joinIntoString ("|"), expected.joinIntoString ("|"));

    {
        const juce::ScopedLock sl (list.GetLock());
        // The first entry after the exclusions is the first built-in type, here the drum
        // instrument.
        auto* drums = list.GetEntry (GetExcludedPluginFileNames().size());
        EXPECT_TRUE (drums->built_in && drums->drum_instrument);
        EXPECT_EQ (drums->description.pluginFormatName, kInternalPluginFormatName);
        auto* compressor = list.GetEntry (GetExcludedPluginFileNames().size() + 1);
        EXPECT_FALSE (compressor->drum_instrument);
        EXPECT_EQ (compressor->GetKindBits(), PluginInfo::kindAudioEffect);
        EXPECT_EQ (list.GetEntry (fixedEntries)->block_ccs, false);
    }
    EXPECT_TRUE (list.GetBlockCcs ("/vst/Pad.dll") == false);
    EXPECT_EQ (list.GetQuarantinedCount(), 0) << "excluded entries are never in the quarantined list";

    // A save that was interrupted can leave this file behind. The next save must succeed all the
    // same and leave no such file of its own.
    ASSERT_TRUE (userFile ("plugin_info.xml.tmp").replaceWithText ("stale"));
    EXPECT_TRUE (list.SavePluginLists());
    EXPECT_FALSE (userFile ("plugin_info.xml.tmp").exists());
    auto written = fileEntries (info());
    // The exclusions plus Pad. Built-ins are left out because each load takes them from the type
    // table again.
    EXPECT_EQ (written.size(), GetExcludedPluginFileNames().size() + 1);
    for (auto& name : builtInNames())
        EXPECT_FALSE (written.joinIntoString (",").contains (name + "|")) << name;
    EXPECT_TRUE (written.contains ("ProteusX.dll||q")) << "exclusions are written with an empty path";
    EXPECT_TRUE (written.contains ("Pad|/vst/Pad.dll"));

    // Loading what was saved gives the same list again.
    PluginList again;
    again.Load();
    EXPECT_EQ (names (again), names (list));
}

TEST_F (PluginLists, ACrashDuringAScanLeavesTheFileQuarantinedAtTheNextLoad)
{
    PluginList list;
    list.Load();
    // Gives the list a stored entry of its own, which sits at index fixedEntries in the next load.
    list.AddPluginInfo (scanned ("Good", "/vst/Good.dll"));
    list.SavePluginLists();

    // The guard reaches the disk at once, already marked as quarantined, so it is still there if
    // the program ends abruptly. The name is the file name without folder and extension.
    MarkPluginFileBad ("/vst/Crashy Synth.dll");
    EXPECT_EQ (fileEntries (bad()).joinIntoString (","), "Crashy Synth|/vst/Crashy Synth.dll|q");
    // The program dies here: the scan never clears the guard.

    PluginList next;
    next.Load();
    EXPECT_FALSE (bad().exists()) << "every load consumes the guard";
    // Good comes first among the stored entries, and the guard's entry is added behind it.
    EXPECT_EQ (names (next)[fixedEntries + 1], "Crashy Synth");
    EXPECT_EQ (quarantinedNames (next).joinIntoString (","), "Crashy Synth");
    EXPECT_FALSE (next.IsPluginAllowed ("VST", "/vst/Crashy Synth.dll"));
    EXPECT_TRUE (fileEntries (info()).contains ("Crashy Synth|/vst/Crashy Synth.dll|q")) << "written at the load";

    // A finished scan leaves an empty guard, which adds nothing and does not rewrite the list.
    MarkPluginFileBad ("relative/Odd.dll");
    EXPECT_EQ (fileEntries (bad()).joinIntoString (","), "relative/Odd.dll|relative/Odd.dll|q") << "a relative path is used as it is";
    auto element = juce::parseXML (bad());
    // With a relative path nothing is cut away: name, file name and path are all the text as it
    // was given, unlike the absolute path above.
    EXPECT_EQ (element->getChildElement (0)->getStringAttribute ("filename"), "relative/Odd.dll");
    ClearBadPluginFile ("relative/Odd.dll");
    EXPECT_TRUE (fileEntries (bad()).isEmpty());
    const auto before = info().getLastModificationTime();
    // Without the pause a needless rewrite could fall into the same time stamp and go unseen.
    juce::Thread::sleep (20);
    PluginList third;
    third.Load();
    EXPECT_EQ (info().getLastModificationTime(), before);
    EXPECT_EQ (third.GetCount(), next.GetCount());

    // The guard is cleared only when it is there and is a list.
    ClearBadPluginFile ("x");
    // The load above consumed the guard, so there is nothing to clear, and clearing must not
    // create a file.
    EXPECT_FALSE (bad().exists());
    // A file with another root isn't a guard list, so its text must come through unchanged.
    ASSERT_TRUE (bad().replaceWithText ("<other/>"));
    ClearBadPluginFile ("x");
    EXPECT_EQ (bad().loadFileAsString(), "<other/>");
}

TEST_F (PluginLists, DamagedFilesFailClearlyAndLoseNothing)
{
    PluginList list;
    list.Load();
    list.AddPluginInfo (scanned ("Keep", "/vst/Keep.dll"));
    list.AddPluginInfo (scanned ("Broken", "/vst/Broken.dll", true));
    list.SavePluginLists();
    // The saved text is the reference: after each kind of damage the file must come back to
    // exactly this.
    const auto whole = info().loadFileAsString();
    const auto expected = names (list);

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> damage;
    };
    // The first case ends two letters into the first "Keep". The second loses only the last three
    // characters, so every entry before them is complete and only a check of the whole file can
    // refuse it. The nested case has 300000 levels, which a parser that calls itself for each
    // level could not take on a normal stack. The last one is grown to 65 MiB, with zero bytes
    // after the opening tag.
    const Case cases[] = {
        { "cut short", [&] (auto& f) { f.replaceWithText (whole.substring (0, whole.indexOf ("Keep") + 2)); } },
        { "cut inside the closing tag", [&] (auto& f) { f.replaceWithText (whole.trimEnd().dropLastCharacters (3)); } },
        { "not XML", [] (auto& f) { f.replaceWithText ("\x01\x02 not a list <<<"); } },
        { "empty", [] (auto& f) { f.replaceWithText (""); } },
        { "another root", [] (auto& f) { f.replaceWithText ("<PluginList><plugin_info><name>x</name></plugin_info></PluginList>"); } },
        { "binary", [] (auto& f) {
              juce::MemoryBlock noise (4096);
              // The fixed seed makes the noise the same on every run, so a failure can be
              // repeated.
              juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
              f.replaceWithData (noise.getData(), noise.getSize());
          } },
        { "nested deeper than a parser's stack", [] (auto& f) {
              f.replaceWithText ("<PluginInfoList>" + juce::String::repeatedString ("<plugin_info>", 300000)
                                 + juce::String::repeatedString ("</plugin_info>", 300000) + "</PluginInfoList>");
          } },
        { "far too big", [] (auto& f) {
              f.replaceWithText ("<PluginInfoList>");
              std::filesystem::resize_file (f.getFullPathName().toStdString(), 65 * 1024 * 1024);
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.damage (info());
        // Measured before the load, because the load puts a new file in this place and the kept
        // copy is compared with this size.
        const auto damagedSize = info().getSize();

        juce::OwnedArray<PluginInfo> fresh;
        // Reading alone reports the failure and leaves the file in place; moving it aside is the
        // work of the load further down.
        EXPECT_FALSE (ReadPluginInfoList (FileNames::pluginInfo, fresh));
        EXPECT_TRUE (fresh.isEmpty()) << "nothing of a damaged file is read";

        list.Load(); // a reload keeps what the list had
        // The list still holds its entries from before the damage. They, and not the file, are the
        // source for both the checks here and the file that is written again.
        EXPECT_EQ (names (list), expected);
        EXPECT_EQ (quarantinedNames (list).joinIntoString (","), "Broken");
        EXPECT_TRUE (list.IsPluginAllowed ("VST", "/vst/Keep.dll"));
        const auto kept = userFile ("plugin_info.xml.damaged");
        EXPECT_EQ (kept.getSize(), damagedSize) << "the damaged file is kept for the user";
        EXPECT_EQ (info().loadFileAsString(), whole) << "and the whole list written in its place";

        // This load reads the restored file, which shows that what was written can be read as well
        // as compared.
        list.Load();
        EXPECT_EQ (names (list), expected);
        // Removed so that the next case can't pass its size check on the copy left by this one.
        kept.deleteFile();
    }

    // A damaged guard adds nothing and is consumed; the list stays as it is.
    ASSERT_TRUE (bad().replaceWithText ("<PluginInfoList><plugin_info full_filename=\"/vst/Cut.dll\"><quaran"));
    // The guard breaks off inside a tag after a complete path. That path must not be taken, or a
    // plug-in would be quarantined on the strength of half an entry.
    list.Load();
    EXPECT_EQ (names (list), expected);
    EXPECT_FALSE (bad().exists());
    EXPECT_EQ (info().loadFileAsString(), whole);
}

TEST_F (PluginLists, ManyEntriesOfAHostileFileLoadOnce)
{
    juce::MemoryOutputStream xml;
    xml << "<PluginInfoList>";
    // 20000 elements with one path and the names Same 0 to Same 99, each name 200 times, so the
    // merge has to drop 19900 of them.
    for (int i = 0; i < 20000; ++i)
        xml << "<plugin_info full_filename=\"/vst/Same.dll\"><name>Same " << (i % 100) << "</name></plugin_info>";
    xml << "</PluginInfoList>";
    ASSERT_TRUE (info().replaceWithText (xml.toString()));

    PluginList list;
    list.Load();
    EXPECT_EQ (list.GetCount(), fixedEntries + 100) << "one entry per name of one file";
}

//==================================================================================================
// Quarantine.

TEST_F (PluginLists, QuarantineReleaseAndRemovalFollowTheirRules)
{
    PluginList list;
    std::vector<juce::String> removed;
    // Called for each entry that leaves the list, while the entry can still be read. The names are
    // copied because the pointer is of no use afterwards.
    list.SetRemovalListener ([&] (const PluginInfo* e) { removed.push_back (e->name); });
    list.Load();
    // Anything the load itself reported is dropped, so the checks below see only what this test
    // causes.
    removed.clear();

    // All but Good arrive quarantined, and in an order that is neither alphabetical nor natural,
    // so the sort further down has something to do.
    for (auto* name : { "Synth 10", "Good", "Synth 9", "alpha" })
        list.AddPluginInfo (scanned (name, juce::String ("/vst/") + name + ".dll", juce::String (name) != "Good"));
    list.AddPluginInfo (scanned ("ProteusX", "/elsewhere/ProteusX.dll"));
    EXPECT_EQ (quarantinedNames (list).joinIntoString (","), "Synth 10,Synth 9,alpha") << "added in list order";

    // Sorting ignores case, which puts alpha before Synth, and compares digits as numbers, which
    // puts 9 before 10.
    list.BuildQuarantinedList();
    EXPECT_EQ (quarantinedNames (list).joinIntoString (","), "alpha,Synth 9,Synth 10") << "natural order";

    // The excluded scan result is fixed at the next save, and stays out of the quarantined list.
    list.SavePluginLists();
    EXPECT_FALSE (list.IsPluginAllowed ("VST", "/elsewhere/ProteusX.dll"));
    EXPECT_TRUE (fileEntries (info()).contains ("ProteusX|/elsewhere/ProteusX.dll|q"));
    list.BuildQuarantinedList();
    EXPECT_FALSE (quarantinedNames (list).contains ("ProteusX"));

    // The user quarantines a plug-in: flag, list and file.
    {
        // Covers both the lookup and the call, since the pointer is only good while nobody changes
        // the list. names() takes the same lock again, which is fine because a JUCE
        // CriticalSection can be entered repeatedly by one thread.
        const juce::ScopedLock sl (list.GetLock());
        EXPECT_TRUE (list.QuarantineEntry (list.GetEntry (names (list).indexOf ("Good"))));
    }
    EXPECT_EQ (quarantinedNames (list).joinIntoString (","), "alpha,Good,Synth 9,Synth 10");
    EXPECT_TRUE (fileEntries (info()).contains ("Good|/vst/Good.dll|q"));
    PluginInfo stranger;
    // An entry is matched as an object of this list, so one from elsewhere is refused.
    EXPECT_FALSE (list.QuarantineEntry (&stranger));

    // Releasing deletes the entry, so the next scan finds the file as new.
    list.UnquarantineSound (1);
    // Sound 1 in the sorted order was Good. The listener hears of it once, and the entry is gone
    // from the list, the quarantined sounds and the file.
    EXPECT_EQ (removed, std::vector<juce::String> { "Good" });
    EXPECT_FALSE (names (list).contains ("Good"));
    EXPECT_EQ (quarantinedNames (list).joinIntoString (","), "alpha,Synth 9,Synth 10");
    EXPECT_FALSE (fileEntries (info()).joinIntoString (",").contains ("Good"));

    // A sound whose entry is already gone still leaves, and the lists are saved.
    list.AddPluginInfo (scanned ("Orphan", "/vst/Orphan.dll", true));
    list.BuildQuarantinedList();
    {
        const juce::ScopedLock sl (list.GetLock());
        const int orphan = names (list).indexOf ("Orphan");
        // Renaming the entry behind the list's back breaks the link between the sound and its
        // entry, which is the state this part needs.
        list.GetEntry (orphan)->name = "Renamed";
    }
    const int orphanSound = quarantinedNames (list).indexOf ("Orphan");
    // With the file gone, its return shows that the release saves the lists even when no entry was
    // removed.
    info().deleteFile();
    list.UnquarantineSound (orphanSound);
    EXPECT_FALSE (quarantinedNames (list).contains ("Orphan"));
    EXPECT_TRUE (names (list).contains ("Renamed"));
    EXPECT_TRUE (info().existsAsFile());
    // Indexes past the end and below zero are simply ignored.
    list.UnquarantineSound (99);
    list.UnquarantineSound (-1);

    // An excluded entry is never released, whatever a sound is called; a release takes the
    // chosen sound's own file, not another of its name.
    list.AddPluginInfo (scanned ("FilterONE.dll", "/x/FilterONE.dll", true));
    // The save marks the first file as excluded by its file name. The second, added afterwards,
    // has the same display name but another file name, so it stays an ordinary quarantined sound.
    list.SavePluginLists();
    list.AddPluginInfo (scanned ("FilterONE.dll", "/y/other.dll", true)); // a quarantined sound of that name
    // Searches by path because the names are equal. It gives -1 when no sound has that path, which
    // UnquarantineSound takes as nothing to do.
    auto soundOf = [&] (const juce::String& path) {
        for (int i = 0; i < list.GetQuarantinedCount(); ++i)
            if (list.GetQuarantinedSound (i)->GetFilename() == path)
                return i;
        return -1;
    };
    const int before = list.GetCount();
    list.UnquarantineSound (soundOf ("/x/FilterONE.dll"));
    EXPECT_EQ (list.GetCount(), before) << "the excluded file stays";
    list.UnquarantineSound (soundOf ("/y/other.dll"));
    EXPECT_EQ (list.GetCount(), before - 1);
    {
        const juce::ScopedLock sl (list.GetLock());
        for (int i = 0; i < list.GetCount(); ++i)
        {
            // After the second release the only entries left with this name must be excluded ones.
            if (list.GetEntry (i)->name == "FilterONE.dll")
            {
                EXPECT_TRUE (list.GetEntry (i)->excluded);
            }
        }
    }

    // Before a full rescan only quarantined entries stay, the built-ins go too.
    removed.clear();
    list.RemoveUnquarantinedPlugins();
    const juce::ScopedLock sl (list.GetLock());
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_TRUE (list.GetEntry (i)->quarantined) << list.GetEntry (i)->name;
    // By now every other entry is quarantined, so the built-ins are exactly the ones that were
    // removed.
    EXPECT_EQ ((int) removed.size(), builtInNames().size());
    // The removal leaves no sound selected.
    EXPECT_EQ (list.GetQuarantinedSelection(), -1);
}

//==================================================================================================
// What the processor slot asks.

TEST_F (PluginLists, TheSlotsQuestionsAnswerFromTheEntries)
{
    auto list = std::make_shared<PluginList>();
    auto vst3 = scanned ("Gain", "/vst3/Gain.vst3");
    vst3.description.pluginFormatName = "VST3";
    list->AddPluginInfo (vst3);
    auto noDescription = scanned ("Old", "/vst/Old.dll");
    // Clears the description with its format name, so only the entry's own format code can answer
    // for this file.
    noDescription.description = {};
    list->AddPluginInfo (noDescription);
    list->AddPluginInfo (scanned ("Held", "/vst/Held.dll", true));
    auto excluded = scanned ("Sun Ra", "/vst/Sun Ra.dll");
    // Excluded but not quarantined, so a refusal for this file can only come from the exclusion.
    excluded.excluded = true;
    list->AddPluginInfo (excluded);
    auto quiet = scanned ("Quiet", "/vst/Quiet.dll");
    quiet.block_ccs = false;
    list->AddPluginInfo (quiet);
    juce::OwnedArray<PluginInfo> builtIns;
    AddBuiltInPlugins (builtIns);
    for (auto* entry : builtIns)
        list->AddPluginInfo (*entry);

    struct Case
    {
        const char* format;
        const char* path;
        bool allowed;
    };
    // Format and path must both fit. Paths are compared as files: a closing separator and a detour
    // through ".." still mean the same one, but other letter case means another file here,
    // although merging list files ignores case. An empty path is refused like an unknown one.
    const Case cases[] = {
        { "VST3", "/vst3/Gain.vst3", true },
        { "VST3", "/vst3/Gain.vst3/", true }, // a bundle folder named with its separator
        { "VST", "/vst3/Gain.vst3", false },
        { "VST3", "/VST3/gain.vst3", false }, // another file on this system
        { "VST3", "/vst3/../vst3/Gain.vst3", true }, // the same file
        { "VST", "/vst/Old.dll", true },      // the format code stands in for a missing description
        { "VST", "/vst/Held.dll", false },
        { "VST", "/vst/Sun Ra.dll", false },
        { "VST", "/vst/Unknown.dll", false },
        { "VST", "", false },
        { "Tinderbolt", "Compressor", false },
    };

    // Clears whatever is published, to show the answers without a list: external plug-ins are
    // refused and controllers are blocked.
    PublishPluginList (nullptr);
    EXPECT_FALSE (IsPluginAllowedByList ("VST3", "/vst3/Gain.vst3")) << "no list, no external plug-in";
    EXPECT_TRUE (GetPluginBlockCcs ("/vst/Quiet.dll"));

    PublishPluginList (list);
    for (auto& c : cases)
    {
        // The list is asked directly and through the published pointer, and both must agree on
        // every row.
        EXPECT_EQ (list->IsPluginAllowed (c.format, c.path), c.allowed) << c.format << " " << c.path;
        EXPECT_EQ (IsPluginAllowedByList (c.format, c.path), c.allowed) << c.format << " " << c.path;
    }

    EXPECT_FALSE (GetPluginBlockCcs ("/vst/Quiet.dll"));
    EXPECT_TRUE (GetPluginBlockCcs ("/vst3/Gain.vst3")) << "a new entry blocks";
    EXPECT_TRUE (GetPluginBlockCcs ("/vst/Unknown.dll")) << "as does a file without one";
    // The setter accepts the path with its separator too, and changes the entry that the plain
    // path finds. An unknown file further down makes it return false.
    EXPECT_TRUE (list->SetBlockCcs ("/vst3/Gain.vst3/", false));
    EXPECT_FALSE (GetPluginBlockCcs ("/vst3/Gain.vst3"));
    EXPECT_FALSE (list->SetBlockCcs ("/vst/Unknown.dll", false));

    // The pointer is compared with the published list before anything is taken back, so an owner
    // that goes away late can't remove a newer list published by someone else.
    UnpublishPluginList (nullptr);
    EXPECT_EQ (GetPublishedPluginList(), list) << "only the published list is taken back";
    UnpublishPluginList (list.get());
    EXPECT_EQ (GetPublishedPluginList(), nullptr);
}

//==================================================================================================
// Sound descriptions.

TEST_F (PluginLists, SoundDescriptionsAreImportedOnceIntoTheContentFiles)
{
    auto folder = [&] (LibraryFolder f) { return juce::File (GetOptions().GetLibraryFolderPath (f)); };
    const auto song = folder (LibraryFolder::Songs).getChildFile ("Tune.song");
    const auto track = folder (LibraryFolder::Tracks).getChildFile ("Beat.track");
    // Only named here and never created. The Beat description must reach the ".track" file and
    // must not bring this one into being.
    const auto audioTrack = folder (LibraryFolder::Tracks).getChildFile ("Beat.audiotrack");
    const auto chain = folder (LibraryFolder::SignalChains).getChildFile ("Sub/Lead.audiochain");
    const auto existingPlugin = folder (LibraryFolder::PluginDescriptions).getChildFile ("Kept.plugin");
    const auto outside = temp / "Outside.song";
    ASSERT_TRUE (song.replaceWithText ("<song name=\"Tune\" version=\"4\"><track name=\"t\"/></song>"));
    ASSERT_TRUE (track.replaceWithText ("<track name=\"Beat\"/>"));
    // create() also makes the missing Sub folder, which the description name "Sub/Lead" refers to.
    ASSERT_TRUE (chain.create() && chain.replaceWithText ("<chain name=\"Lead\"/>"));
    ASSERT_TRUE (existingPlugin.replaceWithText ("<Plugin name=\"Kept\" description=\"mine\"/>"));
    ASSERT_TRUE (outside.replaceWithText ("<song name=\"Outside\"/>"));
    const auto cutRack = folder (LibraryFolder::Racks).getChildFile ("Cut.rack");
    // Breaks off inside a tag. A description can't be added without losing the rest, so the text
    // must stay exactly as it is.
    ASSERT_TRUE (cutRack.replaceWithText ("<rack name=\"Cut\"><chain"));

    const auto import = userFile (FileNames::soundDescriptions);
    // The type chooses the folder and file ending, and an entry without a type counts as a
    // plug-in, as type 40 does. Type 5 has no content file here and only lands in the list. Three
    // names lead out of their folder, two by parent steps and one by an absolute path; the last
    // five characters cut off that one are ".song". Tune comes three times, once with an empty
    // description.
    const juce::String importText =
        "<sound_descriptions>"
        "<sound_description name=\"Tune\" description=\"A tune\" type=\"2\"/>"
        "<sound_description name=\"Beat\" description=\"A beat\" type=\"3\"/>"
        "<sound_description name=\"Sub/Lead\" description=\"A lead\" type=\"9\"/>"
        "<sound_description name=\"Cut\" description=\"A cut\" type=\"7\"/>"
        "<sound_description name=\"Fresh\" description=\"New plug-in\"/>"
        "<sound_description name=\"Kept\" description=\"theirs\" type=\"40\"/>"
        "<sound_description name=\"../../Outside\" description=\"escaped\" type=\"2\"/>"
        "<sound_description name=\"" + outside.getFullPathName().dropLastCharacters (5) + "\" description=\"absolute\" type=\"2\"/>"
        "<sound_description name=\"../Escape\" description=\"escaped\" type=\"40\"/>"
        "<sound_description name=\"Other\" description=\"kept only\" type=\"5\"/>"
        "<sound_description name=\"Tune\" description=\"\" type=\"2\"/>"
        "<sound_description name=\"Tune\" description=\"second\" type=\"2\"/>"
        "<note name=\"x\"/>"
        "</sound_descriptions>";
    ASSERT_TRUE (import.replaceWithText (importText));

    SoundDescription::List list;
    // A leftover entry in the list passed in, to show that the import starts by emptying it.
    list.add (new SoundDescription ("Old", "stale", 2));
    ImportSoundDescriptions (list);

    EXPECT_FALSE (import.exists());
    // The import file is renamed once it has been used, so the next import doesn't apply it again,
    // while its text is kept.
    EXPECT_TRUE (userFile ("sound_descriptions.xml.old").existsAsFile());
    EXPECT_EQ (juce::parseXML (song)->getStringAttribute ("description"), "second") << "each description is written in turn";
    EXPECT_EQ (juce::parseXML (song)->getChildElement (0)->getStringAttribute ("name"), "t") << "children untouched";
    EXPECT_EQ (juce::parseXML (track)->getStringAttribute ("description"), "A beat");
    EXPECT_FALSE (audioTrack.exists()) << "a missing content file is skipped";
    EXPECT_EQ (juce::parseXML (chain)->getStringAttribute ("description"), "A lead");
    EXPECT_EQ (cutRack.loadFileAsString(), "<rack name=\"Cut\"><chain") << "a cut file is not rewritten";
    EXPECT_EQ (outside.loadFileAsString(), "<song name=\"Outside\"/>") << "names leave no library folder";
    EXPECT_FALSE (folder (LibraryFolder::PluginDescriptions).getSiblingFile ("Escape.plugin").exists());
    EXPECT_EQ (existingPlugin.loadFileAsString(), "<Plugin name=\"Kept\" description=\"mine\"/>");
    // Fresh had no file before, so the import has to create one. Kept already had one, and its
    // text wins over the import's.
    auto fresh = juce::parseXML (folder (LibraryFolder::PluginDescriptions).getChildFile ("Fresh.plugin"));
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getTagName(), "Plugin");
    EXPECT_EQ (fresh->getStringAttribute ("name"), "Fresh");
    EXPECT_EQ (fresh->getStringAttribute ("description"), "New plug-in");

    EXPECT_EQ (FindDescription (list, "Old", 2), "") << "the list was emptied";
    // The lookup returns the first match in the list, "A tune", while the song file ended up with
    // the last description written, "second". Changing either order would break one of these two
    // checks.
    EXPECT_EQ (FindDescription (list, "Tune", 2), "A tune");
    EXPECT_EQ (FindDescription (list, "Fresh", DT_PLUGIN), "New plug-in");
    EXPECT_EQ (FindDescription (list, "Kept", DT_PLUGIN), "theirs") << "the import's entry comes before the files'";
    EXPECT_EQ (FindDescription (list, "Other", 5), "kept only");
    // Names are compared with their case, and the type has to match as well; a miss gives an empty
    // text.
    EXPECT_EQ (FindDescription (list, "tune", 2), "");
    EXPECT_EQ (FindDescription (list, "Tune", 3), "");

    // A second import of the same data leaves the ".plugin" files as they are.
    ASSERT_TRUE (import.replaceWithText (importText.replace ("New plug-in", "changed")));
    // The import text now has another description for Fresh, so an overwritten file would differ
    // from the text read here.
    const auto freshFile = folder (LibraryFolder::PluginDescriptions).getChildFile ("Fresh.plugin");
    const auto freshText = freshFile.loadFileAsString();
    ImportSoundDescriptions (list);
    EXPECT_EQ (freshFile.loadFileAsString(), freshText);

    // Without the import file only the description files count.
    SoundDescription::List files;
    ImportSoundDescriptions (files);
    // The two are Kept and Fresh, read from their own files, so Kept now answers with "mine"
    // because no import entry stands before it.
    EXPECT_EQ (files.size(), 2);
    EXPECT_EQ (FindDescription (files, "Kept", DT_PLUGIN), "mine");
    // The second import renamed the file away, so there is nothing to apply and the call returns
    // false. A file with the wrong root below gives the same answer.
    EXPECT_FALSE (ApplySoundDescriptionsFile (import, files));
    ASSERT_TRUE (import.replaceWithText ("<descriptions/>"));
    EXPECT_FALSE (ApplySoundDescriptionsFile (import, files));
}
