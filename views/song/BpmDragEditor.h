#pragma once

#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The song's tempo as a number dragged up or down: every 10 pixels make 0.1 BPM (0.01 with alt),
    kept within 20..240, and only the release sends the new tempo. Message thread. */
class BpmDragEditor : public juce::Component,
                      public BaseGuiControl
{
public:
    static constexpr double minimumTempo = 20.0, maximumTempo = 240.0, step = 0.1;
    static constexpr int pixelsPerStep = 10;

    BpmDragEditor();

    double GetTempo() const noexcept { return tempo; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void ServerValueChanged (const ServerNotification& notification) override;

private:
    void ReadTempo();

    double tempo = 120.0;
    int anchorY = 0, carry = 0;
};
