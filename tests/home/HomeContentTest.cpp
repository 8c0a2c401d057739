// The content folder's songs that the home screen offers, read from real library folders, and
// the one-time move of older libraries' demo songs, with copies that fail part way.

#include "home/screen/HomeContent.h"
#include "app/OptionsData.h"
#include "platform/FolderListing.h"
#include "server/ServerFacade.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// Runs HomeContent against a real temporary library. The options, the file operations and the
// translation are shared by the whole process, so each test sets up what it needs and TearDown
// puts all three back.
class HomeContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetOptions().CreateLibraryFolders (library.Get().getFullPathName());
        // Constructing a HomeContent also runs the one-time move, which does nothing once this
        // option is set. A true value left by an earlier test would hide the move.
        GetOptions().moved_demo_songs = false;
    }

    void TearDown() override
    {
        // The replacements capture a test's local variables by reference, so they must not stay
        // installed after it ends.
        HomeContent::SetFileOperations ({});
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        GetOptions().SetDefaults();
    }

    juce::File Content (const juce::String& sub) const { return library.Get().getChildFile ("Riffmason").getChildFile (sub); }
    juce::File Songs() const { return library.Get().getChildFile ("Songs"); }

    static void Write (const juce::File& file, const juce::String& text)
    {
        // These ASSERTs return from Write alone. The test carries on after a failed write, but is
        // still marked as failed.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text)) << file.getFullPathName();
    }

    /** Every file below the folder with its text, by relative path. */
    static std::map<juce::String, juce::String> Files (const juce::File& folder)
    {
        // Keys are relative to the folder, so a demo in Songs and its copy in the content folder
        // compare equal with a plain ==. Empty folders do not appear in the map.
        std::map<juce::String, juce::String> files;
        for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            files[e.getFile().getRelativePathFrom (folder)] = e.getFile().loadFileAsString();
        return files;
    }

    TempFolder library;
};

juce::StringArray Names (const HomeContent::List& list)
{
    juce::StringArray names;
    for (const auto& [name, path] : list)
        names.add (name);
    return names;
}
} // namespace

// A folder X is listed when it holds X/X.song. Of the four things under Riffmason Lessons only
// Drums qualifies: Bass is empty, Keys holds Other.song, and Loose.song has no folder of its own.
TEST_F (HomeContentTest, EachListHoldsTheFoldersWithTheirOwnSongFileTranslatedByName)
{
    Write (Content ("Riffmason Lessons/Drums/Drums.song"), "<song/>");
    ASSERT_TRUE (Content ("Riffmason Lessons/Bass").createDirectory());             // no song file
    Write (Content ("Riffmason Lessons/Keys/Other.song"), "<song/>");                // not its own name
    Write (Content ("Riffmason Lessons/Loose.song"), "<song/>");                     // a file, no folder
    Write (Content ("Tinderbolt Lessons/Mixing Basics/Mixing Basics.song"), "<song/>");
    Write (Content ("Templates/Four On The Floor/Four On The Floor.song"), "<song/>");

    HomeContent content;
    ASSERT_EQ (content.GetStyleLessons().size(), 1u);
    EXPECT_EQ (content.GetStyleLessons()[0],
               HomeContent::Entry ("Drums", Content ("Riffmason Lessons/Drums/Drums.song").getFullPathName()));
    EXPECT_EQ (Names (content.GetHowToLessons()), juce::StringArray ("Mixing Basics"));
    EXPECT_EQ (Names (content.GetTemplates()), juce::StringArray ("Four On The Floor"));

    // A translation in force names the entry; its path stays.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: German\n\"Drums\" = \"Schlagzeug\"\n", false));
    // Names are translated while a list is loaded, so a change of language shows only after a
    // reload. The path keeps the folder's real name, since it has to open the file.
    content.LoadStyleLessons();
    ASSERT_EQ (content.GetStyleLessons().size(), 1u);
    EXPECT_EQ (content.GetStyleLessons()[0].first, "Schlagzeug");
    EXPECT_EQ (content.GetStyleLessons()[0].second, Content ("Riffmason Lessons/Drums/Drums.song").getFullPathName());

    // A list follows the disk only when loaded again; a missing folder gives an empty list.
    ASSERT_TRUE (Content ("Templates").deleteRecursively());
    EXPECT_EQ (content.GetTemplates().size(), 1u);
    content.LoadAllLists();
    EXPECT_TRUE (content.GetTemplates().empty());
}

TEST_F (HomeContentTest, WithoutALibraryNothingIsReadOrMade)
{
    // With the defaults back there is no library folder, although the temporary one still exists
    // on disk.
    GetOptions().SetDefaults();
    HomeContent content;
    EXPECT_TRUE (content.GetStyleLessons().empty());
    // The option must stay false, or the demo songs would never be moved once a library is there.
    EXPECT_FALSE (GetOptions().moved_demo_songs.load());
    // An empty library path joined with the content folder's name would point at the root of the
    // disk.
    EXPECT_FALSE (juce::File ("/Riffmason").exists());
}

// Here A is the demo in Songs and B its place in the content folder. A may go only when B is a
// complete, equal copy; every other outcome leaves A as it was and B either untouched or absent.
TEST_F (HomeContentTest, DemoSongsLeaveSongsOnlyWhenAnEqualCopyOfEveryFileIsInTheContentFolder)
{
    struct Case
    {
        const char* what;
        bool existingB, differingB;
        int failCopyAt;     // the n-th copied file fails (1-based), 0 for none
        bool failRead;      // reading the copy back fails
        bool moved;         // A left Songs
    };
    const Case cases[] = {
        { "A alone", false, false, 0, false, true },
        { "A with an identical B", true, false, 0, false, true },
        { "A with a differing B (an edited demo)", true, true, 0, false, false },
        { "the copy fails on its third file", false, false, 3, false, false },
        { "reading the copy back fails", false, false, 0, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All cases share one library, so each pass starts from empty folders and with the option
        // cleared. Otherwise the result of one case would decide the next.
        ASSERT_TRUE (Songs().deleteRecursively() && Songs().createDirectory());
        ASSERT_TRUE (Content ("Demo Songs").deleteRecursively());
        GetOptions().moved_demo_songs = false;

        const auto a = Songs().getChildFile ("Pop Demo");
        const auto b = Content ("Demo Songs/Pop Demo");
        Write (a.getChildFile ("Pop Demo.song"), "<song name=\"Pop\"/>");
        Write (a.getChildFile ("Audio/kick.wav"), "kick");
        Write (a.getChildFile ("Audio/snare.wav"), "snare");
        Write (a.getChildFile ("lesson.png"), "png");
        Write (Songs().getChildFile ("My Own/My Own.song"), "<song/>");
        if (c.existingB)
        {
            // In the differing case just the .song text is different and the other three files
            // match, so one unequal file has to be enough to keep A.
            Write (b.getChildFile ("Pop Demo.song"), c.differingB ? "<song name=\"Pop\" edited=\"1\"/>" : "<song name=\"Pop\"/>");
            Write (b.getChildFile ("Audio/kick.wav"), "kick");
            Write (b.getChildFile ("Audio/snare.wav"), "snare");
            Write (b.getChildFile ("lesson.png"), "png");
        }
        // Both trees are read before the move, while the ordinary file operations still apply, so
        // the comparisons below have a true picture of the start.
        const auto original = Files (a);
        const auto before = c.existingB ? Files (b) : std::map<juce::String, juce::String>();

        int copies = 0;
        HomeContent::SetFileOperations ({
            [&] (const juce::File& from, const juce::File& to) { return ++copies != c.failCopyAt && from.copyFileTo (to); },
            [&] (const juce::File& file, juce::MemoryBlock& data) {
                // Reading fails just for files under Demo Songs. The originals stay readable, so
                // the failure falls on checking the copy.
                return ! (c.failRead && file.isAChildOf (Content ("Demo Songs"))) && file.loadFileAsData (data);
            } });
        HomeContent::MoveDemoSongs();

        EXPECT_TRUE (GetOptions().moved_demo_songs.load()) << "set whatever happened";
        EXPECT_EQ (! a.exists(), c.moved);
        // Nothing is lost: every file of A is, byte-equal, where it stays or where it went.
        EXPECT_EQ (Files (c.moved ? b : a), original);
        if (c.existingB)
        {
            EXPECT_EQ (Files (b), before) << "the content folder's copy is never touched";
        }
        else if (! c.moved)
        {
            EXPECT_FALSE (b.exists()) << "no broken copy is left in the content folder";
        }
        EXPECT_TRUE (Songs().getChildFile ("My Own/My Own.song").existsAsFile()) << "no user song moves";
        // Demo Songs was deleted at the top of the pass, so in the cases without a B the move
        // itself must have made it again, even when the copy failed.
        for (const auto* folder : { "Riffmason Lessons", "Tinderbolt Lessons", "Demo Songs" })
            EXPECT_TRUE (Content (folder).isDirectory()) << folder;
    }

    // Once the option is set, a demo folder that turns up in Songs again stays there.
    HomeContent::SetFileOperations ({});
    // The ordinary file operations are back and the option is still true from the last case, so
    // the option is what keeps this folder in place.
    Write (Songs().getChildFile ("House Demo/House Demo.song"), "<song/>");
    HomeContent content;
    EXPECT_TRUE (Songs().getChildFile ("House Demo/House Demo.song").existsAsFile());
    EXPECT_FALSE (Content ("Demo Songs/House Demo").exists());
}

TEST_F (HomeContentTest, ADemoHoldingANameThatIsNotUtf8StaysInSongs)
{
    // No juce::File can name the file, so it can be neither copied nor compared: the move would
    // lose it.
    for (const bool existingB : { false, true })
    {
        SCOPED_TRACE (existingB ? "with an identical copy in the content folder" : "alone");
        // FolderListing does the deleting here because the second pass has to remove the odd file
        // left by the first, which juce::File cannot name.
        ASSERT_TRUE (FolderListing::DeleteRecursively (Songs()) && Songs().createDirectory());
        ASSERT_TRUE (FolderListing::DeleteRecursively (Content ("Demo Songs")));
        GetOptions().moved_demo_songs = false;
        const auto a = Songs().getChildFile ("Pop Demo");
        const auto b = Content ("Demo Songs/Pop Demo");
        Write (a.getChildFile ("Pop Demo.song"), "<song/>");
        if (existingB)
            Write (b.getChildFile ("Pop Demo.song"), "<song/>");
        // The byte 0xC0 never occurs in valid UTF-8. The path is therefore built as a std::string
        // and given to the system calls directly, without passing through juce::String.
        const auto odd = a.getFullPathName().toStdString() + "/take \xc0\xae\xc0\xae.wav";
        // O_EXCL makes the call fail if the file already exists, so a valid descriptor also shows
        // that the previous pass was cleared away.
        const int fd = ::open (odd.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE (fd, 0);
        ::close (fd);

        HomeContent::MoveDemoSongs();
        EXPECT_TRUE (a.getChildFile ("Pop Demo.song").existsAsFile());
        EXPECT_EQ (::access (odd.c_str(), F_OK), 0) << "the file no listing can name is still there";
        // In the second pass B has the same .song file but lacks the odd one, so it is no equal
        // copy and A must stay. B itself remains as it was.
        EXPECT_EQ (b.exists(), existingB) << "no partial copy is left";
    }
}

TEST_F (HomeContentTest, EveryDemoOfTheListMovesInOneGo)
{
    // Each song file holds its own demo's name as text, so a file that ended up in another demo's
    // folder would be noticed.
    for (const auto& name : HomeContent::GetDemoSongNames())
        Write (Songs().getChildFile (name).getChildFile (name + ".song"), name);
    HomeContent content;
    for (const auto& name : HomeContent::GetDemoSongNames())
    {
        EXPECT_FALSE (Songs().getChildFile (name).exists()) << name;
        EXPECT_EQ (Content ("Demo Songs").getChildFile (name).getChildFile (name + ".song").loadFileAsString(), name);
    }
}

// The folders on disk do not change, so the list before a reload and the list after it both have
// 40 entries. Any other size means the reader saw a list while it was being filled.
TEST_F (HomeContentTest, AReloadOnTheInstallersThreadNeverShowsAHalfBuiltList)
{
    for (int i = 0; i < 40; ++i)
        Write (Content ("Templates").getChildFile ("T" + juce::String (i)).getChildFile ("T" + juce::String (i) + ".song"), "<song/>");
    HomeContent content;
    std::atomic<bool> done { false };
    std::thread installer ([&] {
        for (int i = 0; i < 50; ++i)
            content.LoadAllLists();
        done = true;
    });
    while (! done)
    {
        const auto size = content.GetTemplates().size();
        // EXPECT rather than ASSERT: an early return would destroy the thread while it is still
        // joinable, which ends the whole program.
        EXPECT_TRUE (size == 40u) << size;
    }
    installer.join();
}

// The server's own catalogue: made with the server, reloaded by the content installer's thread
// while the message thread shows the lists.
TEST (HomeContentOfTheServer, AReloadFromTheInstallersThreadBringsNewContentBesideTheMessageThreadsReads)
{
    // The server starts before the two templates are written, so its list may still be empty
    // during the first reads. That is why both 0 and 2 are accepted in the loop, but never 1.
    ServerHarness harness;
    const auto templates = harness.GetLibrary().getChildFile ("Riffmason/Templates");
    for (const auto* name : { "One", "Two" })
    {
        const auto song = templates.getChildFile (name).getChildFile (juce::String (name) + ".song");
        ASSERT_TRUE (song.getParentDirectory().createDirectory());
        ASSERT_TRUE (song.replaceWithText ("<song/>"));
    }
    std::atomic<bool> done { false };
    std::thread installer ([&] {
        for (int i = 0; i < 5; ++i)
            ReloadContent();
        done = true;
    });
    while (! done)
        harness.RunOnMessageThread ([] {
            const auto size = GetHomeContent()->GetTemplates().size();
            EXPECT_TRUE (size == 0u || size == 2u) << size;
        });
    installer.join();
    // After the join every reload has finished, so now the two new templates must be there. The
    // names are sorted because the order of the list is not what is tested.
    harness.RunOnMessageThread ([] {
        ASSERT_NE (GetHomeContent(), nullptr);
        auto names = Names (GetHomeContent()->GetTemplates());
        names.sort (false);
        EXPECT_EQ (names, juce::StringArray ({ "One", "Two" }));
    });
}
