/*
 * Draws one plug-in parameter as a horizontal bar with its name above it. Binding a parameter
 * points the control's server target at the parameter's index and copies the normalised value into
 * the slider; painting then reads the slider, not the parameter.
 */
#pragma once

#include "plugins/ParameterValueObject.h"
#include "server/DataTypes.h"
#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for the toolkit's parameter bar slider until its own class lands.
class BarSlider : public juce::Slider,
                  public BaseGuiControl
{
public:
    BarSlider (const juce::String& name, ParameterValueObject* parameter)
        : juce::Slider (juce::Slider::LinearBar, juce::Slider::NoTextBox)
    {
        SetOwnerComponent (this);
        SetSliderName (name);
        SetParameter (parameter);
    }

    void SetParameter (ParameterValueObject* newParameter)
    {
        // Null drops the held parameter but leaves the target, range and value as they were.
        parameter = newParameter;
        if (parameter != nullptr)
        {
            SetTarget (DT_PLUGIN, DF_PLUGIN_PARAMETER, parameter->GetIndex());
            // The range must come before the value, because the slider clamps to it.
            setRange (0.0, 1.0);
            setValue (parameter->GetNormalisedValue(), juce::dontSendNotification);
        }
    }
    void SetSliderName (const juce::String& name) { setName (name); }
    void HideNameLabel() {}
    ParameterValueObject* GetParameter() const noexcept { return parameter.get(); }

    void paint (juce::Graphics& g) override
    {
        const auto r = getLocalBounds();
        g.setColour (juce::Colours::darkgrey);
        g.fillRect (r.withTrimmedTop (20));
        g.setColour (juce::Colours::lightblue);
        // A 200 pixel wide slider at 0.25 gets a 50 pixel fill.
        g.fillRect (r.withTrimmedTop (20).withWidth (juce::roundToInt (getWidth() * getValue())));
        g.setColour (juce::Colours::white);
        g.drawText (getName(), r.withHeight (20), juce::Justification::centredLeft);
    }

private:
    ParameterValueObject::Ptr parameter;
};
