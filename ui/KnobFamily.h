#pragma once

#include "ui/CustomKnob.h"
#include "ui/KnobControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The labelled knobs, the encoder and the sliders built on the knob. Everything here runs on the
// message thread.

/** A knob with its name under it; presses on the name reach the knob. */
class KnobWithLabel : public KnobControl
{
public:
    KnobWithLabel();
    explicit KnobWithLabel (const juce::String& labelText);
    ~KnobWithLabel() override;

    void SetLabelHeight (int height) override;
    int GetLabelHeight() const override { return labelHeight; }
    /** A non-empty text also gives the label the skin's height again. */
    void SetLabelText (const juce::String& text) override;
    juce::String GetLabelText() const override { return label->GetNameText(); }
    NameAndValueLabel& GetLabel() const noexcept { return *label; }

    void resized() override;

protected:
    std::unique_ptr<NameAndValueLabel> label;
    int labelHeight = 0;
};

/** An endless knob with a full ring: it sends steps and never polls the server. */
class EncoderWithLabel : public KnobWithLabel
{
public:
    EncoderWithLabel();
    explicit EncoderWithLabel (const juce::String& labelText);

private:
    void Construct();
};

/** The base of the linear sliders: a thumb of 24 px at scale 1 travels the length of the
    slider less the thumb, and a drag of that many pixels crosses the range. */
class SliderControl : public KnobWithLabel
{
public:
    SliderControl();
    explicit SliderControl (const juce::String& labelText);

    void SetVertical (bool isVertical);
    bool IsVertical() const noexcept { return vertical; }
    int GetThumbSize() const noexcept { return thumbSize; }

    void SetDragSpeed (float speed) override;
    float GetDragRangeScale() const override;
    /** Sets the track colour; it survives skin refreshes. */
    void SetKnobColour (juce::Colour colour) override;
    void RefreshSkinColours() override;

    void resized() override;
    void paint (juce::Graphics& g) override = 0;

protected:
    int DrawingLength() const noexcept { return vertical ? drawingBox.getHeight() : drawingBox.getWidth(); }

    int thumbSize = 24;
    bool vertical = false;
    juce::Colour thumbColour, levelColour;

private:
    void Construct();
};

/** An upright fader: a track, a level line up to the thumb, shaded limits and a thumb that
    may carry a text. */
class VerticalSlider : public SliderControl
{
public:
    /** An empty text gives the slider no label. */
    explicit VerticalSlider (const juce::String& text = {});

    void SetThumbText (const juce::String& text);
    const juce::String& GetThumbText() const noexcept { return thumbText; }
    void HideLevelLine();

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The thumb's rectangle at the value (for its owner's hit tests and the probes). */
    juce::Rectangle<int> GetThumbBounds() const;

private:
    juce::String thumbText;
    bool levelLine = true;
};

/** A bar filled from the left to the value, with a text over the whole control. */
class HorizontalFillSlider : public KnobControl
{
public:
    HorizontalFillSlider();

    void SetLabelText (const juce::String& text) override { label.setText (text, juce::dontSendNotification); }
    juce::String GetLabelText() const override { return label.getText(); }
    void HideOutline();
    void RefreshSkinColours() override;

    /** The filled bar's rectangle at the value. */
    juce::Rectangle<int> GetBarBounds() const;

    void mouseDrag (const juce::MouseEvent& event) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::Label label;
    bool outline = true;
};

/** The channel strip's pan: every press selects the track, a drag sends the pan from the press
    point, a double click centres it, and it shows the server's pan. */
class PanControl : public KnobControl
{
public:
    PanControl();

    /** The thumb's rectangle for a pan from -1 to 1. */
    juce::Rectangle<int> GetThumbBounds (double pan) const;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::Rectangle<int> GetPanelBounds() const;
    void SendPan (double pan);

    juce::Label label { "Pan", "Pan" };
    int pressX = 0;
    double startPan = 0.0;
    bool dragging = false;
};
