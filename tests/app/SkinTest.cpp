// The skin the build draws (tools/skin_gen) on a fresh library: installed without overwriting,
// every picture and icon of the scheme loads (no line in ImageLog.txt), every slot, icon list,
// knob frame and the default cover hold an image, in both colour modes. The icons are laid out
// on one sheet in the test output for a person to look at.

#include "AppTestFixture.h"
#include "app/DrawableIcon.h"
#include "app/SkinInstaller.h"
#include "app/WindowScheme.h"

namespace
{
juce::File BuildSkin() { return GetBinaryDirectory().getChildFile ("content/Skins"); }

class Skin : public LibraryFixture
{
protected:
    juce::File Skins() const { return root.getChildFile ("Skins"); }
    // The tests take the absence of this file as proof that no image failed to load.
    juce::File ImageLog() const { return root.getChildFile ("ImageLog.txt"); }
};
} // namespace

TEST_F (Skin, TheBuildsSkinInstallsIntoAFreshLibraryAndNeverOverwritesAFile)
{
    ASSERT_TRUE (BuildSkin().getChildFile ("Splash/Splash_01.png").existsAsFile()) << "the build draws the skin";

    // Planted before the install under a name the skin also uses; the text is no picture, so an
    // overwrite would show at once.
    const auto mine = Skins().getChildFile ("play_icon.svg");
    Skins().createDirectory();
    ASSERT_TRUE (mine.replaceWithText ("mine"));
    const int copied = InstallMissingSkinFiles (BuildSkin(), Skins());
    // A lower bound and not an exact count, so that pictures can join or leave the skin without a
    // change here.
    EXPECT_GT (copied, 100);
    EXPECT_EQ (mine.loadFileAsString(), "mine") << "an existing file is never overwritten";
    // Lies in a subfolder, so it shows that the copy goes below the top level.
    EXPECT_TRUE (Skins().getChildFile ("Splash/Splash_30.png").existsAsFile());
    EXPECT_FALSE (Skins().getChildFile ("skin_gen.stamp").exists());
    EXPECT_EQ (InstallMissingSkinFiles (BuildSkin(), Skins()), 0) << "a second start copies nothing";
}

TEST_F (Skin, AFreshLibraryLoadsEveryImageOfTheSchemeWithoutALogLine)
{
    ASSERT_GT (InstallMissingSkinFiles (BuildSkin(), Skins()), 0);
    WindowScheme scheme;
    // Set before the first sizing, so that the loader is in place when the vector icons are
    // wanted.
    scheme.SetVectorIconLoader (LoadDrawableIcon);

    for (int mode : { SchemePalette::darkMode, SchemePalette::lightMode })
    {
        // The dark pass sizes the scheme and the light pass only switches the mode of the same
        // scheme. Dark therefore has to come first in the list, and the second pass tests the
        // reload on a scheme already in use.
        if (mode == SchemePalette::darkMode)
            scheme.SetSchemeSize (1.0, SchemeMetrics::optionsDefaultRatio, 1280, 800);
        else
            scheme.SetColourMode (mode);
        const auto at = "mode " + juce::String (mode);

        EXPECT_FALSE (ImageLog().exists()) << at << ": " << ImageLog().loadFileAsString();
        // Joined into one text so that a failure names the empty slots instead of giving their
        // number.
        EXPECT_EQ (scheme.GetEmptyImageSlots().joinIntoString (", "), "") << at;
        for (auto name : { "arm_active_icon.svg", "scale_lock_icon.svg", "midi_track.svg", "store_rewards_icon.svg" })
            EXPECT_TRUE (scheme.GetDisabledImage (name).isValid()) << at << ": grey copy of " << name;

        const auto& tracks = scheme.GetTrackIconNames();
        EXPECT_GE (tracks.size(), 4) << at;
        for (auto& name : tracks)
            EXPECT_TRUE (scheme.GetImage (name).isValid() && scheme.GetDisabledImage (name).isValid()) << at << ": " << name;

        // The knob has two sets of frames. The size is asserted first because the loop over an
        // empty set would pass without checking anything.
        for (bool full : { false, true })
        {
            ASSERT_EQ (scheme.GetKnobFrames (full).size(), 64) << at;
            for (auto& frame : scheme.GetKnobFrames (full))
                EXPECT_TRUE (frame.isValid()) << at;
        }
        EXPECT_EQ (scheme.GetCircleImages().size(), 3);
        // Required by the call but not checked. The song path does not exist, which forces the
        // default cover.
        bool fromSongs = false;
        EXPECT_TRUE (scheme.GetSongCover ("/no/such.song", fromSongs).isValid()) << at << ": the default cover";
        EXPECT_TRUE (scheme.GetHomeScreenLogo().isValid()) << at;
        EXPECT_GE (scheme.GetBackgroundImageCount(), 1) << at;
        EXPECT_TRUE (scheme.GetBackgroundImage (0).isValid()) << at;
    }

    // A sheet of every icon for a person to look at.
    const auto names = scheme.GetTrackIconNames();
    juce::StringArray all;
    // The search does not enter subfolders, so the splash pictures stay off the sheet.
    for (const auto& entry : juce::RangedDirectoryIterator (Skins(), false, "*.svg;*.png;*.jpg"))
        all.add (entry.getFile().getFileName());
    // A directory listing has no fixed order; sorting, without regard to case, keeps each icon in
    // the same place from run to run.
    all.sort (true);
    // Rounds the rows up so that a part-filled last row gets its space: 25 icons need (25 + 11) /
    // 12 = 3.
    const int cell = 64, columns = 12, rows = (all.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * cell, rows * cell, true);
    {
        // The block ends the Graphics object before the sheet is written out.
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (15, 24, 34));
        for (int i = 0; i < all.size(); ++i)
        {
            // Icon 13 lands in column 1 of row 1, at 68, 68 and 56 pixels wide. An image that is
            // not valid leaves its cell blank, so the others keep their places.
            const auto image = scheme.GetImage (all[i]);
            if (image.isValid())
                g.drawImageWithin (image, (i % columns) * cell + 4, (i / columns) * cell + 4, cell - 8, cell - 8,
                                   juce::RectanglePlacement::centred);
        }
    }
    const auto output = GetBinaryDirectory().getChildFile ("test-output/skin_icons_light.png");
    output.getParentDirectory().createDirectory();
    // juce::FileOutputStream appends to an existing file, so a sheet left from an earlier run has
    // to go first. The folder is made before that, as the stream does not open without it.
    output.deleteFile();
    juce::FileOutputStream out (output);
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
