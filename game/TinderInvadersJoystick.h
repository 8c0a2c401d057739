#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The on-screen stick that steers the game's ship by mouse or touch: a strip whose knob is
    dragged left or right of the centre and springs back on release. Message thread. */
class TinderInvadersJoystick : public juce::Component
{
public:
    TinderInvadersJoystick();

    /** offset / travel, −1.0 to 1.0; 0 when there is no travel. */
    double GetPosition() const noexcept;
    int GetOffset() const noexcept { return offset; }
    int GetTravel() const noexcept { return travel; }
    bool IsPressed() const noexcept { return pressed; }

    /** The options' width factor (1.5 to 3.0) and dead space (0 to 0.75), read on every use. */
    static double GetWidthFactor();
    static double GetDeadSpace();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void MoveTo (int x);

    juce::Image knob, scaledKnob;
    int offset = 0, travel = 0;
    bool pressed = false;
};
