#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The borderless window shown while the start-up thread works: the numbered frames
    "Splash_01.png" to "Splash_99.png" of a folder, looped at 25 frames a second at the default
    interface scale, repainting after the first paint only the part of the picture that changes
    from one frame to the next. Without frames it never shows. Deleting it closes it.

    Threads: message thread. */
class AnimatedSplashScreen : public juce::Component,
                             private juce::Timer
{
public:
    /** At the default interface scale of the scaler (1 without one). */
    explicit AnimatedSplashScreen (const juce::File& folder);
    /** At a given scale, without showing the window (tests and callers that place it). */
    AnimatedSplashScreen (const juce::File& folder, double scale, bool show);
    ~AnimatedSplashScreen() override;

    /** The window's title, which the window system lists. */
    static constexpr const char* windowName = "Tinderbolt splash";

    int GetFrameCount() const noexcept { return frames.size(); }
    int GetCurrentFrame() const noexcept { return currentFrame; }
    /** Timer steps so far; the start-up code logs it. */
    int GetFramesDisplayed() const noexcept { return framesDisplayed; }
    double GetScale() const noexcept { return scale; }

    /** The changed region of a frame (index from 0) in frame pixels at scale 1. */
    static juce::Rectangle<int> GetChangedRegion (int frameIndex);
    /** That region scaled and placed on the picture: what a step to the frame repaints. */
    juce::Rectangle<int> GetRepaintArea (int frameIndex) const;

    /** One timer step: the next frame; the area it repainted. */
    juce::Rectangle<int> Step();

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { Step(); }
    void LoadFrames (const juce::File& folder);

    juce::OwnedArray<juce::Image> frames;
    int currentFrame = 0;
    bool fullRepaint = true;
    double scale = 1.0;
    int pictureX = 0, pictureY = 0, pictureWidth = 0, pictureHeight = 0;
    int framesDisplayed = 0;

    JUCE_DECLARE_NON_COPYABLE (AnimatedSplashScreen)
};
