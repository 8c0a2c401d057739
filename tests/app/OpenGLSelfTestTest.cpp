// The OpenGL self-test on a real window under Xvfb with Mesa: it passes at the desktop scales 1
// and 1.5, a bad pixel in the top-left quadrant fails it with its log line, and the pure check
// passes a zero-size frame at once and ignores the bottom-right quadrant.

#include "app/OpenGLSelfTest.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Before the first display opens (the GL renderer thread uses it too).
struct XlibAsInTheProgram
{
    XlibAsInTheProgram() { PrepareXlibAsInTheProgram(); }
};
const XlibAsInTheProgram xlibAsInTheProgram;

// A window whose content paints the pattern over its children, optionally with a bad pixel.
class TestWindow : public juce::Component
{
public:
    TestWindow() : selfTest (*this)
    {
        setOpaque (true);
        setSize (400, 300);
        addToDesktop (0);
        setTopLeftPosition (100, 100);
        setVisible (true);
    }
    ~TestWindow() override { selfTest.Detach(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    void paintOverChildren (juce::Graphics& g) override
    {
        selfTest.PaintPattern (g);
        if (badPixel)
        {
            g.setColour (juce::Colour (10, 0, 1));
            g.fillRect (20, 20, 4, 4);
        }
    }

    OpenGLSelfTest selfTest;
    std::atomic<bool> badPixel { false };
};


bool HasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

// Polls as the main window does; false when no verdict came in time.
bool WaitForVerdict (OpenGLSelfTest& test, bool& passed)
{
    return PumpMessagesUntil ([&] { return test.getTestResult (passed); }, 20000);
}
} // namespace

TEST (OpenGLSelfTest, PassesOnAWindowAtScalesOneAndOneAndAHalf)
{
    if (! HasDisplay())
        GTEST_SKIP() << "needs a display (scripts/test runs the tests under xvfb-run)";
    for (float scale : { 1.0f, 1.5f })
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        {
            TestWindow window;
            bool passed = false;
            EXPECT_FALSE (window.selfTest.getTestResult (passed)) << "not attached";
            window.selfTest.Attach();
            ASSERT_TRUE (WaitForVerdict (window.selfTest, passed)) << "scale " << scale;
            EXPECT_TRUE (passed) << "scale " << scale;
        }
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }
}

TEST (OpenGLSelfTest, ABadPixelInTheTopLeftQuadrantFailsWithItsLogLine)
{
    if (! HasDisplay())
        GTEST_SKIP() << "needs a display (scripts/test runs the tests under xvfb-run)";
    // The log is the debug output, stderr.
    testing::internal::CaptureStderr();
    {
        TestWindow window;
        window.badPixel = true;
        window.selfTest.Attach();
        bool passed = true;
        ASSERT_TRUE (WaitForVerdict (window.selfTest, passed));
        EXPECT_FALSE (passed);
    }
    const juce::String log (testing::internal::GetCapturedStderr());
    // The rows are read bottom-up, so the first bad one met is the block's lowest, row 23 from
    // the top, which is row 276 of 300 from the bottom: index 276 x 400 + 20.
    EXPECT_TRUE (log.contains ("OpenGL test failed at x 20 y 23 r 10 g 0 b 1 i " + juce::String (276 * 400 + 20))) << log;
    EXPECT_TRUE (log.contains ("hw 200 hh 150 w 400 h 300")) << log;
}

TEST (OpenGLSelfTest, TheCheckOfAFrameBuffer)
{
    EXPECT_TRUE (OpenGLSelfTest::CheckPattern (nullptr, 0, 0, 0, 0).passed) << "a zero-size component passes at once";

    // A 6 x 4 buffer of a 6 x 4 component, rows bottom-up.
    auto make = [] (int w, int h)
    {
        std::vector<juce::uint8> p ((size_t) (w * h * 4), 0);
        for (int i = 0; i < w * h; ++i)
        {
            const int x = i % w, y = h - (i / w) - 1;
            const auto c = y < h / 2 ? (x < w / 2 ? OpenGLSelfTest::topLeft : OpenGLSelfTest::topRight)
                                     : (x < w / 2 ? OpenGLSelfTest::bottomLeft : juce::Colours::orange);
            p[(size_t) i * 4] = c.getRed();
            p[(size_t) i * 4 + 1] = c.getGreen();
            p[(size_t) i * 4 + 2] = c.getBlue();
            p[(size_t) i * 4 + 3] = 255;
        }
        return p;
    };
    auto pixels = make (6, 4);
    EXPECT_TRUE (OpenGLSelfTest::CheckPattern (pixels.data(), 6, 4, 6, 4).passed) << "any colour bottom right";
    pixels[(size_t) (3 * 6 + 1) * 4 + 2] = 1;   // x 1, y 0: the top-left quadrant
    const auto v = OpenGLSelfTest::CheckPattern (pixels.data(), 6, 4, 6, 4);
    EXPECT_FALSE (v.passed);
    EXPECT_EQ (v.x, 1);
    EXPECT_EQ (v.y, 0);
    EXPECT_EQ (v.b, 1);
    EXPECT_EQ (v.index, 19);

    // The frame buffer of a scaled display is larger: the quadrants scale with it.
    auto big = make (12, 8);
    EXPECT_TRUE (OpenGLSelfTest::CheckPattern (big.data(), 12, 8, 6, 4).passed);
}
