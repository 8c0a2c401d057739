#pragma once

#include "plugins/ParameterValueObject.h"
#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The name under an effect editor's knob; for a second after each change it shows the value
    with its unit, in musical notation where the parameter asks for it. Message thread. */
class NameAndValueLabel : public juce::Label,
                          public juce::Timer,
                          public juce::Slider::Listener
{
public:
    static constexpr int valueShownMs = 1000;
    /** A text wider than the label is narrowed down to this share of its width before it is cut. */
    static constexpr float minimumHorizontalScale = 0.8f;

    NameAndValueLabel (juce::Slider& knob, const juce::String& labelName, const juce::String& text);
    ~NameAndValueLabel() override;

    void SetName (const juce::String& text);
    const juce::String& GetNameText() const noexcept { return nameText; }
    void ShowValue (double value);

    /** The value's text: P, the number (no decimals when whole, else 2), a blank, the mark, U. */
    static juce::String FormatValue (double value, const juce::String& units, const juce::String& secondaryUnits);

    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void paint (juce::Graphics& g) override;
    void componentMovedOrResized (juce::Component& component, bool, bool) override;

private:
    juce::Slider& knob;
    juce::String nameText;
};

/** A control's snap to its parameter: a quantised parameter stores the attempted value (its
    listeners hear) and answers the value it keeps; another answers the attempt unchanged. */
double SnapToParameter (ParameterValueObject* parameter, double attemptedValue);

/** The knob of the built-in effects' editors, bound directly to one parameter: a drag writes the
    parameter's normalised value (200 px sweep the whole range of a rotary knob), or the
    automator's value while the automator runs, and the knob follows the parameter through its
    asynchronous listener. The look-and-feel draws it. Message thread. */
class CustomKnob : public juce::Slider,
                   public juce::ChangeListener,
                   public BaseGuiControl,
                   public ParameterValueObject::AsynchronousListener
{
public:
    static constexpr double rotaryDragPixels = 200.0;

    CustomKnob (const juce::String& name, ParameterValueObject* parameter);
    explicit CustomKnob (ParameterValueObject* parameter);
    ~CustomKnob() override;

    /** The height of the name label under a knob; a square rotary knob with a name grows by this
        much in height when it is laid out. */
    static int NameLabelHeight();

    void SetParameter (ParameterValueObject* parameter);
    ParameterValueObject* GetParameter() const noexcept { return parameter.get(); }
    void SetRange (double minimum, double maximum, double interval);
    void SetSkew (double skew);
    void SetKnobName (const juce::String& text);
    void UpdateNameLabel();
    void RefreshFromParameter();
    NameAndValueLabel* GetNameLabel() const noexcept { return nameLabel.get(); }

    double snapValue (double attemptedValue, juce::Slider::DragMode) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void resized() override;
    void visibilityChanged() override;
    void ServerValueChanged (const ServerNotification& notification) override;
    void SetParameterTarget (int parameterIndex) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { RefreshFromParameter(); }
    void AsynchronousValueChanged (ParameterValueObject* changed) override;

private:
    void Construct();
    void SetValueFromMouse (const juce::MouseEvent& event);

    std::unique_ptr<NameAndValueLabel> nameLabel;
    ParameterValueObject::Ptr parameter;
    float dragStartProportion = 0.0f;
};
