#include "tests/app/ProgramRun.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

// The program's OpenGL self-test on the machine's Mesa driver, seen from outside: on a fresh
// machine (OpenGL on) the check passes and the window keeps rendering through OpenGL; with a
// read-back that a faulty driver would give, the check fails with its line and the window falls
// back to software rendering and still shows its title bar and home screen.
namespace
{
// The skin's title bar carries the name in grey letters in its middle third.
int GreyTitlePixels (const juce::Image& screen, juce::Rectangle<int> frame)
{
    int grey = 0;
    for (int x = frame.getX() + frame.getWidth() / 3; x < frame.getX() + 2 * frame.getWidth() / 3; ++x)
        for (int y = frame.getY() + 2; y < frame.getY() + 20; ++y)
            grey += Near (screen.getPixelAt (x, y), juce::Colour (0xff808080)) ? 1 : 0;
    return grey;
}

// Pixels of the self-test's pattern (its three checked quadrants' exact colours) in a grid over
// the window.
int PatternPixels (const juce::Image& screen, juce::Rectangle<int> frame)
{
    int count = 0;
    for (int x = frame.getX(); x < frame.getRight(); x += 8)
        for (int y = frame.getY(); y < frame.getBottom(); y += 8)
        {
            const auto c = screen.getPixelAt (x, y);
            for (const auto& p : { juce::Colour (10, 0, 0), juce::Colour (0, 10, 0), juce::Colour (0, 0, 10) })
                count += c.getRed() == p.getRed() && c.getGreen() == p.getGreen() && c.getBlue() == p.getBlue() ? 1 : 0;
        }
    return count;
}
} // namespace

TEST (ProgramOpenGL, TheSelfTestPassesOnThisDriverAndAFaultyReadBackFallsBackToSoftware)
{
    const auto why = WhyNoClickedRun();
    if (why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_TRUE (GetProgramFile().existsAsFile());

    for (const bool faulty : { false, true })
    {
        SCOPED_TRACE (faulty ? "faulty read-back" : "the driver's own read-back");
        const FreshMachine machine;
        ScopedEnvironment readBack ("TINDERBOLT_TEST_OPENGL_FAULTY_READBACK", faulty ? "1" : "");
        auto run = StartProgramAlone (juce::StringArray (GetProgramFile().getFullPathName()), 300000);
        auto& program = *run;
        ASSERT_TRUE (program.Started());
        ASSERT_TRUE (program.WaitForOutput ("splash screen frames", 120000)) << program.GetOutput();

        // The window's one-second poll reads the verdict.
        const juce::String verdict = faulty ? "OpenGL self-test failed: the window renders in software"
                                            : "OpenGL self-test passed: the window renders through OpenGL";
        ASSERT_TRUE (program.WaitForOutput (verdict, 30000)) << program.GetOutput();
        auto output = program.GetOutput();
        if (faulty)
            EXPECT_TRUE (output.contains ("OpenGL test failed at x 0 y 0 r 10 g 0 b 1 i ")) << output;
        else
            EXPECT_FALSE (output.contains ("OpenGL test failed")) << output;
        const auto options = machine.Library().getChildFile ("User/options.xml").loadFileAsString();
        EXPECT_TRUE (options.contains ("<use_open_gl>1</use_open_gl>")) << "a failure changes no option\n" << options.substring (0, 2000);

        // Either way the window shows its real content, not the pattern, and the screen can be
        // read from outside.
        juce::Rectangle<int> frame;
        EXPECT_TRUE (WaitUntil ([&] { return ! (frame = FindWindow ("Tinderbolt")).isEmpty(); }, 30000));
        juce::Image screen;
        const auto png = GetBinaryDirectory().getChildFile (juce::String ("test-output/program_opengl_") + (faulty ? "faulty" : "kept") + ".png");
        EXPECT_TRUE (WaitUntil ([&] {
            screen = Screenshot (png);
            return screen.isValid() && GreyTitlePixels (screen, frame) > 20 && PatternPixels (screen, frame) == 0;
        }, 20000)) << "the title's letters: " << (screen.isValid() ? GreyTitlePixels (screen, frame) : -1)
                   << ", pattern pixels: " << (screen.isValid() ? PatternPixels (screen, frame) : -1);

        EXPECT_EQ (program.Terminate (60000), 0) << program.GetOutput();
        EXPECT_FALSE (program.GetOutput().contains ("*** Leaked objects detected")) << program.GetOutput();
    }
}
