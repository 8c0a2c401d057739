// The splash screen on frames the test writes: the loop and its growing count, the region a
// step repaints at scale 1.5, a missing first frame, a gap in the numbering, and a frame that
// does not decode.

#include "app/AnimatedSplashScreen.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Writes count PNG files, Splash_01.png upwards, each filled with one colour whose red part is i *
// 8, so a pixel tells which file was drawn: Splash_02.png is (16, 40, 90). The red part goes
// through a uint8, so from i = 32 on (32 * 8 = 256) it would wrap round and colours would repeat.
void WriteFrames (const juce::File& folder, int count, int width = 330, int height = 300)
{
    folder.createDirectory();
    for (int i = 1; i <= count; ++i)
    {
        juce::Image frame (juce::Image::RGB, width, height, true);
        frame.clear (frame.getBounds(), juce::Colour ((juce::uint8) (i * 8), 40, 90));
        auto file = folder.getChildFile ("Splash_" + juce::String (i).paddedLeft ('0', 2) + ".png");
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (frame, out));
    }
}
} // namespace

TEST (SplashScreen, ThirtyFramesLoopAndTheCountKeepsGrowing)
{
    TempFolder temp;
    WriteFrames (temp.Get(), 30);
    AnimatedSplashScreen splash (temp.Get(), 1.0, false);
    ASSERT_EQ (splash.GetFrameCount(), 30);
    EXPECT_EQ (splash.getWidth(), 330);

    for (int step = 1; step <= 65; ++step)
        splash.Step();
    // The current frame counts from 0 while the files count from 1. 65 steps over 30 frames are
    // two rounds and 5 more, so the result is 5, which stands for Splash_06.png.
    EXPECT_EQ (splash.GetCurrentFrame(), 65 % 30) << "after the 30th comes the first again";
    EXPECT_EQ (splash.GetFramesDisplayed(), 65);
}

TEST (SplashScreen, AtScaleOneAndAHalfAStepRepaintsOnlyTheFramesRegion)
{
    TempFolder temp;
    WriteFrames (temp.Get(), 30);
    AnimatedSplashScreen splash (temp.Get(), 1.5, false);
    EXPECT_EQ (splash.getBounds().getWidth(), 495);
    EXPECT_EQ (splash.getBounds().getHeight(), 450);

    EXPECT_EQ (splash.Step(), splash.getLocalBounds()) << "the first step repaints everything";
    for (int frame = 2; frame <= 5; ++frame)
    {
        const auto area = splash.Step();
        if (frame == 5)
        {
            EXPECT_EQ (area, juce::Rectangle<int> (222, 153, 105, 261)) << "frame 5: (148, 102, 70, 174) x 1.5";
        }
    }
    EXPECT_EQ (splash.GetCurrentFrame(), 5);
}

TEST (SplashScreen, NoFirstFrameShowsNothingAndAGapEndsTheSequence)
{
    TempFolder temp;
    WriteFrames (temp.Get(), 5);
    // Splash_02.png to Splash_05.png are still there, but without the first file the count is 0,
    // the component has no size and a step returns an empty area.
    temp.Get().getChildFile ("Splash_01.png").deleteFile();
    AnimatedSplashScreen none (temp.Get(), 1.0, false);
    EXPECT_EQ (none.GetFrameCount(), 0);
    EXPECT_TRUE (none.getBounds().isEmpty());
    EXPECT_EQ (none.Step(), juce::Rectangle<int>());

    TempFolder gap;
    WriteFrames (gap.Get(), 6);
    gap.Get().getChildFile ("Splash_04.png").deleteFile();
    AnimatedSplashScreen three (gap.Get(), 1.0, false);
    // Splash_05.png and Splash_06.png lie behind the gap and are not counted.
    EXPECT_EQ (three.GetFrameCount(), 3);
}

TEST (SplashScreen, AFrameThatDoesNotDecodeDrawsNothing)
{
    TempFolder temp;
    WriteFrames (temp.Get(), 3);
    ASSERT_TRUE (temp.Get().getChildFile ("Splash_03.png").replaceWithText ("not a picture"));
    AnimatedSplashScreen splash (temp.Get(), 1.0, false);
    ASSERT_EQ (splash.GetFrameCount(), 3) << "it keeps its place in the sequence";

    splash.Step();   // frame 1: the full repaint
    const auto area = splash.Step();
    // Frame 2 is Splash_03.png, the file overwritten with text, so the area from this step is the
    // region the damaged picture would have covered.
    ASSERT_EQ (splash.GetCurrentFrame(), 2);
    const auto magenta = juce::Colour (255, 0, 255);
    juce::Image canvas (juce::Image::RGB, 330, 300, true);
    canvas.clear (canvas.getBounds(), magenta);
    {
        juce::Graphics g (canvas);
        g.reduceClipRegion (area);
        splash.paint (g);
    }
    // The bottom right corner of a rectangle lies just outside it, so (1, 1) is taken off to reach
    // the last pixel inside.
    for (auto p : { area.getCentre(), area.getTopLeft(), area.getBottomRight() - juce::Point<int> (1, 1) })
        EXPECT_EQ (canvas.getPixelAt (p.x, p.y), magenta) << p.toString();

    // The frame before it draws its region.
    AnimatedSplashScreen good (temp.Get(), 1.0, false);
    good.Step();
    good.Step();
    good.Step();
    good.Step();   // round to frame 1 again
    juce::Image other (juce::Image::RGB, 330, 300, true);
    other.clear (other.getBounds(), magenta);
    {
        juce::Graphics g (other);
        const auto frameOneArea = good.GetRepaintArea (1);
        g.reduceClipRegion (frameOneArea);
        good.paint (g);
        // Four steps over three frames end on 4 % 3 = 1. That is Splash_02.png, hence a red part
        // of 2 * 8 = 16.
        EXPECT_EQ (other.getPixelAt (frameOneArea.getCentreX(), frameOneArea.getCentreY()), juce::Colour (16, 40, 90));
    }
}
