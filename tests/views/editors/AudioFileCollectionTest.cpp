/*
 * Checks how audio file descriptions (".sad" XML) become sorted, searchable and translated
 * entries. Tests that need files write real folders under a temporary directory and load them
 * through AudioFileCollection; the others build AudioFileEntry objects from paths or XML elements
 * that need not exist on disk. Expected results are mostly compared as one "|"-joined string, so
 * order, duplicates and empty values are checked together. Translations are process-wide state: a
 * table is installed before the entries are built, or before the collection's thread recomputes
 * them, and is removed when its scope object dies.
 */
#include "platform/FolderListing.h"
#include "tests/common/TestSupport.h"
#include "views/editors/AudioFileCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Installs a translation table for the test's lifetime. */
struct ScopedTranslations
{
    // Writes the pairs in the text format LocalisedStrings parses, one `"from" = "to"` per line
    // after a language header. The mappings are global, so two of these objects must not overlap:
    // whichever dies first clears the table for both.
    explicit ScopedTranslations (std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        juce::String text ("language: Test\n");
        for (auto& [from, to] : pairs)
            text << "\"" << from << "\" = \"" << to << "\"\n";
        // setCurrentMappings takes ownership of the raw pointer and deletes the table when it is
        // replaced, so nothing is freed here. The false keeps key lookup case-sensitive.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (text, false));
    }
    ~ScopedTranslations() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

// Creates the parent folders as needed. The content is not real audio; the tests need the file to
// exist, not to play. A failed ASSERT returns from this helper only, and the calling test carries
// on.
void touch (const juce::File& file)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("audio"));
}

// Collects the "Name" properties in list order, so comparing the result also checks the sorting.
juce::StringArray names (const AudioFileCollection& collection)
{
    juce::StringArray result;
    for (int i = 0; i < collection.GetNumEntries(); ++i)
        result.add (collection.GetEntry (i)->GetProperty ("Name"));
    return result;
}

// An empty first element shows up as a leading "|": the list {"", "Funk"} becomes "|Funk".
std::string join (const juce::StringArray& list) { return list.joinIntoString ("|").toStdString(); }

class AudioFiles : public ::testing::Test
{
protected:
    TempFolder temp;
    // Initialised from temp, so it must stay declared after it. The folder itself does not exist
    // until a test first creates something in it.
    juce::File samples = temp / "Audio Samples";
};
} // namespace

TEST_F (AudioFiles, DescriptionsLoadSortedWithTheirPropertiesAndCategories)
{
    const auto a = samples.getChildFile ("A Pack"), b = samples.getChildFile ("B Pack/Deeper");
    // ".wav" has nothing before its dot, and "Kick.Hard.wav" has two dots; both check where the
    // extension is cut from the name.
    for (auto name : { "Loop 10.wav", "Loop 2.wav", "Kick.Hard.wav", ".wav", "Snare.wav", "Beat 1.wav" })
        touch (a.getChildFile (name));
    for (auto name : { "Beat 1.wav", "beat 1.ogg", "Fresh.wav" })
        touch (b.getChildFile (name));

    // Several rows must leave no trace: missing.wav has no file on disk, the Other element is not
    // a File, and the second "Loop 2.wav" comes after a first description. Their packs Ghost,
    // Other and Late must therefore be absent from the pack list below.
    ASSERT_TRUE (a.getChildFile ("pack.sad").replaceWithText (R"(<?xml version="1.0"?>
<TinderboltFiles>
  <File FileName="Loop 10.wav" Pack="hip hop" Genre="Funk" Key="Am" BPM="96" Mood="dark"/>
  <File FileName="Loop 2.wav" Name="Loop 2" Pack="Hip Hop" Genre="funk"/>
  <File FileName="Kick.Hard.wav" InstrumentType="Kick"/>
  <File FileName="missing.wav" Pack="Ghost"/>
  <Other FileName="Snare.wav" Pack="Other"/>
  <File FileName=".wav"/>
  <File FileName="Loop 2.wav" Name="Second description" Pack="Late"/>
  <File FileName="Snare.wav" FullPath="/etc/passwd"/>
  <File FileName="Beat 1.wav"/>
</TinderboltFiles>)"));
    // Both beats share their name, ignoring case and extension, with A Pack's "Beat 1.wav" and are
    // dropped as already described. Fresh.wav is the one new entry from this folder, which sits
    // two levels down and so also shows that the walk descends.
    ASSERT_TRUE (b.getChildFile ("more.sad").replaceWithText (R"(<TinderboltFiles>
  <File FileName="Beat 1.wav" Name="Beat from B"/>
  <File FileName="beat 1.ogg" Name="Beat as Ogg"/>
  <File FileName="Fresh.wav" Pack="Zed"/>
</TinderboltFiles>)"));
    ASSERT_TRUE (samples.getChildFile ("other root.sad").replaceWithText (R"(<Files><File FileName="A Pack/Snare.wav"/></Files>)"));

    AudioFileCollection collection;
    EXPECT_EQ (collection.getThreadName(), "AudioFileCollection thread");
    EXPECT_FALSE (collection.isThreadRunning());
    EXPECT_TRUE (collection.LoadSADFiles (samples));

    // Natural order of "Name"; the first description of a file wins, under any extension.
    EXPECT_EQ (join (names (collection)), ".wav|Beat 1|Fresh|Kick.Hard|Loop 2|Loop 10|Snare");
    // Seven entries use the indices 0 to 6, so 7 is the first one past the end. Out-of-range
    // indices on either side give a null pointer.
    EXPECT_EQ (collection.GetEntry (7), nullptr);
    EXPECT_EQ (collection.GetEntry (-1), nullptr);

    // Index 5 is "Loop 10" because numbers compare by value: plain text order would put it before
    // "Loop 2".
    auto* loop = collection.GetEntry (5);
    // FullPath is the description's folder joined with the stored file name.
    EXPECT_EQ (loop->GetProperty ("FullPath"), a.getFullPathName() + "/Loop 10.wav");
    EXPECT_EQ (loop->GetProperty ("FileName"), "Loop 10.wav");
    EXPECT_EQ (loop->GetProperty ("Key"), "Am");
    EXPECT_EQ (loop->GetProperty ("BPM"), "96");
    EXPECT_EQ (loop->GetProperty ("Mood"), "dark");
    EXPECT_EQ (loop->GetProperty ("InstrumentType"), "") << "a missing property reads empty";
    EXPECT_EQ (collection.GetEntry (6)->GetProperty ("FullPath"), a.getFullPathName() + "/Snare.wav") << "never taken from the file";
    // The path tells which of the equally named beats was kept: the one in A Pack.
    EXPECT_EQ (collection.GetEntry (1)->GetProperty ("FullPath"), a.getFullPathName() + "/Beat 1.wav");

    // Each list once (the first spelling stays), in natural order; a missing pack is empty.
    EXPECT_EQ (join (collection.GetPacks()), "|hip hop|Zed");
    EXPECT_EQ (join (collection.GetGenres()), "|Funk");
    // Keys have the form pack:genre, and each file also counts under "All". The loops give "hip
    // hop:Funk" and "All:Funk", Fresh gives "Zed:" and "All:", and files with neither value give
    // ":". There is no "hip hop:" because both files of that pack have a genre.
    EXPECT_EQ (join (collection.GetGenreKeys()), ":|All:|All:Funk|hip hop:Funk|Zed:");
    // The same scheme with the instrument type. Kick.Hard has a type but no pack, hence ":Kick",
    // while the hip hop loops have a pack but no type, hence "hip hop:".
    EXPECT_EQ (join (collection.GetInstrumentTypeKeys()), ":|:Kick|All:|All:Kick|hip hop:|Zed:");
    EXPECT_EQ (join (collection.GetInstrumentTypes()), "|Kick");

    // A reload adds only what is new.
    touch (a.getChildFile ("Late.wav"));
    // The second element describes Loop 10 again under the name "Again"; the entry from the first
    // load must keep its own name.
    ASSERT_TRUE (a.getChildFile ("late.sad").replaceWithText (R"(<TinderboltFiles><File FileName="Late.wav" Genre="Ambient"/><File FileName="Loop 10.wav" Name="Again"/></TinderboltFiles>)"));
    collection.LoadSADFiles (samples);
    EXPECT_EQ (join (names (collection)), ".wav|Beat 1|Fresh|Kick.Hard|Late|Loop 2|Loop 10|Snare");
    EXPECT_EQ (join (collection.GetGenres()), "|Ambient|Funk");

    // Upper-case ".SAD" is read; a name may reach another pack inside the walked folder, but
    // not out of it.
    touch (a.getChildFile ("Shared.wav"));
    // The file really exists, so its absence from the collection shows that the path was refused,
    // not that the file was missing.
    touch (temp.Get().getChildFile ("outside.wav"));
    // Seen from "B Pack/Deeper", two steps up reach the samples folder, which is still inside the
    // walk; three steps reach the temporary folder above it.
    ASSERT_TRUE (b.getChildFile ("SHOUT.SAD").replaceWithText (R"(<TinderboltFiles><File FileName="../../A Pack/Shared.wav" Name="Shared"/>)"
                                                               R"(<File FileName="../../../outside.wav"/></TinderboltFiles>)"));
    collection.LoadSADFiles (samples);
    EXPECT_EQ (join (names (collection)), ".wav|Beat 1|Fresh|Kick.Hard|Late|Loop 2|Loop 10|Shared|Snare");
    EXPECT_FALSE (collection.ContainsFile ("outside.wav"));

    // A link back to the top of the walk ends it: the load returns, listing nothing twice.
    {
        // Fresh collections are needed here, since the one above already holds the entries and
        // would hide a second listing. The plain one loads before the link exists and serves as
        // the reference.
        AudioFileCollection plain, looped;
        plain.LoadSADFiles (samples);
        ASSERT_TRUE (samples.createSymbolicLink (b.getChildFile ("loop back"), false));
        EXPECT_TRUE (looped.LoadSADFiles (samples));
        EXPECT_EQ (join (names (looped)), join (names (plain)));
        EXPECT_EQ (looped.GetNumEntries(), 9);
    }

    // A missing folder adds nothing and still succeeds.
    EXPECT_TRUE (collection.LoadSADFiles (temp / "nowhere"));
}

TEST_F (AudioFiles, APackHoldingNamesThatAreNotUtf8LoadsTheRestAndDeletesWhole)
{
    // Names as a damaged or foreign archive leaves them: a lone continuation byte, an overlong
    // "/", a surrogate half, sequences cut at the end. The framework's listing read and wrote
    // past its buffer for these.
    const auto pack = samples.getChildFile ("Pack");
    touch (pack.getChildFile ("Kick.wav"));
    ASSERT_TRUE (pack.getChildFile ("pack.sad").replaceWithText (R"(<TinderboltFiles><File FileName="Kick.wav"/></TinderboltFiles>)"));
    // The names below are not valid UTF-8, so they go to the POSIX calls as plain bytes instead of
    // passing through juce::String.
    const auto raw = pack.getFullPathName().toStdString() + "/";
    // The folder must exist before the loop, whose first file lies inside it.
    ASSERT_EQ (::mkdir ((raw + "Bad\x80").c_str(), 0700), 0);
    std::string overlongRun;
    // Forty two-byte pairs make an 80-byte name.
    for (int i = 0; i < 40; ++i)
        overlongRun += "\xc1\xae";   // a dot each, to the framework's decoder
    for (const auto& name : { std::string ("Bad\x80/hidden.sad"), std::string ("\xc0\xaf.sad"), std::string ("Snare\xed\xa0\x80.wav"),
                               std::string ("Hat\xf0"), std::string ("Ride\xe2\x82"), std::string ("\xc3"),
                               std::string ("\x80 a loop name as long as a pack's names tend to be.wav"), overlongRun })
    {
        // O_EXCL makes the open fail if the name already exists, so each entry of the list is
        // known to be a separate new file.
        const int fd = ::open ((raw + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE (fd, 0);
        // The 18 bytes are a complete description without any File element. Even a badly named
        // ".sad" that does get read can add no entry, which leaves "Kick" as the sole expected
        // name.
        ASSERT_EQ (::write (fd, "<TinderboltFiles/>", 18), 18);
        ::close (fd);
    }

    AudioFileCollection collection;
    EXPECT_TRUE (collection.LoadSADFiles (samples));
    EXPECT_EQ (join (names (collection)), "Kick");

    // A folder can be removed only once it is empty, so a single badly named child that was
    // skipped or misspelt would make the deletion fail.
    EXPECT_TRUE (FolderListing::DeleteRecursively (pack));
    EXPECT_FALSE (pack.exists());
}

TEST (AudioFileEntry, NamesComeFromTheFileNameWhenMissing)
{
    struct Case
    {
        const char* path;
        const char* fileName;
        const char* name;
    };
    // The name is the file name up to its last dot, unless nothing stands before that dot, as in
    // ".wav". In "/top.wav" the slash is the first character and is not treated as a separator, so
    // it stays in both the file name and the name.
    const Case cases[] = {
        { "/lib/Kicks/Kick.Hard.wav", "Kick.Hard.wav", "Kick.Hard" },
        { "/lib/.wav", ".wav", ".wav" },
        { "/lib/Plain", "Plain", "Plain" },
        { "bare.ogg", "bare.ogg", "bare" },
        { "/top.wav", "/top.wav", "/top" },
    };
    for (const auto& c : cases)
    {
        const AudioFileEntry entry { juce::String (c.path) };
        EXPECT_EQ (entry.GetProperty ("FullPath"), c.path) << c.path;
        EXPECT_EQ (entry.GetProperty ("FileName"), c.fileName) << c.path;
        EXPECT_EQ (entry.GetProperty ("Name"), c.name) << c.path;
        EXPECT_EQ (entry.GetProperty ("Pack"), "") << c.path;
        // Exactly FullPath, FileName and Name are stored; asking for the missing "Pack" just above
        // must not have added it.
        EXPECT_EQ (entry.GetProperties().size(), 3) << c.path;
    }

    // From a description: backslashes of the stored name become '/', a given Name stays.
    const auto element = juce::parseXML (R"(<File FileName="Sub\Snare.Tight.wav" Genre="Rock"/>)");
    const AudioFileEntry described ("/lib/Loops", *element);
    EXPECT_EQ (described.GetProperty ("FullPath"), "/lib/Loops/Sub/Snare.Tight.wav");
    // The derived name comes from the whole stored FileName, subfolder and backslash included.
    // Only the path is converted to '/'.
    EXPECT_EQ (described.GetProperty ("Name"), "Sub\\Snare.Tight");
    const auto named = juce::parseXML (R"(<File FileName="x.wav" Name=""/>)");
    EXPECT_EQ (AudioFileEntry ("/lib", *named).GetProperty ("Name"), "") << "a Name given empty stays empty";
}

TEST (AudioFileEntry, DisplayValuesAreTranslatedAndSearched)
{
    const auto element = juce::parseXML (R"(<File FileName="Funk Loop 12.wav" Name="Funk Loop 12" Genre="Funk" Mood="dark" BPM="96"/>)");
    // "secret" appears in the file name but not in the name, so the search cases below can tell
    // which of the two is searched.
    const auto zero = juce::parseXML (R"(<File FileName="secretname.wav" Name="Funk Loop 0" Genre="Rock"/>)");

    const ScopedTranslations translations { { "Funk Loop", "Boucle funk" }, { "Funk Loop 0", "Boucle zero" }, { "Funk", "Fonk" }, { "dark", "sombre" } };
    // The table is already installed when these entries are built, so their display values are
    // translated without a pass of a collection's thread.
    const AudioFileEntry numbered ("/lib", *element), whole ("/lib", *zero);

    // The trailing 12 is split off, "Funk Loop" is looked up, and the number is put back after the
    // translation.
    EXPECT_EQ (numbered.GetDisplayProperty ("Name"), "Boucle funk 12") << "the number stays outside the translation";
    // With the 0 split off, the result would have been "Boucle funk 0". The whole text is looked
    // up instead and finds its own table entry.
    EXPECT_EQ (whole.GetDisplayProperty ("Name"), "Boucle zero") << "0 is no number to keep";
    EXPECT_EQ (numbered.GetDisplayProperty ("Genre"), "Fonk");
    EXPECT_EQ (numbered.GetDisplayProperty ("Mood"), "sombre");
    EXPECT_EQ (numbered.GetDisplayProperty ("BPM"), "96");
    EXPECT_EQ (numbered.GetDisplayProperty ("FileName"), "") << "not displayed";
    EXPECT_EQ (numbered.GetDisplayProperty ("FullPath"), "");

    struct Case
    {
        const AudioFileEntry& entry;
        const char* text;
        bool matches;
    };
    // Matching finds parts of a value: "boucle funk 1" is found within "Boucle funk 12".
    const Case cases[] = {
        { numbered, "SOMBRE", true },  // a translated extra property, case ignored
        { numbered, "fonk", true },    { numbered, "boucle funk 1", true },
        { numbered, "dark", false },   // only display values are searched
        { numbered, "wav", false },    // nor the file name or path
        { whole, "secret", false },    { whole, "/lib", false },
        { whole, "rock", true },       { whole, "zero", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.entry.MatchesText (c.text), c.matches) << c.text;
}

TEST (AudioFileCollection, ContainsFileAndFindFullPath)
{
    AudioFileCollection collection;
    collection.AddFile (std::make_unique<AudioFileEntry> ("/lib/Loops/beat 1.wav"), "beat 1.wav");
    collection.AddFile (std::make_unique<AudioFileEntry> ("/lib/Kicks/Kick.Hard.aiff"), "Kick.Hard.aiff");
    // A null entry is ignored together with its name, which the last cases below check.
    collection.AddFile (nullptr, "ignored.wav");

    struct Case
    {
        const char* path;
        bool contains;
        const char* fullPath;
    };
    // Two rules differ here. ContainsFile drops the folders, ignores case and accepts a different
    // extension, but needs some extension: "beat 1" alone fails. FindFullPath also wants the
    // extension to match, so "beat 1.mp3" is contained yet gives an empty path.
    const Case cases[] = {
        { "C:\\Loops\\BEAT 1.WAV", true, "/lib/Loops/beat 1.wav" },
        { "beat 1.wav", true, "/lib/Loops/beat 1.wav" },
        { "/elsewhere/Beat 1.wav", true, "/lib/Loops/beat 1.wav" },
        { "sub\\dir/beat 1.wav", true, "/lib/Loops/beat 1.wav" },
        { "beat 1.mp3", true, "" },   // another extension: known, but no path
        { "Beat 1.OGG", true, "" },
        { "beat 1.txt", true, "" },   // any extension is tried against the audio ones
        { "kick.hard.wav", true, "" },
        { "Kick.Hard.AIFF", true, "/lib/Kicks/Kick.Hard.aiff" },
        { "beat 1", false, "" },
        { "beat 10.wav", false, "" },
        { "kick.wav", false, "" },
        { "/beat 1.wav", false, "" }, // a leading '/' is not cut
        { "ignored.wav", false, "" },
        { "", false, "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (collection.ContainsFile (c.path), c.contains) << c.path;
        EXPECT_EQ (collection.FindFullPath (c.path), c.fullPath) << c.path;
    }

    EXPECT_EQ (collection.GetNumEntries(), 2);
    EXPECT_TRUE (collection.GetPacks().isEmpty()) << "added files register no categories";
}

TEST (AudioFileCollection, EqualNamesAreAllKeptAndNumbersSortByValue)
{
    AudioFileCollection collection;
    // The order of adding differs from the sorted order on purpose. Unlike loading descriptions,
    // AddFile keeps both "Loop 2" files.
    for (auto path : { "/a/Loop 10.wav", "/a/Loop 2.wav", "/b/loop 2.wav", "/a/Loop 1.wav", "/a/alpha.wav" })
        collection.AddFile (std::make_unique<AudioFileEntry> (path), juce::String (path).fromLastOccurrenceOf ("/", false, false));

    ASSERT_EQ (collection.GetNumEntries(), 5);
    EXPECT_EQ (collection.GetEntry (0)->GetProperty ("Name"), "alpha");
    EXPECT_EQ (collection.GetEntry (1)->GetProperty ("Name"), "Loop 1");
    EXPECT_TRUE (collection.GetEntry (2)->GetProperty ("Name").equalsIgnoreCase ("Loop 2"));
    EXPECT_TRUE (collection.GetEntry (3)->GetProperty ("Name").equalsIgnoreCase ("Loop 2"));
    EXPECT_EQ (collection.GetEntry (4)->GetProperty ("Name"), "Loop 10");
    EXPECT_EQ (collection.FindFullPath ("LOOP 2.wav"), "/a/Loop 2.wav") << "the first in list order";
}

TEST (AudioFileCollection, TheThreadRecomputesTheDisplayValues)
{
    AudioFileCollection collection;
    collection.AddFile (std::make_unique<AudioFileEntry> ("/lib/Drum Loop 3.wav"), "Drum Loop 3.wav");
    EXPECT_EQ (collection.GetEntry (0)->GetDisplayProperty ("Name"), "Drum Loop 3");

    const ScopedTranslations translations { { "Drum Loop", "Boucle" } };
    collection.startThread();
    // The wait returns false after ten seconds, which fails the test instead of hanging it. Values
    // are read only after the thread has ended, so no pass is writing them meanwhile.
    ASSERT_TRUE (collection.waitForThreadToExit (10000));
    EXPECT_EQ (collection.GetEntry (0)->GetDisplayProperty ("Name"), "Boucle 3");
    EXPECT_TRUE (collection.GetEntry (0)->MatchesText ("boucle"));
}

// A language switched while a pass runs gets one more pass once it ends (starting a running
// thread does nothing), and a switch after the thread has ended starts it again.
TEST (AudioFileCollection, ALanguageSwitchedDuringAPassIsTranslatedOnceMore)
{
    AudioFileCollection collection;
    collection.AddFile (std::make_unique<AudioFileEntry> ("/lib/Drum Loop 3.wav"), "Drum Loop 3.wav");
    juce::WaitableEvent firstPassDone, goOn;
    // Incremented on the collection's thread and read on the test's thread, hence atomic.
    std::atomic<int> passes { 0 };
    // The hook is called after a pass has stored its values. The first call reports this and then
    // holds the thread, so the test can switch the language while the thread still counts as
    // running; later passes go straight through.
    collection.SetPassHook ([&] {
        if (++passes == 1)
        {
            firstPassDone.signal();
            goOn.wait (10000);
        }
    });

    // The pointer lets the table be replaced halfway through the test. The list type is spelled
    // out because make_unique cannot deduce it from braces.
    auto translations = std::make_unique<ScopedTranslations> (std::initializer_list<std::pair<const char*, const char*>> { { "Drum Loop", "Boucle" } });
    collection.Retranslate();
    ASSERT_TRUE (firstPassDone.wait (10000));
    EXPECT_EQ (collection.GetEntry (0)->GetDisplayProperty ("Name"), "Boucle 3");
    // The old table must go first. Assigning directly would build the new object, then destroy the
    // old one, whose destructor clears the global mappings and would leave no translation at all.
    translations.reset();
    translations = std::make_unique<ScopedTranslations> (std::initializer_list<std::pair<const char*, const char*>> { { "Drum Loop", "Schleife" } });
    collection.Retranslate();   // the first pass is still on the thread
    // Released only after the second Retranslate; otherwise the first pass might already have
    // ended, and the test would cover a plain restart instead.
    goOn.signal();
    ASSERT_TRUE (collection.waitForThreadToExit (10000));
    EXPECT_EQ (passes, 2);
    EXPECT_EQ (collection.GetEntry (0)->GetDisplayProperty ("Name"), "Schleife 3");

    translations.reset();
    // With no table installed, lookups return the original text, so this pass restores "Drum Loop
    // 3".
    collection.Retranslate();
    ASSERT_TRUE (collection.waitForThreadToExit (10000));
    EXPECT_EQ (passes, 3);
    EXPECT_EQ (collection.GetEntry (0)->GetDisplayProperty ("Name"), "Drum Loop 3");
}

// Descriptions come with content packs: damaged or hostile ones add nothing they should not and
// leave the collection usable.
TEST_F (AudioFiles, DamagedAndHostileDescriptionsAddNothingWrong)
{
    touch (samples.getChildFile ("Kick.wav"));
    touch (samples.getChildFile ("Snare.wav"));
    const juce::String good = R"(<?xml version="1.0" encoding="UTF-8"?>
<TinderboltFiles>
  <File FileName="Kick.wav" Name="Kick" Pack="P" InstrumentType="Kick"/>
  <File FileName="Snare.wav" Name="Snare" Pack="P" InstrumentType="Snare"/>
</TinderboltFiles>
)";

    // Rewrites the same file each time but loads it into a new collection, so no case sees entries
    // left by an earlier one.
    auto loadOne = [&] (const juce::MemoryBlock& bytes)
    {
        const auto file = samples.getChildFile ("case.sad");
        // EXPECT is used because ASSERT needs a function returning void. For zero bytes,
        // replaceWithData deletes the file, so the cut at 0 actually loads a missing file.
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        auto collection = std::make_unique<AudioFileCollection>();
        collection->LoadSADFile (file);
        return collection;
    };
    auto fromText = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    // Cut anywhere inside the root, the document does not parse and adds nothing.
    const int closing = good.indexOf ("</TinderboltFiles>");
    // The cut at `closing` leaves both File elements complete and drops just the end tag. Still
    // nothing may be added, so entries must not be taken over before the whole document has
    // parsed.
    for (int cut : { 0, 1, 10, 40, 60, 100, 140, closing })
    {
        auto collection = loadOne (fromText (good.substring (0, cut)));
        EXPECT_EQ (collection->GetNumEntries(), 0) << "cut at " << cut;
        EXPECT_TRUE (collection->GetPacks().isEmpty()) << "cut at " << cut;
    }
    EXPECT_EQ (loadOne (fromText (good))->GetNumEntries(), 2) << "the whole file loads";
    EXPECT_EQ (loadOne (fromText (good.substring (0, closing + 5)))->GetNumEntries(), 0) << "cut inside the closing tag, the file is damaged";

    // The fixed seed produces the same bytes on each run, so a failure can be repeated.
    juce::Random random (7);
    juce::MemoryBlock garbage (65536);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());
    EXPECT_EQ (loadOne (garbage)->GetNumEntries(), 0) << "random bytes";
    EXPECT_EQ (loadOne (fromText ("<TinderboltFiles><File FileName=\"Kick.wav\"/><File FileName=\"Snare"))->GetNumEntries(), 0);
    EXPECT_EQ (loadOne (fromText ("<Tinderbolt><File FileName=\"Kick.wav\"/></Tinderbolt>"))->GetNumEntries(), 0) << "another root";

    // Hostile values: escapes outside the folder, folders, empty and absurd names.
    const auto outside = temp.Get().getChildFile ("outside.wav");
    touch (outside);
    {
        // "sub/../../outside.wav" starts by going down but ends one level above the folder. When a
        // single description is loaded, its own folder is the limit, whereas a folder walk allows
        // paths anywhere inside the walked folder.
        auto collection = loadOne (fromText (R"(<TinderboltFiles>
  <File FileName=""/><File/><File FileName="."/><File FileName=".."/>
  <File FileName="../outside.wav" Name="Escaped"/><File FileName="sub/../../outside.wav" Name="Climbed"/>
  <File FileName="Kick.wav" Name="Inside"/>
</TinderboltFiles>)"));
        EXPECT_EQ (join (names (*collection)), "Inside") << "a name that leaves the description's folder is not listed";
        EXPECT_FALSE (collection->ContainsFile ("outside.wav"));
    }

    // Huge counts: many descriptions of one file keep one entry; many of missing files none;
    // thousands of attributes and long values are kept as they are.
    {
        juce::MemoryOutputStream many;
        many << "<TinderboltFiles>";
        // Each round adds one more description of the existing kick and one of a file that does
        // not exist. Only the first, "Kick 0", may remain.
        for (int i = 0; i < 20000; ++i)
            many << "<File FileName=\"Kick.wav\" Name=\"Kick " << i << "\"/><File FileName=\"gone " << i << ".wav\"/>";
        many << "<File FileName=\"Snare.wav\"";
        for (int i = 0; i < 5000; ++i)
            many << " a" << i << "=\"" << i << "\"";
        many << " Pack=\"" << juce::String::repeatedString ("x", 1 << 20) << "\"/></TinderboltFiles>";

        auto collection = loadOne (many.getMemoryBlock());
        // An ASSERT, because the lines below dereference entry 1, which would be null with fewer
        // entries.
        ASSERT_EQ (collection->GetNumEntries(), 2);
        EXPECT_EQ (join (names (*collection)), "Kick 0|Snare");
        EXPECT_EQ (collection->GetEntry (1)->GetProperty ("a4999"), "4999");
        EXPECT_EQ (collection->GetEntry (1)->GetProperty ("Pack").length(), 1 << 20);
        EXPECT_EQ (collection->GetPacks().size(), 2) << "the kick's empty pack and the long one";
    }

    // A missing or unreadable file adds nothing.
    AudioFileCollection collection;
    collection.LoadSADFile (samples.getChildFile ("absent.sad"));
    // A folder passed as the description file.
    collection.LoadSADFile (samples);
    EXPECT_EQ (collection.GetNumEntries(), 0);
}

TEST (AudioFileCollection, EntriesLeaveAndReplaceWhileTheirPointersStayValid)
{
    AudioFileCollection collection;
    for (auto path : { "/a/Beat.wav", "/a/Groove.wav", "/b/groove.wav", "/a/Zed.wav" })
        collection.AddFile (std::make_unique<AudioFileEntry> (path), juce::String (path).fromLastOccurrenceOf ("/", false, false));
    // Both pointers are taken before the list changes and are used after their entries have left
    // it.
    auto* groove = collection.GetEntry (1);
    auto* beat = collection.GetEntry (0);

    // One of two entries of a file name leaves: the name is still known through the other.
    ASSERT_TRUE (collection.RemoveEntry (groove));
    EXPECT_FALSE (collection.RemoveEntry (groove)) << "only a listed entry leaves";
    EXPECT_EQ (groove->GetProperty ("Name"), "Groove") << "an entry that left is still readable";
    EXPECT_EQ (collection.GetNumEntries(), 3);
    EXPECT_TRUE (collection.ContainsFile ("Groove.wav"));
    EXPECT_EQ (collection.FindFullPath ("Groove.wav"), "/b/groove.wav");

    // A replacement takes its sorted place under its own name; the old name is gone.
    ASSERT_TRUE (collection.ReplaceEntry (beat, std::make_unique<AudioFileEntry> ("/a/Tap.wav")));
    EXPECT_FALSE (collection.ContainsFile ("Beat.wav"));
    // Hides the helper of the same name from the top of the file and joins with commas instead.
    auto names = [&] {
        juce::StringArray list;
        for (int i = 0; i < collection.GetNumEntries(); ++i)
            list.add (collection.GetEntry (i)->GetProperty ("Name"));
        return list.joinIntoString (",");
    };
    EXPECT_EQ (names(), "groove,Tap,Zed");
    // An entry no longer listed is not replaced twice; the replacement still joins.
    EXPECT_FALSE (collection.ReplaceEntry (beat, std::make_unique<AudioFileEntry> ("/a/Other.wav")));
    EXPECT_EQ (names(), "groove,Other,Tap,Zed");

    // Former names, renamed in turn, all lead to the last file; entries come first.
    collection.AddFormerFileName ("Beat.wav", "/a/Tap.wav");
    // "Beat.wav" led to /a/Tap.wav, and "Tap.wav" now leads to /a/Tip.wav, so looking up the beat
    // follows both steps. The folders and backslashes of the former name are dropped, as in the
    // other lookups.
    collection.AddFormerFileName ("C:\\Old\\Tap.wav", "/a/Tip.wav");
    EXPECT_EQ (collection.FindFullPath ("beat.WAV"), "/a/Tip.wav");
    EXPECT_EQ (collection.FindFullPath ("Tap.wav"), "/a/Tap.wav") << "a listed file of that name wins";
    EXPECT_TRUE (collection.IsFormerFileName ("/x/Beat.wav"));
    EXPECT_FALSE (collection.ContainsFile ("Beat.wav")) << "a former name is no file of the collection";
    EXPECT_FALSE (collection.IsFormerFileName ("Zed.wav"));
}
