#pragma once

#include "ui/ButtonControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The small members of the button family. Everything here runs on the message thread.

/** A round button: a filled circle in its button colour with its text fitted inside. */
class CircularButtonControl : public ButtonControl
{
public:
    CircularButtonControl();
    explicit CircularButtonControl (const juce::String& text);
    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;

private:
    void Construct();
};

/** A track's record-arm switch: every press selects the track first, a left press sends the
    opposite of the server's arm state, and the panel shows the server's state. */
class ArmRecordButton : public ButtonControl
{
public:
    ArmRecordButton();
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;
};

/** The close image of a view; its address serves learning and lessons only, and its owner
    listens for the click. */
class CloseViewButton : public ButtonControl
{
public:
    CloseViewButton();
};

/** The pattern's time signature as "numerator / denominator", read again whenever the pattern
    selection or either number changes. */
class TimeSignatureButton : public juce::Component,
                            public BaseGuiControl
{
public:
    TimeSignatureButton();
    void ServerValueChanged (const ServerNotification& notification) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    const juce::String& GetText() const noexcept { return text; }

private:
    juce::String text;
};

/** An image whose opacity pulses: a full fade out and in takes 20 ticks of the pulse period.
    The base of the transport's play, stop and record controls. */
class PulseControl : public juce::Component,
                     public juce::Timer,
                     public BaseGuiControl
{
public:
    static constexpr int defaultPulsePeriodMs = 50;

    PulseControl();
    ~PulseControl() override;

    void StartPulse();
    void StopPulse();
    void SetImage (const juce::Image& newImage);
    const juce::Image& GetImage() const noexcept { return image; }
    float GetPhase() const noexcept { return phase; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

protected:
    juce::Image image;
    float phase = 1.0f;
    int pulsePeriodMs = defaultPulsePeriodMs;
};
