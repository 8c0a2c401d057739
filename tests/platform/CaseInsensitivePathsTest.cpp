// Names looked up in a folder without regard to case: an exact name first, another spelling
// when only that exists, the plain join when neither does; extensions matched the same way.

#include "platform/CaseInsensitivePaths.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

// The tree needs a file system that tells case apart, since it holds both User and user. Folders
// are made in one spelling and asked for in another, so a plain join would miss them. The
// extension checks further down add to the same tree, so entries made here, such as de.PNG, turn
// up in their results too.
TEST (CaseInsensitivePaths, EntriesAreFoundInAnySpellingAndMissingOnesJoinPlainly)
{
    TempFolder temp;
    const auto root = temp.Get();
    root.getChildFile ("Locales/DE/SKINS/splash").createDirectory();
    root.getChildFile ("Locales/DE/de.PNG").create();
    root.getChildFile ("User").createDirectory();
    root.getChildFile ("user").createDirectory();   // both spellings: the exact one wins

    EXPECT_EQ (FindEntryIgnoringCase (root, "locales"), root.getChildFile ("Locales"));
    EXPECT_EQ (FindEntryIgnoringCase (root, "user"), root.getChildFile ("user"));
    // USER matches neither folder exactly, so either one is a right answer. Lowering the case of
    // the result keeps the check free of the order in which the folder is read.
    EXPECT_EQ (FindEntryIgnoringCase (root, "USER").getFileName().toLowerCase(), "user");
    EXPECT_EQ (FindEntryIgnoringCase (root, "Missing"), root.getChildFile ("Missing"));
    EXPECT_EQ (FindEntryIgnoringCase (root.getChildFile ("none"), "x"), root.getChildFile ("none/x"));
    // Slashes at either end add no segment, and each segment is matched on its own: locales gives
    // Locales, de gives DE, Skins gives SKINS.
    EXPECT_EQ (ResolvePathIgnoringCase (root, "/locales/de/Skins/Splash/"), root.getChildFile ("Locales/DE/SKINS/splash"));
    EXPECT_EQ (ResolvePathIgnoringCase (root, "locales\\de\\DE.png"), root.getChildFile ("Locales/DE/de.PNG"));
    // Locales is corrected, but fr does not exist, so fr and what follows it are joined as they
    // were given.
    EXPECT_EQ (ResolvePathIgnoringCase (root, "locales/fr/User"), root.getChildFile ("Locales/fr/User"));

    root.getChildFile ("Locales/DE/Skins2/a.PNG").create();
    root.getChildFile ("Locales/DE/SKINS/b.png").create();
    root.getChildFile ("Locales/DE/SKINS/c.png.txt").create();
    // A folder whose name ends in .png is not a file, and c.png.txt has another extension, so only
    // b.png is left.
    root.getChildFile ("Locales/DE/SKINS/d.png").createDirectory();
    const auto direct = FindFilesWithExtension (root.getChildFile ("Locales/DE/SKINS"), ".png", false);
    ASSERT_EQ (direct.size(), 1);
    EXPECT_EQ (direct[0].getFileName(), "b.png");
    juce::StringArray all;
    for (const auto& f : FindFilesWithExtension (root.getChildFile ("Locales"), ".png", true))
        all.add (f.getRelativePathFrom (root));
    // StringArray compares in order, so the order of the result counts. It is that of
    // case-sensitive paths: SKINS comes before Skins2 and both come before de.PNG, where ignoring
    // case would put de.PNG first.
    EXPECT_EQ (all, juce::StringArray ({ "Locales/DE/SKINS/b.png", "Locales/DE/Skins2/a.PNG", "Locales/DE/de.PNG" }));
    EXPECT_TRUE (FindFilesWithExtension (root.getChildFile ("none"), ".png", true).isEmpty());
}
