#pragma once

#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One drum pad: a press plays its note with a velocity that falls from 127 at the centre to 65
    at the edges, through the server's MIDI input as a hardware note would, and selects its drum
    sound; the release ends the note. Message thread. */
class DrumPadButton : public juce::Component,
                      public BaseGuiControl
{
public:
    explicit DrumPadButton (int padIndex);
    ~DrumPadButton() override;

    /** The velocity of a press at the point of a pad of the size (65..127). */
    static int VelocityAt (juce::Point<float> position, juce::Rectangle<float> pad);

    void SetLabel (const juce::String& text);
    const juce::String& GetLabel() const noexcept { return label; }
    int GetNote() const noexcept { return note; }
    bool IsPressed() const noexcept { return pressed; }
    double GetLastVelocity() const noexcept { return lastVelocity; }
    void SetColours (juce::Colour pad, juce::Colour second);
    juce::Colour GetPadColour() const noexcept { return padColour; }
    /** Ends a held note (the pad hides, or the panel goes). */
    void Release();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;

private:
    juce::String label;
    const int note;
    bool pressed = false;
    double lastVelocity = 127.0;
    juce::Colour padColour, secondColour;
};
