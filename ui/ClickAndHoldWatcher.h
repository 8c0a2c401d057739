#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Turns a plain press held still for a second into one call on its listener, so that touch
    users reach the context menu that mouse users open with a right click. Message thread. */
class ClickAndHoldWatcher : public juce::Timer,
                            public juce::MouseListener
{
public:
    static constexpr int holdMs = 1000;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void ClickAndHold() = 0;
    };

    /** With a component, listens to its mouse events (not its children's). */
    ClickAndHoldWatcher (Listener* listener, juce::Component* component);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void timerCallback() override;

private:
    Listener* listener;
};
