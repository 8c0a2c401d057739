/*
 * Checks how a skin file turns into settings: which files are refused whole, how missing elements
 * and attributes read, how colour text is parsed, and that a file from SkinXml::Write is read back
 * with its values. Most tests write a file to a temporary folder and read it into a fresh
 * SkinSettings, so what the file did not set can be compared with the built-in values. The library
 * test instead goes through the settings store into the shared GetSkinSettings object and resets
 * that at its end. The available memory fraction is tested here as well.
 */
#include "companions/common/SkinSettings.h"
#include "companions/common/SystemMemory.h"

#include "app/FileNames.h"
#include "app/SkinXml.h"
#include "platform/SettingsStore.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Companions;

namespace
{
// Compares with a default-made object, so the built-in numbers are not repeated here. A field
// added to SkinSettings is checked only once it is listed below.
bool HasBuiltInValues (const SkinSettings& s)
{
    const SkinSettings b;
    return s.cornerSize == b.cornerSize && s.buttonBackground == b.buttonBackground
           && s.outlineBrightness == b.outlineBrightness && s.selectedOutlineBrightness == b.selectedOutlineBrightness
           && s.outlineWidth == b.outlineWidth && s.selectedOutlineWidth == b.selectedOutlineWidth
           && s.waveSize == b.waveSize && s.dialogBackground == b.dialogBackground && s.dialogTitleBar == b.dialogTitleBar;
}
} // namespace

TEST (CompanionSkin, FilesThatAreNotAUsableSkinKeepEveryBuiltInValue)
{
    TempFolder temp;
    const auto file = temp / "skin.xml";
    // These values differ from the built-in ones, such as a corner size of 9 against 6, so a
    // refused file that was partly applied would show.
    const char* full = R"(<skin version="%s"><style corner_size="9"/><button background="FF808080"/><dialog background="FF101010" titlebar="FF202020"/></skin>)";

    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    // The lambdas run later, in the loop, on the same file. The missing file case does nothing
    // because the loop has just deleted what was there.
    const Case cases[] = {
        { "version 2", [&] { file.replaceWithText (juce::String (full).replace ("%s", "2")); } },
        { "version 12abc", [&] { file.replaceWithText (juce::String (full).replace ("%s", "12abc")); } },
        { "missing file", [&] {} },
        { "a folder in its place", [&] { file.createDirectory(); } },
        { "not XML", [&] { file.replaceWithText ("skin: { corner_size: 9 }"); } },
        { "another root", [&] { file.replaceWithText (R"(<theme><style corner_size="9"/></theme>)"); } },
        { "empty file", [&] { file.replaceWithText (""); } },
    };

    for (const auto& c : cases)
    {
        // Deletes recursively because one case leaves a folder at this path.
        file.deleteRecursively();
        c.make();
        SkinSettings settings;
        ReadSkinFile (file, settings);
        EXPECT_TRUE (HasBuiltInValues (settings)) << c.name;
    }

    // Version 1 and no version are read.
    for (const char* version : { "1", "0" })
    {
        // Here the version is written out as 0; a root without the attribute is read in the next
        // test.
        file.deleteRecursively();
        file.replaceWithText (juce::String (full).replace ("%s", version));
        SkinSettings settings;
        ReadSkinFile (file, settings);
        EXPECT_EQ (settings.cornerSize, 9.0f) << version;
        EXPECT_EQ (settings.dialogTitleBar, juce::Colour (0xff202020)) << version;
    }
}

TEST (CompanionSkin, APresentElementSetsAllItsValuesAndOthersKeepTheirs)
{
    TempFolder temp;
    const auto file = temp / "skin.xml";

    file.replaceWithText (R"(<skin><button background="FF808080"/></skin>)");
    // Starts from the built-in values, so the zeros expected below can only come from the read.
    SkinSettings settings;
    ReadSkinFile (file, settings);
    EXPECT_EQ (settings.buttonBackground, juce::Colour (0xff808080));
    EXPECT_EQ (settings.outlineBrightness, 0.0f) << "a missing attribute of a present element reads as 0";
    EXPECT_EQ (settings.outlineWidth, 0.0f);
    EXPECT_EQ (settings.selectedOutlineWidth, 0.0f);
    EXPECT_EQ (settings.dialogBackground, juce::Colour (0xff0f1620)) << "no dialog element: built-in";
    EXPECT_EQ (settings.cornerSize, 6.0f);

    // A later element of the same name wins; a missing colour attribute is transparent black.
    file.replaceWithText (R"(<skin><dialog background="FF111111" titlebar="FF222222"/><other/><dialog background="#ff0e1520"/></skin>)");
    // A fresh object keeps the first read out of this one. The last dialog has no titlebar, so 0
    // is expected and not the earlier FF222222: the later element replaces the earlier one whole.
    SkinSettings later;
    ReadSkinFile (file, later);
    EXPECT_EQ (later.dialogBackground.getARGB(), 0xff0e1520u);
    EXPECT_EQ (later.dialogTitleBar.getARGB(), 0u);
}

TEST (CompanionSkin, ColoursSkipEveryCharacterThatIsNotAHexDigit)
{
    // In "0xFF-80:80 80" the x, dash, colon and space are skipped. The digits left are 0FF808080,
    // whose leading 0 adds nothing, so the result is 0xff808080.
    const std::pair<const char*, juce::uint32> cases[] = {
        { "#ff0e1520", 0xff0e1520 }, { "FF0E1520", 0xff0e1520 }, { "0xFF-80:80 80", 0xff808080 }, { "", 0 }, { "zz", 0 },
    };
    for (const auto& [text, argb] : cases)
        EXPECT_EQ (ParseSkinColour (text).getARGB(), argb) << text;
}

TEST (CompanionSkin, TheLibrarysUserFolderIsFoundWithoutTouchingTheLibrary)
{
    TempFolder temp;
    // Must exist before LoadSkinSettings runs, so that the lookup uses the temporary store and not
    // the settings of whoever runs the test.
    ScopedSettingsStore store;
    const auto library = temp / "My Library";
    library.getChildFile (FileNames::userFolder).createDirectory();
    library.getChildFile ("User/skin.xml").replaceWithText (R"(<skin><style corner_size="3"/></skin>)");
    // The installer's machine-wide value (that hive is read-only to the program).
    juce::XmlElement machine ("settings");
    // The new element belongs to its parent, so the pointer must not be deleted here.
    auto* value = machine.createNewChildElement ("value");
    value->setAttribute ("key", "Software\\Quorvale\\Library");
    value->setAttribute ("name", "");
    value->addTextElement (library.getFullPathName());
    // The scoped store only names its paths, so the file's folder has to be made before writing.
    store.MachineFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (machine.writeTo (store.MachineFile()));

    LoadSkinSettings();
    EXPECT_EQ (GetSkinSettings().cornerSize, 3.0f) << "the machine's folder when the user has none";
    EXPECT_FALSE (SettingsStore::ValueExists (SettingsPaths::userLibrary)) << "nothing is written";
    // The count does not go into subfolders: the one entry is the User folder made above, and its
    // skin.xml is not counted.
    EXPECT_EQ (library.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no folder is created";

    // The settings object is shared by the whole process, so a corner size of 3 would otherwise
    // reach later tests.
    GetSkinSettings() = SkinSettings {};
}

TEST (CompanionMemory, AvailableFractionFromMeminfo)
{
    TempFolder temp;
    const auto meminfo = temp / "meminfo";
    // 4000000 / 16000000 is 0.25. Using MemFree by mistake would give 0.0625, so the two cannot be
    // confused.
    meminfo.replaceWithText ("MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n");
    EXPECT_FLOAT_EQ (GetAvailableMemoryFraction (meminfo), 0.25f);

    meminfo.replaceWithText ("MemTotal:       16000000 kB\n");
    EXPECT_EQ (GetAvailableMemoryFraction (meminfo), 0.0f) << "no MemAvailable";
    EXPECT_EQ (GetAvailableMemoryFraction (temp / "missing"), 0.0f);
    // Without an argument the result depends on the machine running the test, so only its sign can
    // be checked.
    EXPECT_GT (GetAvailableMemoryFraction(), 0.0f);
}

TEST (CompanionSkin, TheFileTheProgramsSchemeWritesIsReadWhole)
{
    TempFolder temp;
    const auto file = temp / SkinXml::fileName;
    ASSERT_TRUE (SkinXml::Write (SchemePalette (SchemePalette::lightMode), SchemeMetrics(), file));
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // The expected values come from the written file itself, so a change to the scheme's colours
    // or sizes needs no change here.
    auto attribute = [&] (const char* element, const char* name) { return xml->getChildByName (element)->getStringAttribute (name); };

    SkinSettings settings;
    ReadSkinFile (file, settings);
    EXPECT_FLOAT_EQ (settings.cornerSize, (float) attribute ("style", "corner_size").getDoubleValue());
    EXPECT_EQ (settings.buttonBackground.getARGB(), (juce::uint32) attribute ("button", "background").getHexValue32());
    EXPECT_FLOAT_EQ (settings.outlineBrightness, (float) attribute ("button", "outline_brightness").getDoubleValue());
    EXPECT_FLOAT_EQ (settings.selectedOutlineWidth, (float) attribute ("button", "selected_outline_width").getDoubleValue());
    EXPECT_FLOAT_EQ (settings.waveSize, (float) attribute ("button", "wave_size").getDoubleValue());
    EXPECT_EQ (settings.dialogBackground.getARGB(), (juce::uint32) attribute ("dialog", "background").getHexValue32());
    EXPECT_EQ (settings.dialogTitleBar.getARGB(), (juce::uint32) attribute ("dialog", "titlebar").getHexValue32());
    // Guards against a read that did nothing: at least one value must differ from the built-in
    // ones.
    EXPECT_FALSE (HasBuiltInValues (settings));
}
