/*
 * Keeps a bar-shaped slider and one parameter in step. Presses and drags bypass the framework's
 * own slider handling: the mouse position becomes a proportion, goes to the parameter or its
 * active automator, and the slider then takes the value the parameter holds. Changes made
 * elsewhere arrive through the asynchronous listener and end in the same setValue. Painting turns
 * the value into a bar length with ApplySkew, the counterpart of the RemoveSkew applied to the
 * mouse position. Without a parameter the bar is still drawn, but the mouse cannot move it.
 */
#include "ui/BarSlider.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "ui/ClickTests.h"
#include "ui/CustomKnob.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/UiScheme.h"

namespace
{
juce::String Identifier (const juce::String& text)
{
    return text.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}
}

BarSlider::BarSlider (const juce::String& name, ParameterValueObject* newParameter) : juce::Slider (name)
{
    SetOwnerComponent (this);
    // The index of -1 holds the place until SetParameter puts in the parameter's own, so the
    // target has to be set before that call; with no parameter it stays -1.
    SetTarget (DT_PLUGIN, DF_PLUGIN_PARAMETER, -1);
    SetMidiLearn (true, false);
    setColour (rotarySliderFillColourId, getLookAndFeel().findColour (CustomLookAndFeel::blueColourId));
    setWantsKeyboardFocus (false);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 40, 15);
    setInterceptsMouseClicks (true, true);
    setSliderStyle (juce::Slider::LinearVertical);
    SetParameter (newParameter);
    UpdateNameLabel();
    // A parameter without a name takes the slider's, reduced to letters, digits and underscores:
    // "Cut Off (Hz)" becomes "CutOffHz".
    if (parameter != nullptr && parameter->GetName().isEmpty())
        parameter->SetName (Identifier (name));
}

BarSlider::~BarSlider()
{
    if (parameter != nullptr)
        parameter->RemoveAsynchronousListener (this);
    parameter = nullptr;
    nameLabel.reset();
    ClearAsynchronousListenerReferences();
}

// Null is ignored and the current parameter kept. The value is set last so that it meets the new
// range and skew, and without a notification, since nothing was edited.
void BarSlider::SetParameter (ParameterValueObject* newParameter)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (newParameter == nullptr)
        return;
    SetIndex (newParameter->GetIndex());
    if (parameter != nullptr)
        parameter->RemoveAsynchronousListener (this);
    parameter = newParameter;
    parameter->AddAsynchronousListener (this);
    SetRange (parameter->GetMinimumAsDouble(), parameter->GetMaximumAsDouble(), 0.0);
    SetSkew (parameter->GetSkew());
    setValue (parameter->GetValueAsDouble(), juce::dontSendNotification);
}

// An empty or inverted range becomes one 1e-9 wide that starts at the minimum: 0 to 0 turns into 0
// to 1e-9.
void BarSlider::SetRange (double minimum, double maximum, double interval)
{
    // The framework refuses an empty range.
    setRange (minimum, juce::jmax (maximum, minimum + 1e-9), interval);
}

void BarSlider::SetSkew (double skew)
{
    setSkewFactor (skew > 0.0 ? skew : 1.0);
}

void BarSlider::SetSliderName (const juce::String& name)
{
    setName (name);
    UpdateNameLabel();
}

// Builds the label on the first call and refreshes it on later ones, which also shows it again
// after LoadState has hidden it.
void BarSlider::UpdateNameLabel()
{
    if (nameLabel != nullptr)
    {
        nameLabel->SetName (getName());
        nameLabel->setText (getName(), juce::dontSendNotification);
        nameLabel->setVisible (true);
    }
    else
    {
        nameLabel = std::make_unique<NameAndValueLabel> (*this, "SliderName-nameLabel", getName());
        nameLabel->setFont (GetSchemeFont (1));
        nameLabel->setInterceptsMouseClicks (false, false);
        nameLabel->setJustificationType (juce::Justification::centredBottom);
        addAndMakeVisible (nameLabel.get());
    }
    resized();
}

// "Low Gain" in a parent named "EQ 1" gives "LowGain_EQ1"; without a parent the name ends in the
// underscore. Renaming either one changes the child the state is written to.
juce::String BarSlider::GetStateName() const
{
    auto* parent = getParentComponent();
    return Identifier (getName()) + "_" + Identifier (parent != nullptr ? parent->getName() : juce::String());
}

void BarSlider::SaveState (juce::ValueTree& tree)
{
    auto child = tree.getOrCreateChildWithName (GetStateName(), nullptr);
    child.setProperty ("value", getValue(), nullptr);
}

void BarSlider::LoadState (const juce::ValueTree&)
{
    if (nameLabel != nullptr)
        nameLabel->setVisible (false);
}

double BarSlider::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    return SnapToParameter (parameter.get(), attemptedValue);
}

void BarSlider::mouseDown (const juce::MouseEvent& event)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Learning is tried before the button is looked at, so in learn mode a right press starts a
    // learn instead of opening the menu.
    if (HandleLearnClick())
        return;
    // A touch's right press does nothing; a mouse's opens the control menu.
    if (event.mods.isRightButtonDown())
    {
        if (IsRightClick (event))
            ShowContextMenu();
        return;
    }
    SetFromMouse (event);
}

void BarSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        SetFromMouse (event);
}

void BarSlider::SetFromMouse (const juce::MouseEvent& event)
{
    if (parameter == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    // Vertical bars grow upwards: in a height of 200, y = 50 gives 1 - 0.25 = 0.75. A drag beyond
    // an edge is held at 0 or 1.
    const float along = IsWide() ? (float) event.x / (float) getWidth() : 1.0f - (float) event.y / (float) getHeight();
    const double proportion = parameter->RemoveSkew (juce::jlimit (0.0f, 1.0f, along));
    if (parameter->GetAutomatorState())
        parameter->SetAutomatorValue (proportion);
    else
        parameter->SetNormalisedValueWithNotification (proportion, ParameterValueObject::notifyAll);
    // Shows what the parameter now holds, which need not be the mouse's value, for instance when
    // that went to the automator.
    setValue (parameter->GetValueAsDouble(), juce::sendNotificationAsync);
}

void BarSlider::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const int u = m.skinUnit, gap = getHeight() - 2 * u - m.labelHeight;
    const double range = getMaximum() - getMinimum();
    const double normalised = range > 0.0 ? (getValue() - getMinimum()) / range : 0.0;
    const float p = parameter != nullptr ? parameter->ApplySkew ((float) normalised) : juce::jlimit (0.0f, 1.0f, (float) normalised);

    const auto fillColour = findColour (rotarySliderFillColourId);
    auto c = fillColour.withAlpha (0.5f);
    if (isEnabled() && (isMouseOverOrDragging()))
        c = c.brighter (0.4f);

    if (IsWide())
    {
        auto style = MakePanelStyle (u, u, juce::roundToInt ((getWidth() - 2 * u) * p), gap, c, juce::Colours::transparentBlack);
        style.gradient = true;
        DrawPanel (g, style);
    }
    else
    {
        // With a height of 120, a unit of 2 and a label of 16, gap is 100. At p = 0.25 the fill is
        // 25 high and starts at 2 + 75 = 77, so it stands on the bottom of the frame at 102.
        const int filled = juce::roundToInt (gap * p);
        DrawPanelAt (g, u, u + juce::roundToInt ((1.0f - p) * gap), getWidth() - 2 * u, filled, c, juce::Colours::transparentBlack);
    }
    // The frame is drawn with no fill: a transparent outline would take the fill.
    auto frame = MakePanelStyle (u, u, getWidth() - 2 * u, gap, juce::Colours::transparentBlack, fillColour);
    DrawPanel (g, frame);
}

void BarSlider::resized()
{
    juce::Slider::resized();
    // The drawing follows the shape; the framework's style only decides its own drag maths.
    setSliderStyle (IsWide() ? juce::Slider::LinearHorizontal : juce::Slider::LinearBarVertical);
    if (nameLabel == nullptr)
        return;
    const int labelHeight = GetDrawingMetrics().labelHeight;
    nameLabel->setBounds (0, getHeight() - labelHeight, getWidth(), labelHeight);
    nameLabel->toFront (false);
}

void BarSlider::AsynchronousValueChanged (ParameterValueObject* changed)
{
    // The value comes from the slider's own parameter; the argument serves for the identity check.
    if (parameter != nullptr && changed != nullptr && parameter->HasSameIdentifier (changed))
        setValue (parameter->GetValueAsDouble(), juce::sendNotificationAsync);
}
