// The scheme's skin images from a skin folder the test writes: pictures with missing and
// damaged files (and their lines in ImageLog.txt), the rescaling of a rebuild, icons through a
// vector loader, the background images of the scheme thread, and the song covers.

#include "AppTestFixture.h"
#include "app/WindowScheme.h"

#include <atomic>
#include <thread>

namespace
{
// The format is taken by rvalue reference so that callers can pass a temporary, as
// writeImageToStream is not const. The check is an EXPECT because an ASSERT returns without a
// value and would not compile in a function that returns a block.
juce::MemoryBlock Encode (juce::ImageFileFormat&& format, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

juce::MemoryBlock Png (int width, int height, juce::Colour colour = juce::Colours::orange)
{
    return Encode (juce::PNGImageFormat(), width, height, colour);
}

// Creates missing parent folders first, so tests can name files in subfolders directly. A failed
// ASSERT leaves this helper but not the test that called it.
void Write (const juce::File& file, const juce::MemoryBlock& data)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}

// Cuts a file short to imitate an interrupted write. The size is limited to the data there is, so
// a large request copies the whole block and does not read past its end.
juce::MemoryBlock Truncated (const juce::MemoryBlock& data, size_t size)
{
    return juce::MemoryBlock (data.getData(), juce::jmin (size, data.getSize()));
}

// A drawing of a given size: its left half pure white, its right half mid grey.
struct TestIcon : WindowScheme::VectorIcon
{
    explicit TestIcon (juce::Rectangle<float> b) : bounds (b) {}
    juce::Rectangle<float> GetBounds() const override { return bounds; }
    // Each half has one flat colour, so a pixel well inside the left or right half shows what the
    // scheme did to white and to grey.
    void DrawWithin (juce::Graphics& g, juce::Rectangle<float> area) const override
    {
        g.setColour (juce::Colours::white);
        g.fillRect (area.withWidth (area.getWidth() / 2.0f));
        g.setColour (juce::Colour (128, 128, 128));
        g.fillRect (area.withTrimmedLeft (area.getWidth() / 2.0f));
    }
    juce::Rectangle<float> bounds;
};

// Gives each test an empty Skins folder under the fixture's root. A test writes its files there
// first and then builds a WindowScheme, which loads them when its size is set.
class SchemeImages : public LibraryFixture
{
protected:
    // The base must run first because the skins path is made from root.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        skins = root.getChildFile ("Skins");
        skins.createDirectory();
    }

    // Reads the log from disk on each call, so a check sees the lines written up to that moment.
    juce::String ImageLog() const { return root.getChildFile ("ImageLog.txt").loadFileAsString(); }

    // Replaces real SVG reading with a loader that takes two numbers from the file, so a test sets
    // a drawing's proportions by writing "200 50". The loader must be in place before
    // SetSchemeSize loads the icons.
    void UseTestIcons (WindowScheme& scheme)
    {
        scheme.SetVectorIconLoader ([] (const juce::File& file) -> std::unique_ptr<WindowScheme::VectorIcon>
        {
            // The file holds the drawing's width and height.
            auto size = juce::StringArray::fromTokens (file.loadFileAsString(), " ", "");
            // A missing file reads as empty text and gives no tokens, so it ends here as well and
            // yields no icon.
            if (size.size() != 2)
                return {};
            return std::make_unique<TestIcon> (juce::Rectangle<float> (size[0].getFloatValue(), size[1].getFloatValue()));
        });
    }

    juce::File skins;
};
} // namespace

TEST_F (SchemeImages, PicturesMissingOrDamagedLeaveEmptyImagesAndALogLine)
{
    const auto good = Png (10, 6);
    Write (skins.getChildFile ("copy_cursor.png"), good);
    Write (skins.getChildFile ("share fb.png"), good);
    Write (skins.getChildFile ("minimize_icon.png"), Truncated (good, good.getSize() / 2));
    // 12 bytes hold the 8-byte PNG signature and a piece of the first chunk header: the file is
    // recognised as PNG but has no size yet.
    Write (skins.getChildFile ("maximize_icon.png"), Truncated (good, 12));
    juce::MemoryBlock garbage (good);
    // The signature and the header chunk take the first 33 bytes. Starting at 40 leaves them
    // whole, so the size can be read and the damage shows up later in the file. XOR with a value
    // other than 0 changes each byte it touches.
    for (size_t i = 40; i < garbage.getSize(); i += 3)
        garbage[i] = (char) (garbage[i] ^ 0x5a);
    Write (skins.getChildFile ("restore_icon.png"), garbage);
    const char noise[] = "\x89PNG\r\n\x1a\n this is not a picture";
    Write (skins.getChildFile ("close_window_icon.png"), juce::MemoryBlock (noise, sizeof (noise)));
    const auto jpeg = Encode (juce::JPEGImageFormat(), 20, 20, juce::Colours::blue);
    Write (skins.getChildFile ("song_button_cover.jpg"), Truncated (jpeg, jpeg.getSize() / 3));
    Write (skins.getChildFile ("titlebar_logo.png"), juce::MemoryBlock ("GIF89a garbage", 14));

    WindowScheme scheme;
    // This call loads the pictures and writes the log, so all files have to be there before it.
    scheme.SetSchemeSize (1.0, SchemeMetrics::optionsDefaultRatio, 1024, 768);

    EXPECT_EQ (scheme.GetImage ("copy_cursor.png").getBounds(), juce::Rectangle<int> (10, 6));
    EXPECT_EQ (scheme.GetImage ("copy_cursor.png").getPixelAt (3, 3), juce::Colours::orange);
    for (auto* damaged : { "minimize_icon.png", "maximize_icon.png", "restore_icon.png", "close_window_icon.png", "titlebar_logo.png" })
    {
        EXPECT_FALSE (scheme.GetImage (damaged).isValid()) << damaged;
        EXPECT_TRUE (ImageLog().contains ("Invalid: " + skins.getChildFile (damaged).getFullPathName() + "\r\n")) << damaged;
    }
    EXPECT_FALSE (scheme.GetWindowIcon().isValid());

    bool flag = true;
    // The song does not exist, so the scheme falls back to the default cover, which is the JPEG
    // cut to a third above.
    const auto cover = scheme.GetSongCover ("/nowhere.song", flag);
    EXPECT_FALSE (cover.isValid()) << "a cut JPEG gives no cover";
    EXPECT_TRUE (ImageLog().contains ("Invalid: " + skins.getChildFile ("song_button_cover.jpg").getFullPathName()));

    // The log keeps two cases apart: "Doesn't exist" for a file that is absent and "Invalid" for
    // one that is there but cannot be decoded. A picture that loads leaves no line.
    EXPECT_TRUE (ImageLog().contains ("Doesn't exist: " + skins.getChildFile ("play_start_icon.png").getFullPathName() + "\r\n"));
    EXPECT_TRUE (ImageLog().contains ("Doesn't exist: " + skins.getChildFile ("HomeScreen_logo.png").getFullPathName() + "\r\n"));
    EXPECT_FALSE (ImageLog().contains ("copy_cursor.png"));
    EXPECT_FALSE (ImageLog().contains (".svg")) << "missing icons are not logged";
}

TEST_F (SchemeImages, ARebuildOnlyWhenScaleOrRatioChangeAndPicturesFollowTheScale)
{
    Write (skins.getChildFile ("copy_cursor.png"), Png (10, 6));
    Write (skins.getChildFile ("share fb.png"), Png (10, 6));

    WindowScheme scheme;
    EXPECT_EQ (scheme.GetSchemeBuildCount(), 0);
    const double ratio = SchemeMetrics::optionsDefaultRatio;
    scheme.SetSchemeSize (1.0, ratio, 1024, 768);
    scheme.SetSchemeSize (1.0, ratio, 1024, 768);
    // The scale differs by far less than matters and is treated as equal. The new display size,
    // 1600 x 900, does not cause a rebuild either.
    scheme.SetSchemeSize (1.0 + 1.0e-12, ratio, 1600, 900);
    EXPECT_EQ (scheme.GetSchemeBuildCount(), 1) << "same scale and ratio: one rebuild";
    EXPECT_EQ (scheme.GetMetrics().controlHeight, 40);

    scheme.SetSchemeSize (2.0, ratio, 1024, 768);
    EXPECT_EQ (scheme.GetSchemeBuildCount(), 2);
    // The base unit is 65 at scale 1, so 130 at scale 2. In the same way the 10 x 6 cursor becomes
    // 20 x 12 and font 4 grows from 20 to 40.
    EXPECT_EQ (scheme.GetMetrics().baseUnit, 130);
    EXPECT_EQ (WindowScheme::GetCurrentMetrics().baseUnit, 130) << "published for other threads";
    EXPECT_EQ (scheme.GetImage ("copy_cursor.png").getBounds(), juce::Rectangle<int> (20, 12)) << "a listed picture follows the scale";
    EXPECT_EQ (scheme.GetImage ("share fb.png").getBounds(), juce::Rectangle<int> (10, 6)) << "the share pictures keep their size";
    EXPECT_FLOAT_EQ (scheme.GetFont (4).getHeight(), 40.0f);

    // The files are read again at their own 10 x 6, so the scaling has to be applied a second time
    // after loading.
    scheme.SetColourMode (1);
    EXPECT_EQ (scheme.GetImage ("copy_cursor.png").getBounds(), juce::Rectangle<int> (20, 12))
        << "pictures loaded again for the colour mode keep the interface's size";

    // A language switch reloads the store pictures at the interface's scale.
    Write (skins.getChildFile ("store_new_ribbon.png"), Png (7, 5));
    Write (skins.getChildFile ("HomeScreen_logo.png"), Png (30, 10));
    // Both files were written after the last rebuild, so the sizes below, twice those in the
    // files, come from this call alone.
    scheme.ReloadStoreImages();
    EXPECT_EQ (scheme.GetImage ("store_new_ribbon.png").getBounds(), juce::Rectangle<int> (14, 10));
    EXPECT_EQ (scheme.GetImage ("HomeScreen_logo.png").getBounds(), juce::Rectangle<int> (60, 20));

    scheme.SetSchemeSize (2.0, 1.3, 1024, 768);
    EXPECT_EQ (scheme.GetSchemeBuildCount(), 3) << "a new ratio rebuilds";
    EXPECT_EQ (scheme.GetMetrics().controlHeight, 100);

    // Changes the metrics without loading pictures. The ratio of 1.3 stays in force: the control
    // height of 100 at scale 2 becomes 50, not the 40 that the default ratio gives.
    scheme.SetSchemeScale (1.0);
    EXPECT_EQ (scheme.GetMetrics().baseUnit, 65);
    EXPECT_EQ (scheme.GetMetrics().controlHeight, 50) << "the derived sizes follow the scale with the current ratio";
    EXPECT_EQ (scheme.GetSchemeBuildCount(), 3) << "the metrics only";
}

TEST_F (SchemeImages, IconsFitTheirWidthAndTheLightModeKeepsWhite)
{
    // The text stands in for a drawing and is what the test loader reads. The byte counts leave
    // out the terminating zero.
    Write (skins.getChildFile ("play_clip_icon.svg"), juce::MemoryBlock ("200 50", 6));
    Write (skins.getChildFile ("stop_icon.svg"), juce::MemoryBlock ("10 20", 5));
    Write (skins.getChildFile ("arm_active_icon.svg"), juce::MemoryBlock ("30 20", 5));
    Write (skins.getChildFile ("zero_track.svg"), juce::MemoryBlock ("0 20", 4));
    Write (skins.getChildFile ("custom_track.svg"), juce::MemoryBlock ("20 20", 5));
    Write (skins.getChildFile ("home_screen_logo.svg"), juce::MemoryBlock ("100 50", 6));

    WindowScheme scheme;
    UseTestIcons (scheme);
    scheme.SetSchemeSize (1.0, SchemeMetrics::optionsDefaultRatio, 1024, 768);

    // Toolbar icons: at most round (65 x 0.55) = 36 wide, round (40 x 0.55) = 22 high.
    EXPECT_EQ (scheme.GetImage ("play_clip_icon.svg").getBounds(), juce::Rectangle<int> (36, 9)) << "a wide drawing is scaled down";
    EXPECT_EQ (scheme.GetImage ("stop_icon.svg").getBounds(), juce::Rectangle<int> (11, 22));
    EXPECT_EQ (scheme.GetImage ("stop_icon.svg", 1).getBounds(), juce::Rectangle<int> (11, 22)) << "the second slot of the file";
    // The file fills two slots, 0 and 1. An index beyond them gives an invalid image.
    EXPECT_FALSE (scheme.GetImage ("stop_icon.svg", 2).isValid());
    EXPECT_FALSE (scheme.GetImage ("record_icon.svg").isValid()) << "a missing file";
    EXPECT_FALSE (scheme.GetImage ("zero_track.svg").isValid()) << "a drawing of width 0 yields no icon";
    EXPECT_TRUE (scheme.GetImage ("custom_track.svg").isValid());
    EXPECT_TRUE (scheme.GetTrackIconNames().contains ("custom_track.svg"));

    const auto grey = juce::Colour (128, 128, 128);
    const auto stop = scheme.GetImage ("stop_icon.svg");
    // The icon is 11 wide, so x = 8 lies in the grey right half and x = 2, used further down, in
    // the white left half.
    EXPECT_EQ (stop.getPixelAt (8, 10), grey) << "the dark mode darkens nothing";
    EXPECT_EQ (stop.getPixelAt (0, 0).getAlpha(), 0) << "the drawing keeps a one-pixel margin";

    scheme.SetColourMode (1);
    const auto lightStop = scheme.GetImage ("stop_icon.svg");
    EXPECT_EQ (lightStop.getPixelAt (2, 10), juce::Colours::white) << "pure white stays white";
    const auto darkened = lightStop.getPixelAt (8, 10);
    // Light mode divides each channel by 1.5 and drops the fraction: 128 / 1.5 = 85.3 gives 85.
    EXPECT_EQ (darkened, juce::Colour ((juce::uint8) (128 / 1.5f), (juce::uint8) (128 / 1.5f), (juce::uint8) (128 / 1.5f)));
    EXPECT_EQ (lightStop.getPixelAt (0, 0).getAlpha(), 0) << "transparent pixels stay transparent";

    const auto arm = scheme.GetImage ("arm_active_icon.svg");
    // At 33 x 22 this pixel is at x = 30, in the grey half and inside the empty margin. It keeps
    // 128, so the light mode does not darken every icon.
    EXPECT_EQ (arm.getPixelAt (arm.getWidth() - 3, 10), grey) << "an icon loaded without darkening";
    const auto disabled = scheme.GetDisabledImage ("arm_active_icon.svg");
    ASSERT_TRUE (disabled.isValid());
    EXPECT_EQ (disabled.getBounds(), arm.getBounds());
    EXPECT_FALSE (scheme.GetDisabledImage ("stop_icon.svg").isValid()) << "no grey copy asked for";

    // The logo fills the display's width less two base units and four margins, and half its
    // height less three margins and two of the largest font: 1920 x 1080 gives 1730 x 447.
    EXPECT_EQ (scheme.GetHomeScreenLogo().getBounds(), juce::Rectangle<int> (1730, 447));
    // The result tells whether the layout size changed. It is false here because the scheme
    // already uses 1920 x 1080.
    EXPECT_FALSE (scheme.UpdateLayoutSize (1920, 1080));
    EXPECT_TRUE (scheme.UpdateLayoutSize (100, 100));
    // 100 - 190 and 50 - 93 are both negative and are raised to 0.
    EXPECT_EQ (scheme.GetMetrics().homeLogoWidth, 0) << "never below 0";
    EXPECT_EQ (scheme.GetMetrics().homeLogoHeight, 0);

    // The scales are 5 and 0.4; the smaller one gives 40 x 40. A drawing without height gives an
    // empty rectangle.
    EXPECT_EQ (WindowScheme::FitIconSize ({ 100.0f, 100.0f }, 500, 40), juce::Rectangle<int> (40, 40));
    EXPECT_TRUE (WindowScheme::FitIconSize ({ 100.0f, 0.0f }, 500, 40).isEmpty());
}

TEST_F (SchemeImages, GeneratedImagesAndFonts)
{
    WindowScheme scheme;
    scheme.SetSchemeSize (1.0, SchemeMetrics::optionsDefaultRatio, 1024, 768);

    ASSERT_EQ (scheme.GetKnobFrames (false).size(), 64);
    ASSERT_EQ (scheme.GetKnobFrames (true).size(), 64);
    EXPECT_EQ (scheme.GetKnobFrames (false)[0].getBounds(), juce::Rectangle<int> (40, 40)) << "knob size";

    // Counts the pixels that are not fully transparent. Soft edges count too, so the totals are
    // good for comparing images with each other, not for exact areas.
    auto painted = [] (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    };
    EXPECT_EQ (painted (scheme.GetKnobFrames (false)[0]), 0) << "frame 0 shows no arc";
    EXPECT_LT (painted (scheme.GetKnobFrames (false)[16]), painted (scheme.GetKnobFrames (false)[48])) << "the arc grows";
    EXPECT_GT (painted (scheme.GetKnobFrames (true)[0]), 0) << "the full track";

    // The order of the images is fixed: 0 is the outline, 1 the thinner outline and 2 the filled
    // circle.
    ASSERT_EQ (scheme.GetCircleImages().size(), 3);
    EXPECT_LT (painted (scheme.GetCircleImages()[1]), painted (scheme.GetCircleImages()[0])) << "the thinner outline";
    EXPECT_LT (painted (scheme.GetCircleImages()[0]), painted (scheme.GetCircleImages()[2])) << "the filled circle";

    const float heights[] = { 11.0f, 13.0f, 15.0f, 20.0f, 24.0f };
    // Fonts are numbered from 1, so the table is read at i - 1.
    for (int i = 1; i <= 5; ++i)
        EXPECT_FLOAT_EQ (scheme.GetFont (i).getHeight(), heights[i - 1]);
}

TEST_F (SchemeImages, BackgroundImagesComeFromTheSchemeThread)
{
    Write (skins.getChildFile ("home_screen_background1.png"), Png (40, 30, juce::Colours::red));
    Write (skins.getChildFile ("home_screen_background2.png"), Png (40, 30, juce::Colours::green));
    // A damaged file still takes its place in the list, which is why the count below is 3 and the
    // image at index 2 stays empty.
    Write (skins.getChildFile ("home_screen_background3.png"), Truncated (Png (40, 30), 60));
    Write (skins.getChildFile ("Other/home_screen_background4.png"), Png (40, 30));

    WindowScheme scheme;
    scheme.SetSchemeSize (1.0, SchemeMetrics::optionsDefaultRatio, 900, 300);
    ASSERT_EQ (scheme.GetBackgroundImageCount(), 3) << "only the folder itself";
    // The requested height of 300 is raised to 473, while the width of 900 is large enough and
    // stays. The first image is ready as soon as the size is set, without waiting for the thread.
    EXPECT_EQ (scheme.GetBackgroundImage (0).getBounds(), juce::Rectangle<int> (900, 473)) << "at least the minimum window";
    EXPECT_FALSE (scheme.GetBackgroundImage (1).isValid()) << "left for the thread";
    // An index past the end or below 0 gives an invalid image, so callers need not check the range
    // first.
    EXPECT_FALSE (scheme.GetBackgroundImage (7).isValid());
    EXPECT_FALSE (scheme.GetBackgroundImage (-1).isValid());

    scheme.ReloadBackgroundImages(); // no target size yet: nothing starts
    EXPECT_FALSE (scheme.isThreadRunning());

    // Stores the target size and starts the thread. This size is used as given, without the
    // minimum applied above.
    scheme.ReloadSchemeImages (300, 200);
    // The thread must be done before the images are checked, or the old sizes could still be
    // there.
    ASSERT_TRUE (scheme.waitForThreadToExit (20000));
    EXPECT_EQ (scheme.GetBackgroundImage (0).getBounds(), juce::Rectangle<int> (300, 200));
    EXPECT_EQ (scheme.GetBackgroundImage (1).getBounds(), juce::Rectangle<int> (300, 200));
    EXPECT_EQ (scheme.GetBackgroundImage (1).getPixelAt (150, 100), juce::Colours::green);
    EXPECT_FALSE (scheme.GetBackgroundImage (2).isValid()) << "a damaged file gives an empty image";

    // Frees the pictures but keeps their entries, so the indices stay valid and a later reload can
    // fill them again.
    scheme.ReleaseBackgroundImages();
    EXPECT_EQ (scheme.GetBackgroundImageCount(), 3);
    EXPECT_TRUE (scheme.GetBackgroundImage (0).isValid()) << "the first stays";
    EXPECT_FALSE (scheme.GetBackgroundImage (1).isValid());

    // Takes no size and uses the 300 x 200 remembered from the earlier call, which is why it
    // starts the thread this time.
    scheme.ReloadBackgroundImages();
    ASSERT_TRUE (scheme.waitForThreadToExit (20000));
    EXPECT_EQ (scheme.GetBackgroundImage (1).getBounds(), juce::Rectangle<int> (300, 200)) << "loaded again";
}

TEST_F (SchemeImages, BackgroundListIsSharedSafelyWithReaders)
{
    for (int i = 1; i <= 4; ++i)
        Write (skins.getChildFile ("home_screen_background" + juce::String (i) + ".png"), Png (64, 48));

    WindowScheme scheme;
    scheme.SetSchemeSize (1.0, SchemeMetrics::optionsDefaultRatio, 900, 600);

    std::atomic<bool> reading { true };
    std::atomic<int> wrongSize { 0 };
    auto reader = std::thread ([&]
    {
        // Reads one index past the end on purpose. The list can also change between the count and
        // the read, so GetBackgroundImage must cope with any index.
        while (reading)
            for (int i = 0; i < scheme.GetBackgroundImageCount() + 1; ++i)
            {
                const auto image = scheme.GetBackgroundImage (i);
                // The files are 64 wide and the targets at least 200, so a valid image narrower
                // than 100 would be one that was handed out before it was scaled.
                if (image.isValid() && image.getWidth() < 100)
                    ++wrongSize;
            }
    });
    // Releases and reloads while the main thread changes the size, so the list is emptied and
    // filled from several sides at once.
    auto releaser = std::thread ([&]
    {
        for (int i = 0; i < 50 && reading; ++i)
        {
            scheme.ReleaseBackgroundImages();
            scheme.ReloadBackgroundImages();
            juce::Thread::yield();
        }
    });

    // New target sizes while passes run: each asks for one more pass.
    for (int i = 0; i < 20; ++i)
        scheme.ReloadSchemeImages (200 + i, 100 + i);
    // The releaser can start the thread again, so it has to finish before the wait means anything.
    // The reader is stopped last and so keeps reading through the final pass.
    releaser.join();
    ASSERT_TRUE (scheme.waitForThreadToExit (30000));
    reading = false;
    reader.join();

    EXPECT_EQ (wrongSize, 0);
    // The loop ends with i = 19, so the last size asked for is 219 x 119. An image from an older
    // pass would show a smaller size.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (scheme.GetBackgroundImage (i).getBounds(), juce::Rectangle<int> (219, 119)) << "the last size wins, image " << i;
}

TEST_F (SchemeImages, SongCoversFromTheSongsAndTemplateFolders)
{
    // Each picture in this test has its own size: 25 x 18 for the default, 8 for the song and 9
    // for the template. The size alone tells which one was returned.
    Write (skins.getChildFile ("song_button_cover.jpg"), Encode (juce::JPEGImageFormat(), 25, 18, juce::Colours::blue));
    const auto songs = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::Songs));
    const auto templates = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::Templates));
    const auto tune = songs.getChildFile ("Tune/Tune.song"), bare = songs.getChildFile ("Bare/Bare.song");
    const auto starter = templates.getChildFile ("Starter/Starter.song");
    for (auto& song : { tune, bare, starter })
        Write (song, juce::MemoryBlock ("<song/>", 7));
    Write (tune.getSiblingFile ("cover.png"), Png (8, 8, juce::Colours::red));
    Write (starter.getSiblingFile ("cover.png"), Png (9, 9, juce::Colours::green));
    Write (songs.getChildFile ("Broken/Broken.song"), juce::MemoryBlock ("<song/>", 7));
    // 30 bytes end inside the PNG header chunk, so nothing can be decoded.
    Write (songs.getChildFile ("Broken/cover.png"), Truncated (Png (8, 8), 30));

    WindowScheme scheme;
    scheme.SetSchemeSize (1.0, SchemeMetrics::optionsDefaultRatio, 1024, 768);
    // Tune and Starter count. Bare has no cover, and the one in Broken does not decode and is not
    // kept.
    EXPECT_EQ (scheme.GetSongCoverCount(), 2);

    bool fromSongs = false;
    EXPECT_EQ (scheme.GetSongCover (tune.getFullPathName(), fromSongs).getWidth(), 8);
    EXPECT_TRUE (fromSongs);
    EXPECT_EQ (scheme.GetSongCover (starter.getFullPathName(), fromSongs).getWidth(), 9);
    EXPECT_FALSE (fromSongs) << "a template comes from the Riffmason folder";

    // The flag is set to true because the template left it false. The call writes it when the song
    // has a cover of its own, so a caller must give it a value beforehand.
    fromSongs = true;
    const auto fallback = scheme.GetSongCover (bare.getFullPathName(), fromSongs);
    EXPECT_EQ (fallback.getBounds(), juce::Rectangle<int> (25, 18)) << "no cover.png: the default cover";
    EXPECT_TRUE (fromSongs) << "the flag is left as it was";
    EXPECT_EQ (scheme.GetSongCover (songs.getChildFile ("Broken/Broken.song").getFullPathName(), fromSongs).getBounds(),
               juce::Rectangle<int> (25, 18)) << "a damaged cover gives the default cover";
}
