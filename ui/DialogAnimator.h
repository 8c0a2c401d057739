#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The zoom of a dialog, in two phases of the scheme's dialog animation time each. Zoom in grows
    this frame from a point at the dialog's centre to the dialog's bounds, then fades the dialog
    in at its bounds and takes the frame away; zoom out fades the dialog out, then shrinks the
    frame to a 1 x 1 rectangle at the dialog's centre while it fades, then hides both. Every move
    is linear in time on the toolkit's clock and moves the components themselves. A change is
    broadcast when a zoom ends. The frame stands beside the dialog in its parent (on the desktop
    when the dialog has none). Showing and closing a dialog start neither zoom. Message thread. */
class DialogAnimator : public juce::Component,
                       public juce::ChangeListener,
                       public juce::ChangeBroadcaster,
                       private juce::Timer
{
public:
    static constexpr int frameIntervalMs = 15;
    enum class Phase { idle, growFrame, fadeDialogIn, fadeDialogOut, shrinkFrame };

    explicit DialogAnimator (juce::Component& target);
    ~DialogAnimator() override;

    void ZoomIn();
    void ZoomOut();
    Phase GetPhase() const noexcept { return phase; }
    /** One step at the toolkit's clock's time (the timer's work). */
    void Step();

    void paint (juce::Graphics& g) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

private:
    void timerCallback() override { Step(); }
    void StartPhase (Phase next);
    void PlaceFrame (juce::Rectangle<int> bounds);
    void TakeFrameAway();
    juce::Rectangle<int> CentrePoint() const;
    void Finish();

    juce::Component& target;
    juce::Rectangle<int> targetBounds;
    Phase phase = Phase::idle;
    juce::uint32 phaseStart = 0;
};
