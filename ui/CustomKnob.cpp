/*
 * Implements a knob bound to one parameter, and the label below it that alternates between name
 * and value. A mouse drag becomes a proportion of the knob's travel, goes into the parameter, and
 * the slider is then set to what the parameter kept; that change reaches the label through the
 * slider's listener list. Changes from elsewhere arrive through the parameter's asynchronous
 * listener and refresh range, skew and value. SetRange and SetSkew also write to the parameter,
 * while RefreshFromParameter must touch just the slider.
 */
#include "ui/CustomKnob.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "server/DataTypes.h"
#include "ui/ClickTests.h"
#include "ui/UiScheme.h"

NameAndValueLabel::NameAndValueLabel (juce::Slider& slider, const juce::String& labelName, const juce::String& text)
    : juce::Label (labelName, text), knob (slider)
{
    knob.addListener (this);
    setFont (GetSchemeFont (2));
    setJustificationType (juce::Justification::centred);
    SetName (text);
}

NameAndValueLabel::~NameAndValueLabel()
{
    // The label holds a plain reference to the slider, so it has to leave the listener list before
    // it dies, and the slider must outlive it.
    knob.removeListener (this);
}

void NameAndValueLabel::SetName (const juce::String& text)
{
    nameText = text;
    setName (text);
    setText (text, juce::dontSendNotification);
    repaint();
}

// Turns a value into display text according to the secondary units. With ":1" the value 0.75 is
// shown as the ratio 1 / (1 - 0.75), "4.0:1", and 1 as an infinite ratio. With "1/" the reciprocal
// is shown as a note length, possibly triplet or dotted. Other values are printed as they are,
// shortened to thousands from 1000 upwards: 1500 with "Hz" reads "1.50 kHz".
juce::String NameAndValueLabel::FormatValue (double x, const juce::String& units, const juce::String& secondaryUnits)
{
    auto prefix = secondaryUnits;
    juce::String mark;
    if (prefix == ":1")
    {
        const double h = 1.0 / (1.0 - x);
        prefix = (std::isinf (h) ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")) : juce::String (h, 1)) + ":";
        x = 1.0;
    }
    else
    {
        if (prefix == "1/" || prefix == "1:")
        {
            x = 1.0 / x;
            const auto whole = [] (double v) { return std::abs (v - std::round (v)) < 1e-9; };
            // A reciprocal divisible by 3 is a triplet: 1/12 becomes 12, then 12 * 2 / 3 = 8, and
            // reads "1/8 t". The tolerance in the test absorbs the rounding of the division.
            if (whole (x / 3.0))
            {
                x = x * 2.0 / 3.0;
                mark = "t ";
            }
            // A reciprocal that is a whole number of thirds is a dotted note: 0.375 becomes 2.667,
            // three times that is 8, and 1.5 * 2.667 = 4 reads "1/4 d". The triplet step leaves a
            // whole number, so both marks cannot apply.
            if (! whole (x) && std::abs (3.0 * x - std::trunc (3.0 * x)) < 0.1)
            {
                x = 1.5 * x;
                mark = "d ";
            }
        }
        // Milliseconds are left in full, so 1500 stays "1500 ms".
        if (x >= 1000.0 && units != "ms")
        {
            mark = "k";
            x /= 1000.0;
        }
    }
    const bool isWhole = std::abs (x - std::round (x)) < 1e-9;
    return prefix + (isWhole ? juce::String (juce::roundToInt (x)) : juce::String (x, 2)) + " " + mark + units;
}

void NameAndValueLabel::ShowValue (double value)
{
    juce::String text;
    if (auto* custom = dynamic_cast<CustomKnob*> (&knob))
    {
        auto* p = custom->GetParameter();
        // While the automator runs the label keeps its present text instead of flickering with
        // each step.
        if (p != nullptr && p->GetAutomatorState())
            return;
        text = p != nullptr ? FormatValue (value, p->GetUnits(), p->GetSecondaryUnits()) : juce::String (value, 2);
    }
    else
        text = juce::String (value, 2);
    setText (text, juce::sendNotificationAsync);
    // Starting a running timer restarts it, so during a drag the name comes back one second after
    // the last change.
    startTimer (valueShownMs);
}

void NameAndValueLabel::timerCallback()
{
    setText (nameText, juce::sendNotificationAsync);
    stopTimer();
}

void NameAndValueLabel::sliderValueChanged (juce::Slider* slider)
{
    ShowValue (slider->getValue());
}

void NameAndValueLabel::paint (juce::Graphics& g)
{
    const float alpha = isEnabled() ? 1.0f : 0.5f;
    g.fillAll (findColour (backgroundColourId));
    g.setColour (findColour (textColourId).withMultipliedAlpha (alpha));
    g.setFont (getFont());
    g.drawFittedText (getText(), getLocalBounds(), juce::Justification::centred, 1, minimumHorizontalScale);
    g.setColour (findColour (outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth() - 1.0f, (float) getHeight()), 1.0f);
}

void NameAndValueLabel::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // Sits two pixels below the component it follows and takes over its width.
    setBounds (component.getX(), component.getBottom() + 2, component.getWidth(), GetDrawingMetrics().sliderMargin);
}

//==================================================================================================
CustomKnob::CustomKnob (const juce::String& name, ParameterValueObject* newParameter) : juce::Slider (name)
{
    Construct();
    SetParameter (newParameter);
    UpdateNameLabel();
    // Names flow one way per constructor: here a nameless parameter takes the knob's name, while
    // in the other constructor the knob takes the parameter's.
    if (parameter != nullptr && parameter->GetName().isEmpty())
        parameter->SetName (name);
}

CustomKnob::CustomKnob (ParameterValueObject* newParameter)
{
    Construct();
    SetParameter (newParameter);
    UpdateNameLabel();
    if (parameter != nullptr)
        SetKnobName (parameter->GetName());
}

// Setup shared by both constructors. It must precede SetParameter, which replaces the placeholder
// index set here with the parameter's own.
void CustomKnob::Construct()
{
    SetOwnerComponent (this);
    SetTarget (DT_PLUGIN, DF_PLUGIN_PARAMETER, -1);
    SetMidiLearn (true, false);
    setWantsKeyboardFocus (false);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 40, 15);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
}

CustomKnob::~CustomKnob()
{
    // The parameter is reference counted and may outlive the knob, so it must forget this listener
    // first. The label goes next, while the slider it unregisters from still exists.
    if (parameter != nullptr)
        parameter->RemoveAsynchronousListener (this);
    parameter = nullptr;
    nameLabel.reset();
    ClearAsynchronousListenerReferences();
}

void CustomKnob::SetParameter (ParameterValueObject* newParameter)
{
    // Null is ignored rather than treated as unbinding, so the knob stays with its present
    // parameter.
    if (newParameter == nullptr)
        return;
    SetIndex (newParameter->GetIndex());
    if (parameter != nullptr)
        parameter->RemoveAsynchronousListener (this);
    // Read before the range and skew are set below, as those calls adjust the slider and write to
    // the parameter.
    const double start = newParameter->GetAutomatorState() ? newParameter->GetAutomatorValue()
                                                           : newParameter->GetValueAsDouble();
    // Assigned before SetRange and SetSkew, which write to whichever parameter is current; the old
    // one would otherwise receive the new range.
    parameter = newParameter;
    parameter->AddAsynchronousListener (this);
    SetRange (parameter->GetMinimumAsDouble(), parameter->GetMaximumAsDouble(), 0.0);
    SetSkew (parameter->GetSkew());
    setValue (start, juce::dontSendNotification);
}

void CustomKnob::SetRange (double minimum, double maximum, double interval)
{
    // The slider needs a maximum above its minimum, so an empty range is widened by a tiny amount.
    // The parameter is given the limits as they came.
    setRange (minimum, juce::jmax (maximum, minimum + 1e-9), interval);
    if (parameter != nullptr)
        parameter->SetRange (minimum, maximum);
}

void CustomKnob::SetSkew (double skew)
{
    setSkewFactor (skew);
    if (parameter != nullptr)
        parameter->SetSkew (skew);
}

void CustomKnob::SetKnobName (const juce::String& text)
{
    setName (text);
    UpdateNameLabel();
}

void CustomKnob::UpdateNameLabel()
{
    if (nameLabel != nullptr)
    {
        nameLabel->SetName (getName());
        nameLabel->setVisible (true);
    }
    else
    {
        nameLabel = std::make_unique<NameAndValueLabel> (*this, "SliderName-nameLabel", getName());
        addAndMakeVisible (nameLabel.get());
        nameLabel->setJustificationType (getSliderStyle() == LinearVertical ? juce::Justification::centredLeft
                                                                            : juce::Justification::centred);
    }
    // A new or renamed label has no position until the layout runs.
    resized();
}

double SnapToParameter (ParameterValueObject* parameter, double attemptedValue)
{
    // A missing parameter or a negative quantisation index means there are no steps to snap to.
    if (parameter == nullptr || parameter->GetQIndex() < 0)
        return attemptedValue;
    parameter->SetValue (attemptedValue, ParameterValueObject::notifyAll);
    return parameter->GetValueAsDouble();
}

double CustomKnob::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    return SnapToParameter (parameter.get(), attemptedValue);
}

// Replaces the slider's own press handling: a right click opens the menu, a pending learn uses up
// the click, and otherwise the drag begins and takes effect at once.
void CustomKnob::mouseDown (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (IsRightClick (event))
    {
        ShowContextMenu();
        return;
    }
    if (HandleLearnClick() || parameter == nullptr)
        return;
    // Drags work in knob travel, not in parameter proportion, so the skew is applied here and
    // removed again in SetValueFromMouse.
    dragStartProportion = parameter->ApplySkew ((float) parameter->GetNormalisedValue());
    SetValueFromMouse (event);
}

void CustomKnob::mouseDrag (const juce::MouseEvent& event)
{
    if (parameter != nullptr && ! event.mods.isRightButtonDown())
        SetValueFromMouse (event);
}

void CustomKnob::SetValueFromMouse (const juce::MouseEvent& event)
{
    const auto style = getSliderStyle();
    double p;
    if (style == LinearVertical)
    {
        const double m = 1.5 * GetDrawingMetrics().sliderMargin;
        // The name and a five pixel gap are left out of the travel. With height 220 and m = 15 the
        // travel is 200 pixels, so a press at y = 100 gives 0.5.
        p = ((double) getHeight() - event.y - m - 5.0) / ((double) getHeight() - m - 5.0);
    }
    else if (style == LinearHorizontal)
        p = (double) event.x / juce::jmax (1, getWidth());
    else
        p = dragStartProportion - (double) event.getDistanceFromDragStartY() / rotaryDragPixels;
    // Dragging past either end holds the limit. For a rotary knob, moving up 50 pixels from 0.4
    // gives 0.4 + 50 / 200 = 0.65.
    p = juce::jlimit (0.0, 1.0, p);
    if (parameter->GetSkew() != 1.0)
        p = parameter->RemoveSkew ((float) p);
    // A running automator owns the value, so the drag moves its value instead of competing with
    // it.
    if (parameter->GetAutomatorState())
        parameter->SetAutomatorValue (p);
    else
        parameter->SetNormalisedValueWithNotification (p, ParameterValueObject::notifyAll);
    // Reads back rather than using p, so the knob shows what the parameter actually stored.
    setValue (parameter->GetValueAsDouble(), juce::sendNotificationAsync);
}

int CustomKnob::NameLabelHeight() { return (int) (1.5 * (int) GetDrawingMetrics().fontHeights[1]); }

void CustomKnob::resized()
{
    juce::Slider::resized();
    if (nameLabel == nullptr)
        return;
    const int b = NameLabelHeight();
    const auto style = getSliderStyle();
    if (style == RotaryHorizontalDrag || style == RotaryVerticalDrag || style == RotaryHorizontalVerticalDrag
        || style == LinearHorizontal || style == LinearVertical)
    {
        nameLabel->setBounds (0, getHeight() - b, getWidth(), b);
        nameLabel->setVisible (true);
        nameLabel->toFront (false);
        // The name takes the bottom of the knob: a square rotary knob is made taller by the name,
        // so that its dial keeps the whole width (laying it out again, no longer square).
        const bool rotary = style != LinearHorizontal && style != LinearVertical;
        if (rotary && getWidth() > 0 && getWidth() == getHeight())
            setSize (getWidth(), getHeight() + b);
    }
}

void CustomKnob::visibilityChanged()
{
    if (isVisible())
        UpdateNameLabel();
    else if (nameLabel != nullptr)
        nameLabel->setVisible (false);
}

void CustomKnob::ServerValueChanged (const ServerNotification& notification)
{
    if (notification.function == DF_LEARN)
        repaint();
}

void CustomKnob::SetParameterTarget (int parameterIndex)
{
    BaseGuiControl::SetParameterTarget (parameterIndex);
    repaint();
}

void CustomKnob::AsynchronousValueChanged (ParameterValueObject* changed)
{
    // Compared by identifier, so a different object standing for the same parameter also triggers
    // a refresh.
    if (parameter != nullptr && changed != nullptr && parameter->HasSameIdentifier (changed))
        RefreshFromParameter();
}

// Pulls range, skew and value from the parameter. It uses the slider's own setters, since SetRange
// and SetSkew would write the same data back to the parameter being read.
void CustomKnob::RefreshFromParameter()
{
    if (parameter == nullptr)
        return;
    setRange (parameter->GetMinimumAsDouble(), juce::jmax (parameter->GetMaximumAsDouble(), parameter->GetMinimumAsDouble() + 1e-9), 0.0);
    setSkewFactor (parameter->GetSkew());
    setValue (parameter->GetValueAsDouble(), juce::sendNotificationAsync);
    // Reduced to letters, digits and underscores, and used just when the knob has no name yet, so
    // a name given explicitly stays.
    const auto identifier = parameter->GetName().retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    if (identifier.isNotEmpty() && getName().isEmpty())
        SetKnobName (identifier);
}
