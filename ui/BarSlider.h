#pragma once

#include "plugins/ParameterValueObject.h"
#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

class NameAndValueLabel;

/** A slider drawn as a filled bar that shows and sets one parameter of a built-in processor:
    horizontal when wider than tall, vertical otherwise. Every press and drag goes straight into
    the parameter (or its automator while that runs), the bar follows the parameter's changes,
    snaps to its quantisation, and is addressed (DT_PLUGIN, DF_PLUGIN_PARAMETER, index) for
    learning, lessons and the control menu. Message thread. */
class BarSlider : public juce::Slider,
                  public BaseGuiControl,
                  public ParameterValueObject::AsynchronousListener
{
public:
    BarSlider (const juce::String& name, ParameterValueObject* parameter);
    ~BarSlider() override;

    void SetParameter (ParameterValueObject* parameter);
    ParameterValueObject* GetParameter() const noexcept { return parameter.get(); }
    void SetRange (double minimum, double maximum, double interval);
    void SetSkew (double skew);
    void SetSliderName (const juce::String& name);
    void UpdateNameLabel();
    NameAndValueLabel* GetNameLabel() const noexcept { return nameLabel.get(); }

    /** The child of the tree named after the slider and its parent, its "value" the slider's. */
    virtual void SaveState (juce::ValueTree& tree);
    /** Hides the name label: the editor that loads a state shows its own. */
    virtual void LoadState (const juce::ValueTree& tree);
    /** The child type SaveState writes. */
    juce::String GetStateName() const;

    double snapValue (double attemptedValue, juce::Slider::DragMode) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void AsynchronousValueChanged (ParameterValueObject* changed) override;

private:
    void SetFromMouse (const juce::MouseEvent& event);
    bool IsWide() const noexcept { return getWidth() > getHeight(); }

    ParameterValueObject::Ptr parameter;
    std::unique_ptr<NameAndValueLabel> nameLabel;
};
