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

    auto file = t / "take.wav";
    file.replaceWithText ("audio");

    EXPECT_TRUE (MoveItemToTrash (file, t / "fallback"));
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (trash.getChildFile ("take.wav").existsAsFile());
    EXPECT_FALSE ((t / "fallback").exists());
}

TEST (RecycleBin, FallsBackToTheLibraryFolderAndNeverDeletes)
{
    TempFolder t;
    auto home = t / "home-without-trash";
    home.createDirectory();
    ScopedHome scopedHome (home);

    auto fallback = t / "Trash";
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

    EXPECT_TRUE (MoveItemToTrash (t / "missing.wav", fallback));
}
