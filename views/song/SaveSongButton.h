#pragma once

#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The transport's save button: "Save Song" until the song has a file, then its name; a click
    saves the song and shows "Saving" for a second. Message thread. */
class SaveSongButton : public juce::Component,
                       public juce::Timer
{
public:
    static constexpr int savingShownMs = 1000;

    SaveSongButton();
    ~SaveSongButton() override;

    /** Refreshes the text and returns the width the button needs; 0 without a song. */
    int ComputeWidth();
    const juce::String& GetText() const noexcept { return text; }
    bool IsSaving() const noexcept { return saving; }
    /** The text on screen. */
    juce::String GetShownText() const { return saving ? juce::String ("Saving") : text; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    /** The second is over: the name again. */
    void timerCallback() override;

private:
    class Control : public BaseGuiControl
    {
    };

    Control control;
    juce::String text { "Save Song" };
    juce::Font font;
    int measuredWidth = 0;
    bool saving = false;
};
