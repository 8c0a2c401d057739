#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class OnscreenMidiKeyboard;

/** One of the on-screen keyboard's two octave scroll buttons (direction -1 down, +1 up).
    Message thread. */
class OnscreenMidiKeyboardUpDownButton : public juce::Button
{
public:
    OnscreenMidiKeyboardUpDownButton (OnscreenMidiKeyboard& owner, int direction);

    void clicked() override;
    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;

private:
    OnscreenMidiKeyboard& owner;
    const int direction;
};
