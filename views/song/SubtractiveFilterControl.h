#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/FFTView.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Filter" row of the channel strip: the track's spectrum with a trapezoid over it whose
    left flank is the low cut and right flank the high cut (positions 0 to 1 on the server).
    A horizontal drag moves the flank nearer to the press; a 50 ms poll shows changes made
    elsewhere. Message thread. */
class SubtractiveFilterControl : public juce::Component,
                                 public BaseGuiControl,
                                 public juce::Timer
{
public:
    enum MenuItems { filterStepItem = 1898, lowCutStepItem = 1899, highCutStepItem = 1900 };
    static constexpr int pollMs = 50;

    SubtractiveFilterControl();
    ~SubtractiveFilterControl() override;

    void SetIndex (int trackIndex);
    void SetOutline (bool on);

    double GetCurrentLow() const noexcept { return currentLow; }
    double GetCurrentHigh() const noexcept { return currentHigh; }
    const FFTView& GetSpectrum() const noexcept { return spectrum; }
    /** The x of each flank's top corner as the curve draws it. */
    int GetLowX() const;
    int GetHighX() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void ShowContextMenu() override;
    void modalStateFinished (int result) override;
    bool HighlightLessonStep (const LessonStepAddress& step) override;

private:
    double Read (int function) const;

    juce::Label title { {}, "Filter" };
    FFTView spectrum;
    bool outline = true;
    int labelHeight = 20;
    const int target;
    bool dragLow = false, dragHigh = false;
    double lowAtPress = 0.0, highAtPress = 1.0, currentLow = 0.0, currentHigh = 1.0;
};
