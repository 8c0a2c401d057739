#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class TinderInvaders;

/** The title: the logo, then after 1.5 s the pictures march in from the left with the march's
    notes; when the first row reaches 62 % of the width the point labels and the three buttons
    appear. Message thread. */
class TinderInvadersTitleScreen : public juce::Component,
                                  private juce::Timer
{
public:
    static constexpr int numPictures = 11;
    static constexpr int firstDelayMs = 1500, stepMs = 125;

    TinderInvadersTitleScreen (TinderInvaders& dialog, int width, int height);
    ~TinderInvadersTitleScreen() override;

    struct Picture
    {
        int number = 0; // the picture's file number
        juce::Image image;
        juce::Rectangle<int> bounds;
    };
    const std::array<Picture, numPictures>& GetPictures() const noexcept { return pictures; }
    juce::Rectangle<int> GetLogoBounds() const noexcept { return logoBounds; }
    bool AreButtonsShown() const noexcept { return buttonsShown; }
    bool IsStarted() const noexcept { return started; }
    juce::Rectangle<int> GetPlayBounds() const noexcept { return playBounds; }
    juce::Rectangle<int> GetScoresBounds() const noexcept { return scoresBounds; }
    juce::Rectangle<int> GetQuitBounds() const noexcept { return quitBounds; }
    juce::Rectangle<int> GetPointLabelBounds (int k) const noexcept { return pointBounds[(size_t) k]; }
    int GetPictureWidth() const noexcept { return pictureWidth; }
    int GetRowHeight() const noexcept { return rowHeight; }
    int GetTimerPeriod() const noexcept { return isTimerRunning() ? getTimerInterval() : 0; }
    /** One timer callback, as the timer makes it. */
    void Step() { timerCallback(); }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

private:
    void timerCallback() override;
    int ButtonAt (juce::Point<int> at) const;

    TinderInvaders& dialog;
    const int width, height;
    int pictureWidth = 0, rowHeight = 0;
    std::array<Picture, numPictures> pictures;
    std::array<juce::Rectangle<int>, 4> pointBounds;
    juce::Rectangle<int> logoBounds, playBounds, scoresBounds, quitBounds;
    int noteIndex = 0;
    bool started = false, toggle = true, buttonsShown = false;
    int hovered = -1;
};
