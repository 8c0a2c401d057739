/*
 * Checks that discarded items are moved, not lost: into the desktop trash where possible,
 * otherwise into a fallback folder. MoveToTrash tries the desktop trash alone and leaves the item
 * in place on failure, while MoveItemToTrash goes on to the fallback. The environment is
 * redirected into a temporary folder in each test, so the user's own trash is not touched. A plain
 * file standing in for the data folder makes the trash fail on purpose.
 */
#include "platform/RecycleBin.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

TEST (RecycleBin, MovesIntoTheDesktopTrashWhenThereIsOne)
{
    TempFolder t;
    auto home = t / "home";
    auto trash = home.getChildFile (".local/share/Trash/files");
    trash.createDirectory();
    ScopedHome scopedHome (home);
    // XDG_DATA_HOME takes precedence over the folder under the home directory, so a value from the
    // user's session would lead the trash elsewhere.
    ScopedEnvironment noDataHome ("XDG_DATA_HOME", {});

    auto file = t / "take.wav";
    file.replaceWithText ("audio");

    EXPECT_TRUE (MoveItemToTrash (file, t / "fallback"));
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (trash.getChildFile ("take.wav").existsAsFile());
    // The fallback folder is not even created when the trash has taken the item.
    EXPECT_FALSE ((t / "fallback").exists());
}

TEST (RecycleBin, FallsBackToTheLibraryFolderAndNeverDeletes)
{
    TempFolder t;
    // A file stands where the trash would be made, so the trash cannot take anything.
    (t / "blocker").replaceWithText ("x");
    ScopedEnvironment dataHome ("XDG_DATA_HOME", (t / "blocker").getFullPathName());

    auto fallback = t / "Trash";
    // The second round discards another file of the same name, which must not overwrite the first.
    for (int i = 0; i < 2; ++i)
    {
        auto file = t / "take.wav";
        file.replaceWithText ("audio " + juce::String (i));
        EXPECT_TRUE (MoveItemToTrash (file, fallback));
        EXPECT_FALSE (file.exists());
    }

    // Both takes are kept under names that do not clash.
    EXPECT_EQ (fallback.getNumberOfChildFiles (juce::File::findFiles), 2);

    auto folder = t / "Audio Files";
    folder.getChildFile ("a.wav").create();
    EXPECT_TRUE (MoveItemToTrash (folder, fallback));
    EXPECT_TRUE (fallback.getChildFile ("Audio Files").getChildFile ("a.wav").existsAsFile());

    // An item that is already gone counts as success.
    EXPECT_TRUE (MoveItemToTrash (t / "missing.wav", fallback));
}

TEST (RecycleBin, MakesTheFreedesktopTrashWithInfoFilesAndNeverCopies)
{
    TempFolder t;
    // The data folder does not exist yet, so the trash has to create it along with files and info.
    ScopedEnvironment dataHome ("XDG_DATA_HOME", (t / "data").getFullPathName());

    auto folder = t / "Song Folder";
    folder.createDirectory();
    for (int i = 0; i < 2; ++i)
    {
        // The space and the percent sign both need escaping in the info record, but stay as they
        // are in the trashed file's name.
        auto file = folder.getChildFile ("take 1%.wav");
        file.replaceWithText ("audio " + juce::String (i));
        ASSERT_TRUE (MoveToTrash (file));
        EXPECT_FALSE (file.exists());
    }

    auto files = t / "data/Trash/files";
    auto info = t / "data/Trash/info";
    EXPECT_EQ (files.getChildFile ("take 1%.wav").loadFileAsString(), "audio 0");
    // On a clash the number goes before the extension, so the file keeps its type.
    EXPECT_EQ (files.getChildFile ("take 1% 2.wav").loadFileAsString(), "audio 1");

    const auto record = info.getChildFile ("take 1%.wav.trashinfo").loadFileAsString();
    EXPECT_TRUE (record.startsWith ("[Trash Info]\nPath="));
    // The record holds the original place, percent-encoded: a space becomes %20 and % becomes %25,
    // while the slashes stay.
    EXPECT_TRUE (record.contains ("/Song%20Folder/take%201%25.wav\n")) << record;
    EXPECT_TRUE (record.contains ("\nDeletionDate="));
    // The info file is named after the file in the trash, number included, not after the original,
    // so each pair can be matched.
    EXPECT_TRUE (info.getChildFile ("take 1% 2.wav.trashinfo").existsAsFile());

    EXPECT_TRUE (MoveToTrash (folder));
    EXPECT_TRUE (files.getChildFile ("Song Folder").isDirectory());
    EXPECT_TRUE (MoveToTrash (t / "missing.wav"));
}

TEST (RecycleBin, AnItemTheTrashCannotTakeStays)
{
    TempFolder t;
    (t / "blocker").replaceWithText ("a file where the trash folder would be");
    ScopedEnvironment dataHome ("XDG_DATA_HOME", (t / "blocker").getFullPathName());

    auto file = t / "take.wav";
    file.replaceWithText ("audio");
    // A failed move must leave both the file and its content as they were.
    EXPECT_FALSE (MoveToTrash (file));
    EXPECT_EQ (file.loadFileAsString(), "audio");

    // The fallback folder takes it instead.
    EXPECT_TRUE (MoveItemToTrash (file, t / "Trash"));
    EXPECT_TRUE ((t / "Trash/take.wav").existsAsFile());
}
