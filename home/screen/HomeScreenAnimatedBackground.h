#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The home screen's black background with the window scheme's pictures slowly cross-fading
    over it, at most 35 % opaque. Message thread; the fade runs on a 100 ms timer. */
class HomeScreenAnimatedBackground : public juce::Component,
                                     private juce::Timer
{
public:
    static constexpr int tickMs = 100;
    static constexpr float fadeStep = 0.015f, maximumAlpha = 0.35f;

    HomeScreenAnimatedBackground();

    void SetAnimating (bool animating);
    bool IsAnimating() const { return isTimerRunning(); }
    int GetIndex() const noexcept { return index; }
    float GetProgress() const noexcept { return progress; }
    /** One tick of the fade, as the timer runs it. */
    void Tick();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override { Tick(); }
    static int ImageCount();
    static juce::Image Image (int i);

    int index = 0;
    float progress = 0.0f;
};
