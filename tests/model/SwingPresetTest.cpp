/*
 * Checks how a swing preset reads its XML, finds its points and is saved, and how a preset list
 * follows the files of its folder. The first two tests work on presets in memory. The last one
 * runs on a fixture that points the global library option at a temporary folder, and its steps
 * build on each other: files written by hand, a load, a preset added and saved over one of them,
 * then a reload.
 */
#include "model/SwingPreset.h"
#include "model/SwingPresetList.h"

#include "app/OptionsData.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct SwingFolder : ::testing::Test
{
    TempFolder temp;
    juce::String previousPath;

    void SetUp() override
    {
        // The option is global to the process, so the old path is kept here and put back in
        // TearDown for the tests that follow.
        previousPath = GetOptions().library_folders[(int) LibraryFolder::SwingPresets].Get();
        GetOptions().library_folders[(int) LibraryFolder::SwingPresets] = temp.Get().getFullPathName();
    }
    void TearDown() override { GetOptions().library_folders[(int) LibraryFolder::SwingPresets] = previousPath; }
};
} // namespace

TEST (SwingPreset, ReadsBothAttributeSpellings)
{
    struct Case { const char* xml; double length, grid; int points; };
    // The second case has both spellings of the length, and 2 wins over 4. In the third the
    // missing grid reads as 0, and the unknown child is skipped, leaving two points of three
    // children.
    const Case cases[] = {
        { R"(<swing_preset loop_end_ppq="4" grid_size_ppq="0.5"/>)", 4, 0.5, 0 },
        { R"(<swing_preset loop_end_ppq="4" length="2" grid_size="0.25"/>)", 2, 0.25, 0 },
        { R"(<swing_preset length="4"><swing_beat_offset grid_position_ppq="0.5" swing_offset_ppq="0.1"/><swing_beat position="1.5" offset="0.2"/><other/></swing_preset>)", 4, 0, 2 },
    };

    for (const auto& c : cases)
    {
        SwingPreset::Ptr preset = new SwingPreset();
        preset->ReadXml (*juce::parseXML (c.xml));
        EXPECT_EQ (preset->GetLength(), c.length) << c.xml;
        EXPECT_EQ (preset->GetGridSize(), c.grid) << c.xml;
        EXPECT_EQ (preset->GetNumPoints(), c.points) << c.xml;
    }
}

TEST (SwingPreset, PointsAreFoundModuloTheLength)
{
    SwingPreset::Ptr preset = new SwingPreset();
    // A zero offset makes no point, so the count of 1 below comes from the next call alone.
    EXPECT_EQ (preset->AddPoint (0.5, 0.0), nullptr);
    preset->AddPoint (0.5, 0.1);
    EXPECT_EQ (preset->FindPoint (4.5), nullptr) << "no length: nothing is found";
    preset->SetLength (4.0);
    // With length 4, beat 4.5 wraps to 0.5, where the point is; 4.25 wraps to 0.25, where there is
    // none.
    ASSERT_NE (preset->FindPoint (4.5), nullptr);
    EXPECT_EQ (preset->FindPoint (4.5)->offset, 0.1);
    EXPECT_EQ (preset->FindPoint (4.25), nullptr);
    preset->AddPointIfMissing (0.5, 0.3);
    EXPECT_EQ (preset->GetNumPoints(), 1);

    juce::XmlElement element ("swing_preset");
    preset->SetName ("Shuffle");
    preset->WriteXml (element);
    EXPECT_EQ (element.getIntAttribute ("version"), 2);
    SwingPreset::Ptr copy = new SwingPreset();
    copy->ReadXml (element);
    EXPECT_EQ (copy->GetName(), "Shuffle");
    EXPECT_EQ (copy->GetNumPoints(), 1);
    copy->ReadXml (element);
    EXPECT_EQ (copy->GetNumPoints(), 2) << "reading appends";
}

TEST_F (SwingFolder, FilesNameTheirPresetsAndTheListReloads)
{
    auto file = temp / "Groove.swing";
    // The name attribute differs from the file name on purpose, to show which one the list uses.
    file.replaceWithText (R"(<swing_preset name="Other" length="2"><swing_beat position="0.5" offset="0.05"/></swing_preset>)");
    (temp / "Sub").createDirectory();
    (temp / "Sub").getChildFile ("Broken.swing").replaceWithText ("not xml");
    (temp / "Sub").getChildFile ("Wrong.swing").replaceWithText ("<song/>");

    SwingPresetList list;
    list.Load();
    // Groove plus the two files in Sub: loading descends into subfolders and keeps an entry even
    // for a file it cannot read.
    ASSERT_EQ (list.GetNumPresets(), 3);
    juce::StringArray names;
    for (int i = 0; i < list.GetNumPresets(); ++i)
        names.add (list.GetPreset (i)->GetName());
    EXPECT_TRUE (names.contains ("Groove")) << "the file name wins";
    int unnamed = 0;
    for (auto& n : names)
        unnamed += n.isEmpty() ? 1 : 0;
    EXPECT_EQ (unnamed, 2) << "two unreadable files, two empty entries";

    list.SelectPreset (-1);
    EXPECT_EQ (list.GetPreset (-1), nullptr);

    const auto oldText = file.loadFileAsString();
    auto* added = list.AddPreset ("Groove");
    EXPECT_EQ (file.loadFileAsString(), oldText) << "the old file stays until the new one replaces it";
    added->SetLength (4.0);
    added->AddPoint (1.5, 0.1);
    ASSERT_TRUE (added->SaveToFolder());
    SwingPreset::Ptr reread = new SwingPreset();
    reread->LoadFromFile (file);
    // The file held length 2 before, so 4 can only come from the save.
    EXPECT_DOUBLE_EQ (reread->GetLength(), 4.0) << "the safe writer replaced it";
    EXPECT_FALSE (file.withFileExtension (".swing.tmp").exists());

    SwingPreset::Ptr escape = new SwingPreset();
    escape->SetName ("../../outside");
    ASSERT_TRUE (escape->SaveToFolder());
    EXPECT_FALSE (temp.Get().getParentDirectory().getChildFile ("outside.swing").exists());

    list.Load();
    // Counted after the reload, so the check does not depend on how many files the saves above
    // left.
    const int before = list.GetNumPresets();
    list.RemovePreset (0);
    EXPECT_EQ (list.GetNumPresets(), before - 1);
}
