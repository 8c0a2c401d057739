/*
 * Draws a vertical slider whose thumb is placed from the parameter's normalised value. The layout
 * decides the height of the name's strip, GetTrackHeight takes that strip off, and GetThumbBounds
 * fits the thumb into the rest, so painting depends on resized having run.
 */
#include "instruments/editors/ModSlider.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "ui/CustomKnob.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
constexpr float modThumbInset = 1.0f;   // not scaled
constexpr int modThumbHeightAtScaleOne = 20;
} // namespace

ModSlider::ModSlider (const juce::String& name, ParameterValueObject* parameter) : BarSlider (name, parameter)
{
    setColour (juce::Slider::rotarySliderFillColourId, getLookAndFeel().findColour (CustomLookAndFeel::blueColourId));
    setRepaintsOnMouseActivity (true);
    // Lets a press on the name reach the slider underneath.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    label.setText (name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    HideNameLabel();
}

ModSlider::~ModSlider() = default;

void ModSlider::HideNameLabel()
{
    if (auto* own = GetNameLabel())
        own->setVisible (false);
}

int ModSlider::GetTrackHeight() const { return getHeight() - label.getHeight(); }

juce::Rectangle<int> ModSlider::GetThumbBounds() const
{
    const auto& metrics = GetDrawingMetrics();
    const int h = GetTrackHeight(), w = getWidth(), s = metrics.borderUnit;
    const int d = juce::roundToInt (modThumbHeightAtScaleOne * metrics.scale);
    const int m = s + d, e = s + (int) modThumbInset;
    auto* parameter = GetParameter();
    const double v = parameter != nullptr ? parameter->GetNormalisedValue() : 0.0;
    // The value is turned round because y grows downwards. With scale 1, s = 2 and h = 124, d is
    // 20 and m is 22: value 1 puts the thumb's top at 12, 0.5 at 52 and 0 at 92. Without a
    // parameter the thumb rests at the bottom.
    const int y = (int) ((double) (h - 2 * m) * (1.0 - v) + m - d * 0.5);
    return { e, y, w - 2 * e, d };
}

void ModSlider::paint (juce::Graphics& g)
{
    const auto& metrics = GetDrawingMetrics();
    const int s = metrics.borderUnit;
    const auto fill = findColour (juce::Slider::rotarySliderFillColourId);
    const auto thumb = GetThumbBounds();
    DrawPanelAt (g, thumb.getX(), thumb.getY(), thumb.getWidth(), thumb.getHeight(), fill,
                 findColour (CustomLookAndFeel::buttonColourId));
    // The frame comes after the thumb and has a transparent body, so it lies over the thumb
    // without hiding it.
    DrawPanelAt (g, s, s, getWidth() - 2 * s, GetTrackHeight() - 2 * s, juce::Colours::transparentBlack, fill);
}

void ModSlider::resized()
{
    // The bar slider's own layout is not run: the label takes the bottom strip.
    setSliderStyle (juce::Slider::LinearBarVertical);
    // An empty name takes no strip and leaves the full height to the track. The choice is made
    // here, so a name set later gets its strip at the next layout.
    const int height = label.getText().isEmpty() ? 0 : GetDrawingMetrics().spacingSize;
    label.setBounds (0, getHeight() - height, getWidth(), height);
}
