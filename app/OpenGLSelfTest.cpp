#include "app/OpenGLSelfTest.h"

#include "platform/Log.h"

#include <vector>

using namespace juce::gl;

const juce::Colour OpenGLSelfTest::topLeft (10, 0, 0), OpenGLSelfTest::topRight (0, 10, 0), OpenGLSelfTest::bottomLeft (0, 0, 10),
    OpenGLSelfTest::bottomRight (0, 0, 0);

OpenGLSelfTest::OpenGLSelfTest (juce::Component& t)
    : target (t),
      // A driver that draws wrongly, for the program's own tests of the fallback.
      faultyReadBack (juce::SystemStats::getEnvironmentVariable (faultyReadBackVariable, {}) == "1")
{
    if (faultyReadBack)
        LogLine (juce::String (faultyReadBackVariable) + ": the read-back's top-left pixel is altered");
}

OpenGLSelfTest::~OpenGLSelfTest() { Detach(); }

void OpenGLSelfTest::Attach()
{
    Detach();
    testPassed.store (false, std::memory_order_release);
    testDone.store (false, std::memory_order_release);
    patternPainted.store (false, std::memory_order_release);
    failedFrames = 0;
    context.setRenderer (this);
    context.setComponentPaintingEnabled (true);
    context.setContinuousRepainting (false);
    context.attachTo (target);
}

void OpenGLSelfTest::Detach()
{
    if (context.isAttached())
        context.detach();
}

void OpenGLSelfTest::PaintPattern (juce::Graphics& g)
{
    if (testPassed.load (std::memory_order_acquire))
        return;
    const int w = target.getWidth(), h = target.getHeight();
    const int hw = juce::roundToInt (w * 0.5), hh = juce::roundToInt (h * 0.5);
    LogLine (juce::String::formatted ("hw %d hh %d w %d h %d", hw, hh, w, h));
    g.setColour (topLeft);
    g.fillRect (0, 0, hw, hh);
    g.setColour (topRight);
    g.fillRect (hw, 0, w - hw, hh);
    g.setColour (bottomLeft);
    g.fillRect (0, hh, hw, h - hh);
    g.setColour (bottomRight);
    g.fillRect (hw, hh, w - hw, h - hh);
    paintedWidth.store (w, std::memory_order_relaxed);
    paintedHeight.store (h, std::memory_order_relaxed);
    patternPainted.store (true, std::memory_order_release);
}

bool OpenGLSelfTest::getTestResult (bool& passed) const
{
    if (! context.isAttached() || ! testDone.load (std::memory_order_acquire))
        return false;
    passed = testPassed.load (std::memory_order_acquire);
    return true;
}

OpenGLSelfTest::Verdict OpenGLSelfTest::CheckPattern (const juce::uint8* rgba, int bw, int bh, int w, int h)
{
    Verdict v;
    if (bw <= 0 || bh <= 0 || w <= 0 || h <= 0 || rgba == nullptr)
        return v;
    // The quadrant borders of the logical pattern, in buffer pixels.
    const double bx = juce::roundToInt (w * 0.5) * (double) bw / w, by = juce::roundToInt (h * 0.5) * (double) bh / h;
    for (int i = 0; i < bw * bh; ++i)
    {
        const int x = i % bw, y = bh - (i / bw) - 1;
        const bool left = x + 1 <= bx, right = x >= bx, top = y + 1 <= by, bottom = y >= by;
        if (! (left || right) || ! (top || bottom) || (right && bottom))
            continue;
        const auto* p = rgba + 4 * i;
        const auto expected = top ? (left ? topLeft : topRight) : bottomLeft;
        if (p[0] != expected.getRed() || p[1] != expected.getGreen() || p[2] != expected.getBlue())
        {
            v = { false, x, y, p[0], p[1], p[2], i };
            return v;
        }
    }
    return v;
}

void OpenGLSelfTest::renderOpenGL()
{
    if (testPassed.load (std::memory_order_acquire) || testDone.load (std::memory_order_acquire))
        return;
    GLint viewport[4] = { 0, 0, 0, 0 };
    glGetIntegerv (GL_VIEWPORT, viewport);
    const int bw = viewport[2], bh = viewport[3];
    if ((bw > 0 && bh > 0) && ! patternPainted.load (std::memory_order_acquire))
    {
        // The pattern is painted in this frame; the next one checks what it showed.
        context.triggerRepaint();
        return;
    }
    const int w = paintedWidth.load (std::memory_order_relaxed), h = paintedHeight.load (std::memory_order_relaxed);

    Verdict verdict;
    if (bw > 0 && bh > 0 && w > 0 && h > 0)
    {
        // The frame shown by the last swap, read at the frame buffer's own size. A copying swap
        // (Mesa's) leaves it in the back buffer, where nothing of this frame is drawn yet, and
        // its window front reads as black; other drivers show it in the front buffer. Either
        // passes.
        std::vector<juce::uint8> pixels ((size_t) bw * (size_t) bh * 4, 0);
        auto check = [&] (GLenum buffer)
        {
            glPixelStorei (GL_PACK_ALIGNMENT, 1);
            glReadBuffer (buffer);
            glReadPixels (0, 0, bw, bh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            if (faultyReadBack)
                pixels[(size_t) (bh - 1) * (size_t) bw * 4 + 2] = 1;   // x 0, y 0 reads (10, 0, 1)
            return CheckPattern (pixels.data(), bw, bh, w, h);
        };
        verdict = check (GL_BACK);
        if (! verdict.passed && check (GL_FRONT).passed)
            verdict = {};
        glReadBuffer (GL_BACK);

        // The first frames after the context's start may not show the pattern yet (a new
        // drawable's first swap); a failure counts once it holds over several frames.
        if (! verdict.passed && ++failedFrames < framesBeforeFailure)
        {
            context.triggerRepaint();
            return;
        }
    }

    testPassed.store (verdict.passed, std::memory_order_release);
    if (verdict.passed)
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (&target)]
        {
            if (safe != nullptr)
                safe->repaint();
        });
    }
    else
    {
        LogLine (juce::String::formatted ("OpenGL test failed at x %d y %d r %d g %d b %d i %d", verdict.x, verdict.y, verdict.r,
                                          verdict.g, verdict.b, verdict.index));
    }
    testDone.store (true, std::memory_order_release);
}
