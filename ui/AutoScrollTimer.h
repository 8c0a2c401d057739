#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Scrolls the song's track list a track at a time while a drag over the watched component goes
    past its visible top or its bottom, for as long as a mouse button is held. The owner reads how
    far it scrolled to keep the dragged object under the mouse. The watched component must outlive
    it (it does not remove itself as a listener). A tick steps only when the toolkit's clock says
    that most of a period has passed since the last step, so a tick that comes early (or a test
    that has not moved its clock) scrolls nothing. Message thread. */
class AutoScrollTimer : public juce::MultiTimer,
                        public juce::MouseListener
{
public:
    enum TimerIds { scrollUpTimer = 1, scrollDownTimer = 2 };

    AutoScrollTimer (juce::Component* component, bool listen);

    void StartScrollUp();
    void StartScrollDown();
    void Stop();
    double GetScrolled() const noexcept { return scrolled; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void timerCallback (int timerId) override;

    /** Whether a mouse button is down: the state of the framework's last pointer event unless
        replaced. */
    std::function<bool()> isMouseButtonDown;

private:
    void StartScrolling (int timerId);
    void Step (int direction);

    juce::Component* component;
    double scrolled = 0.0;
    juce::uint32 lastStep = 0;
};
