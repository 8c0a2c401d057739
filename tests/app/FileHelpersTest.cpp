/*
 * Runs the path, naming, deletion and plug-in lookup helpers on real files, mostly in the library
 * root and temporary folder that LibraryFixture supplies. A test puts files in place, calls a
 * helper and checks the returned text, the state of the disk or both. Several helpers act as well
 * as answer: resolving a save path creates folders and can move an old song. The order of calls
 * within a test therefore matters, because later steps meet what earlier ones left behind.
 */
#include "AppTestFixture.h"

#include "app/FileHelpers.h"

#include <set>

using FileHelpers = LibraryFixture;

TEST_F (FileHelpers, PathTextsAndComparisons)
{
    EXPECT_EQ (GetUserDirectory(), root.getChildFile ("User").getFullPathName());
    EXPECT_EQ (GetSkinsDirectory(), root.getFullPathName() + "/Skins");
    EXPECT_TRUE (juce::File (GetApplicationDirectory()).isDirectory());

    // The comparison ignores a leading space, the direction of the slashes and letter case.
    EXPECT_TRUE (FileNamesMatch (" C:\\A\\b.song", "c:/a/B.SONG"));
    EXPECT_FALSE (FileNamesMatch ("C:/A/b.song", "C:/A/c.song"));
    // A name without a dot gives an empty string, not the name itself, so a caller cannot pass a
    // bare name through. With several dots only the last part goes.
    EXPECT_EQ (RemoveFileExtension ("nodot"), "");
    EXPECT_EQ (RemoveFileExtension ("a.b.c"), "a.b");

    auto file = temp / "f.txt";
    file.replaceWithText ("x");
    EXPECT_TRUE (FileExists (file.getFullPathName()));
    EXPECT_FALSE (FileExists (temp.Get().getFullPathName())) << "a folder is not a file";
    EXPECT_FALSE (FileExists ("f.txt")) << "relative paths never count";
    EXPECT_FALSE (FileExists (""));

    EnsureDirectory ((temp / "made/here").getFullPathName());
    EXPECT_TRUE ((temp / "made/here").isDirectory());
    // The path names a file here, so no folder can be made, and the file must not be replaced by
    // one.
    EnsureDirectory (file.getFullPathName());
    EXPECT_TRUE (file.existsAsFile()) << "something already there is left alone";
}

// The resolver returns the path to write to and prepares the disk for it. The cases run in
// sequence on one Songs folder, so each uses names that fit what is already there.
TEST_F (FileHelpers, ResolveDocumentSaveFileGivesEachDocumentItsFolder)
{
    const auto songs = root.getChildFile ("Songs");

    // Nothing there yet: Songs/Tune becomes Songs/Tune/Tune.song and its folder is made.
    EXPECT_EQ (ResolveDocumentSaveFile (songs.getChildFile ("Tune").getFullPathName(), ".song"),
               songs.getChildFile ("Tune/Tune.song").getFullPathName());
    // This folder also sets up the later call with the same path, which then meets an existing
    // folder and must give the same answer.
    EXPECT_TRUE (songs.getChildFile ("Tune").isDirectory());
    // The name already ends in the extension, so nothing is added: the folder is called Beat and
    // the file keeps its spelling, Beat.SONG.
    EXPECT_EQ (ResolveDocumentSaveFile (songs.getChildFile ("Beat.SONG").getFullPathName(), ".song"),
               songs.getChildFile ("Beat/Beat.SONG").getFullPathName()) << "extensions compare without case";

    // A folder gives the document inside it.
    EXPECT_EQ (ResolveDocumentSaveFile (songs.getChildFile ("Tune").getFullPathName(), ".song"),
               songs.getChildFile ("Tune/Tune.song").getFullPathName());

    // An old single-file song migrates into its folder; the old file is kept as .backup.
    const auto old = songs.getChildFile ("Old.song");
    // A version 2 song lying directly in Songs is the old form. The version 4 file further down
    // counts as current.
    old.replaceWithText (R"(<?xml version="1.0"?><song version="2" name="Old"/>)");
    EXPECT_EQ (ResolveDocumentSaveFile (old.getFullPathName(), ".song"), songs.getChildFile ("Old/Old.song").getFullPathName());
    EXPECT_FALSE (old.exists());
    // Finding version 2 in the backup shows that the old content was kept, not merely a file of
    // that name.
    EXPECT_TRUE (songs.getChildFile ("Old.song.backup").loadFileAsString().contains ("version=\"2\""));
    EXPECT_TRUE (songs.getChildFile ("Old").isDirectory());

    // A current file, or one that is not XML, is saved where it is.
    const auto current = songs.getChildFile ("New/New.song");
    current.create();
    current.replaceWithText (R"(<song version="4"/>)");
    EXPECT_EQ (ResolveDocumentSaveFile (current.getFullPathName(), ".song"), current.getFullPathName());
    // Like Old.song this file lies directly in Songs, so it is the unreadable content that keeps
    // it from being migrated.
    const auto binary = songs.getChildFile ("Odd.song");
    binary.replaceWithText ("not xml");
    EXPECT_EQ (ResolveDocumentSaveFile (binary.getFullPathName(), ".song"), binary.getFullPathName());
}

TEST_F (FileHelpers, RecordingNamesNeverReuseAFile)
{
    const auto recorded = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::RecordedAudio));
    std::set<juce::String> names;
    for (int i = 0; i < 50; ++i)
    {
        // An empty song path sends the take to the library's recorded audio folder. With a song
        // path, as further down, it goes into Audio Files beside the song.
        const auto name = MakeRecordingFileName ("Take", {});
        EXPECT_TRUE (name.startsWith (recorded.getFullPathName() + "/Take-"));
        EXPECT_TRUE (name.endsWith (".wav"));
        EXPECT_FALSE (juce::File (name).exists());
        // Creating the file puts the name in use before the next round asks for another. The set
        // would swallow a repeat, so 50 entries at the end mean 50 different names.
        juce::File (name).create();
        names.insert (name);
    }
    EXPECT_EQ (names.size(), 50u);

    const auto song = root.getChildFile ("Songs/Tune/Tune.song");
    song.create();
    const auto inSong = MakeRecordingFileName ("Vocal", song.getFullPathName());
    EXPECT_TRUE (inSong.startsWith (song.getParentDirectory().getChildFile ("Audio Files/Vocal-").getFullPathName()));
    // The folder did not exist before, so asking for a name has created it.
    EXPECT_TRUE (song.getSiblingFile ("Audio Files").isDirectory());

    // An 8-hex-digit group: the first group of a dashed UUID.
    const auto group = juce::File (inSong).getFileNameWithoutExtension().fromFirstOccurrenceOf ("-", false, false);
    // The group is what follows the first dash, so Vocal-1a2b3c4d.wav would give 1a2b3c4d. The
    // digits must be lower case.
    EXPECT_EQ (group.length(), 8);
    EXPECT_TRUE (group.containsOnly ("0123456789abcdef"));
}

TEST_F (FileHelpers, AutoSaveContentAndGameAssets)
{
    EXPECT_EQ (GetAutoSaveSongFile(), root.getChildFile ("AutoSave Song/AutoSave.song").getFullPathName());
    // With a file inside, the deletion has to remove a folder that is not empty.
    juce::File (GetAutoSaveSongFile()).create();
    DeleteAutoSaveFolder();
    EXPECT_FALSE (root.getChildFile ("AutoSave Song").exists());
    DeleteAutoSaveFolder(); // nothing there: nothing happens

    EXPECT_FALSE (IsContentInstalled());
    UserFolder().getChildFile ("options.xml").create();
    EXPECT_TRUE (IsContentInstalled()) << "presence alone counts, not content";

    EXPECT_FALSE (HasMiniGameAssets());
    const auto about = root.getChildFile ("Skins/About");
    juce::StringArray names { "TI-B.png", "TI-S.png", "TI-SE.png", "TI-PM.png", "TI-JS.png", "TI-FU.png", "TI-FD.png",
                              "TI-IM1.png", "TI-IM2.png", "TI-IM3.png", "TI-IE.png", "TILogo.png", "TI-IE.wav",
                              "TI-IS.wav", "TI-M1.wav", "TI-M2.wav", "TI-M3.wav", "TI-M4.wav", "TI-ME.wav", "TI-MS.wav",
                              "TI-PE.wav", "TI-PS.wav", "TI.drumkit" };
    // Adds 1.png to 12.png to the 23 names above, 35 files in all. They are created empty, so the
    // check goes by presence.
    for (int n = 1; n <= 12; ++n)
        names.add (juce::String (n) + ".png");
    for (auto& n : names)
        about.getChildFile (n).create();
    EXPECT_TRUE (HasMiniGameAssets());
    // One missing file out of the 35 is enough to turn the answer to false.
    about.getChildFile ("7.png").deleteFile();
    EXPECT_FALSE (HasMiniGameAssets());
}

TEST_F (FileHelpers, RecycleBinAndExecutableKinds)
{
    auto take = temp / "take.wav";
    take.replaceWithText ("audio");
    MoveToRecycleBin (take.getFullPathName());
    EXPECT_FALSE (take.exists()) << "moved to the desktop trash or the library's Trash, never left behind";

    juce::File vst;
    // Takes the first shared library found below the system's VST folder, whichever that is. The
    // machine running the test needs at least one there, built for 64 bits, or the checks below
    // fail.
    for (const auto& e : juce::RangedDirectoryIterator (juce::File ("/usr/lib/vst"), true, "*.so"))
    {
        vst = e.getFile();
        break;
    }
    ASSERT_TRUE (vst.existsAsFile());
    EXPECT_TRUE (IsDll64Bit (vst.getFullPathName()));
    EXPECT_FALSE (IsDll32Bit (vst.getFullPathName()));

    auto text = temp / "readme.txt";
    text.replaceWithText ("plain text");
    // Text files, missing files and empty paths are neither kind, so false from one function does
    // not mean that the other would say true.
    EXPECT_FALSE (IsDll64Bit (text.getFullPathName()));
    EXPECT_FALSE (IsDll32Bit ((temp / "missing.so").getFullPathName()));
    EXPECT_FALSE (IsDll64Bit (""));
}

// A stored plug-in path is taken as it stands when the file is there, else the plug-in is looked
// for by its file name in the plug-in folders, sub-folders included.
TEST_F (FileHelpers, LocatePluginFileFindsAMovedPluginInThePluginFolders)
{
    const auto folder = temp / "Plugins";
    folder.getChildFile ("Maker").createDirectory();
    const auto moved = folder.getChildFile ("Maker").getChildFile ("Echo.so");
    moved.replaceWithText ("binary");
    const auto present = temp / "Here.so";
    present.replaceWithText ("binary");
    // The search folder is the parent of Maker, so Echo.so is found only if the search goes down
    // into sub-folders.
    GetOptions().vst_scan_directories.Set (0, folder.getFullPathName());

    struct Case { juce::String stored, found; };
    // The Windows path shows that the file name is split off at backslashes too. In the row with
    // *.so the name must be taken literally: used as a pattern it would match Echo.so and return
    // the wrong plug-in.
    const Case cases[] = {
        { present.getFullPathName(), present.getFullPathName() },
        { "/old/machine/Echo.so", moved.getFullPathName() },
        { "C:\\Old\\Echo.so", moved.getFullPathName() },
        { "/old/machine/Gone.so", {} },
        { "/old/machine/*.so", {} },
        { {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LocatePluginFile (c.stored), c.found) << c.stored;
}
