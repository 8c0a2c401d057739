#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>

/** The OpenGL self-test of a window that renders through an OpenGL context: until the test has
    passed once, every frame carries a four-colour pattern (painted over the component's own
    content by the component's paintOverChildren), and the frame shown after each swap is read
    back and compared with it. The owner polls getTestResult and, on a failure, detaches the
    context so that the window renders in software.

    Threads: PaintPattern and the check run on the context's render thread (the pattern under
    the message manager's lock, inside the component's painting); Attach, Detach and
    getTestResult on the message thread. The flags are release/acquire atomics. */
class OpenGLSelfTest : private juce::OpenGLRenderer
{
public:
    explicit OpenGLSelfTest (juce::Component& target);
    ~OpenGLSelfTest() override;

    /** Attaches a context to the target with this test as its renderer; the test starts pending. */
    void Attach();
    void Detach();
    bool IsAttached() const { return context.isAttached(); }

    /** From the target's paintOverChildren: the pattern, while the test has not passed. */
    void PaintPattern (juce::Graphics& g);

    /** False while no context is attached or no check has run; otherwise the verdict. */
    bool getTestResult (bool& passed) const;

    /** The verdict of a read-back frame buffer: rgba rows bottom-up (as OpenGL gives them) of
        bufferWidth x bufferHeight pixels, for a component of width x height logical units. The
        quadrants are scaled to the buffer; pixels that straddle a quadrant border are skipped. */
    struct Verdict
    {
        bool passed = true;
        int x = 0, y = 0, r = 0, g = 0, b = 0, index = 0;
    };
    static Verdict CheckPattern (const juce::uint8* rgba, int bufferWidth, int bufferHeight, int width, int height);

    static const juce::Colour topLeft, topRight, bottomLeft, bottomRight;

    /** Set to "1" in the environment, every read-back gives (10, 0, 1) at the top-left pixel, as
        a driver that draws wrongly would, so that tests can see the window fall back. */
    static constexpr const char* faultyReadBackVariable = "TINDERBOLT_TEST_OPENGL_FAULTY_READBACK";

private:
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override;
    void openGLContextClosing() override {}

    juce::Component& target;
    juce::OpenGLContext context;
    std::atomic<bool> testPassed { false }, testDone { false }, patternPainted { false };
    std::atomic<int> paintedWidth { 0 }, paintedHeight { 0 };
    static constexpr int framesBeforeFailure = 8;
    int failedFrames = 0;   // render thread (reset by Attach before the context starts)
    const bool faultyReadBack;

    JUCE_DECLARE_NON_COPYABLE (OpenGLSelfTest)
};
