/*
 * Copies one controller mapping into toggles and knobs, lets the user change those, and copies
 * them back when Ok is pressed. The constructor reads the action once under the server lock and
 * then builds the rows from local copies, so the lock is not held during layout. Until WriteAction
 * runs the action is untouched, which is what makes leaving without Ok a cancel. Sensitivity
 * passes through a pair of conversion functions that must stay inverses of each other.
 */
#include "ui/ControllerPropertiesDialog.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"

namespace
{
void PrepareToggle (ButtonControl& toggle, bool on)
{
    toggle.stopTimer();
    toggle.setClickingTogglesState (true);
    const auto text = GetDrawingPalette().GetRoles().text;
    toggle.setColour (juce::TextButton::textColourOffId, text);
    toggle.setColour (juce::TextButton::textColourOnId, text);
    // Filling the dialog is not a user edit, so no listener is told.
    toggle.setToggleState (on, juce::dontSendNotification);
}

void PrepareKnob (KnobWithLabel& knob, double value, int width, int height)
{
    knob.SetMinimum (0.0);
    knob.SetMaximum (1.0);
    knob.SetValue (value);
    knob.setSize (width, height);
}
}

// Two straight lines meet at sensitivity 1, the middle of the knob: 0.5 gives 0.25, 1 gives 0.5,
// 2.5 gives 0.75 and 4 gives 1. Changing one slope means changing KnobToSensitivity too, or
// opening the dialog and pressing Ok would alter the stored value.
double ControllerPropertiesDialog::SensitivityToKnob (double s) noexcept
{
    return s <= 1.0 ? s / 2.0 : (s - 1.0) / 6.0 + 0.5;
}

double ControllerPropertiesDialog::KnobToSensitivity (double k) noexcept
{
    // The floor keeps the sensitivity above zero: knob 0 gives 0.01 and knob 0.25 gives 0.5. On
    // the right half 0.75 gives 0.25 * 6 + 1 = 2.5.
    return k <= 0.5 ? juce::jmax (0.01, 2.0 * k) : (k - 0.5) * 6.0 + 1.0;
}

ControllerPropertiesDialog::ControllerPropertiesDialog (ControllerAction::Ptr actionToEdit)
    : PropertiesDialog ("Learn Properties", false),
      action (std::move (actionToEdit)),
      infoLabel ("link description"),
      potToggle ("Pot (Knob, Slider)"),
      toggleButtonToggle ("Toggle Button"),
      momentaryToggle ("Momentary Button"),
      encoderToggle ("Encoder"),
      softTakeoverToggle ("Soft Takeover"),
      invertToggle ("Invert"),
      sensitivityKnob ("Sensitivity"),
      lowRangeKnob ("Low Range"),
      highRangeKnob ("High Range")
{
    // The constructor argument has been moved from by now, so everything below goes through the
    // member.
    jassert (action != nullptr);
    SetTitle ("MIDI Learn Properties");
    const auto& m = GetDrawingMetrics();
    SetRowIndent (m.dialogSpacing);
    AddSpace (m.dialogSpacing + m.sliderMargin);
    const int width = 6 * m.unitSize, narrow = width / 3, item = m.menuRowHeight;

    // The values are read once, under the lock the engine changes them with.
    int code = 0, productId = 0, type = 0;
    float sensitivity = 1.0f, low = 0.0f, high = 1.0f;
    bool softTakeover = false, invert = false;
    {
        const ScopedServerLock sl;
        code = action->GetControlCode();
        productId = action->GetProductId();
        type = action->GetType();
        sensitivity = action->GetEncoderSensitivity();
        low = action->GetLowRange();
        high = action->GetHighRange();
        softTakeover = action->GetSoftTakeover();
        invert = action->GetInvert();
    }

    // The control code packs channel and controller number as channel * 128 + number, with the
    // channel counted from 0. Code 300 shows as CC 44 on channel 3, since 300 = 2 * 128 + 44.
    infoLabel.setText ("MIDI CC: " + juce::String (code % 128) + "  ch: " + juce::String (code / 128 + 1),
                       juce::dontSendNotification);
    infoLabel.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    infoLabel.setFont (GetSchemeFont (2));
    AddProperty (&infoLabel, TRANS ("Info"), width, item);

    for (auto* toggle : { &potToggle, &toggleButtonToggle, &momentaryToggle, &encoderToggle })
    {
        PrepareToggle (*toggle, false);
        // Sharing one group id makes the four types exclusive: switching one on switches the
        // others off. It is set while all four are off, so joining the group changes no state.
        toggle->setRadioGroupId (typeRadioGroup, juce::dontSendNotification);
    }
    // The pot is on unless the type names another of the four (an absolute control reads as a pot).
    const bool other = type == ControllerAction::toggleButton || type == ControllerAction::momentaryButton
                       || type == ControllerAction::encoder;
    potToggle.setToggleState (! other, juce::dontSendNotification);
    toggleButtonToggle.setToggleState (type == ControllerAction::toggleButton, juce::dontSendNotification);
    momentaryToggle.setToggleState (type == ControllerAction::momentaryButton, juce::dontSendNotification);
    encoderToggle.setToggleState (type == ControllerAction::encoder, juce::dontSendNotification);
    AddProperty (&potToggle, TRANS ("Hardware Type:"), width, item);
    AddProperty (&toggleButtonToggle, {}, width, item);
    AddProperty (&momentaryToggle, {}, width, item);

    encoderToggle.setSize (narrow, item);
    // With a product id above 0 the encoder choice is locked; WriteAction tests this enabled state
    // again before it touches the type.
    encoderToggle.setEnabled (productId <= 0);
    PrepareKnob (sensitivityKnob, SensitivityToKnob (sensitivity), narrow, item + m.sliderMargin);
    AddPropertyRow ({ &encoderToggle, &sensitivityKnob }, {}, width, item + m.sliderMargin);
    AddSpace (m.sliderMargin);

    PrepareToggle (softTakeoverToggle, softTakeover);
    softTakeoverToggle.setSize (narrow, item);
    PrepareKnob (lowRangeKnob, low, narrow, item + m.sliderMargin);
    PrepareKnob (highRangeKnob, high, narrow, item + m.sliderMargin);
    AddPropertyRow ({ &softTakeoverToggle, &lowRangeKnob, &highRangeKnob }, TRANS ("Pot Properties"), width,
                    item + m.sliderMargin);

    PrepareToggle (invertToggle, invert);
    AddProperty (&invertToggle, {}, width, item);

    setSize (width + 2 * m.dialogSpacing,
             2 * m.dialogSpacing + 5 * m.sliderMargin + 12 * m.textMargin + 9 * item);
}

ControllerPropertiesDialog::~ControllerPropertiesDialog() = default;

void ControllerPropertiesDialog::buttonClicked (juce::Button* button)
{
    if (button == &GetOkButton())
    {
        // The controls must be read into the action before the dialog closes.
        WriteAction();
        CloseDialog (1);
        return;
    }
    PropertiesDialog::buttonClicked (button);
}

// Stores every control in the action under one lock, so the engine cannot see a mapping with only
// some of its new values.
void ControllerPropertiesDialog::WriteAction()
{
    const ScopedServerLock sl;
    action->SetSoftTakeover (softTakeoverToggle.getToggleState());
    action->SetInvert (invertToggle.getToggleState());
    action->SetLowRange ((float) lowRangeKnob.GetValue());
    action->SetHighRange ((float) highRangeKnob.GetValue());
    action->SetEncoderSensitivity ((float) KnobToSensitivity (sensitivityKnob.GetValue()));

    // Taken before any setType call, because the type being replaced is what gets stored as the
    // old type.
    const int type = action->GetType();
    const auto setType = [this] (int newType, int oldType) {
        action->SetType (newType);
        action->SetOldType (oldType);
    };
    if (potToggle.getToggleState())
        setType (ControllerAction::pot, type);
    else if (momentaryToggle.getToggleState())
        setType (ControllerAction::momentaryButton, type);
    else if (toggleButtonToggle.getToggleState())
        setType (ControllerAction::toggleButton, type);
    else if (encoderToggle.isEnabled())
    {
        // Reached when none of the other three is on. An enabled encoder that is off as well means
        // no type is selected, and the action then returns to its old type.
        if (encoderToggle.getToggleState())
            setType (ControllerAction::encoder, type);
        else
            setType (action->GetOldType(), action->GetOldType());
    }
    // A disabled, switched-on encoder keeps its type.
}
