#pragma once

#include "model/ControllerAction.h"
#include "ui/KnobFamily.h"
#include "ui/PropertiesDialog.h"

/** Shows and edits one learned controller mapping. The dialog keeps the action alive while it
    is open (an unlearn may drop it from the map meanwhile), edits its own controls and writes
    them into the action on Ok, under the server lock the engine reads it with. Message thread. */
class ControllerPropertiesDialog : public PropertiesDialog
{
public:
    static constexpr int typeRadioGroup = 101;

    explicit ControllerPropertiesDialog (ControllerAction::Ptr action);
    ~ControllerPropertiesDialog() override;

    void buttonClicked (juce::Button* button) override;

    /** Encoder sensitivity (0.01 to 4) and knob position (0 to 1): the left half of the knob
        covers 0.01 to 1, the right half 1 to 4. */
    static double SensitivityToKnob (double sensitivity) noexcept;
    static double KnobToSensitivity (double knob) noexcept;

    ControllerAction* GetAction() const noexcept { return action.get(); }
    juce::Label& GetInfoLabel() noexcept { return infoLabel; }
    ButtonControl& GetPotToggle() noexcept { return potToggle; }
    ButtonControl& GetToggleButtonToggle() noexcept { return toggleButtonToggle; }
    ButtonControl& GetMomentaryToggle() noexcept { return momentaryToggle; }
    ButtonControl& GetEncoderToggle() noexcept { return encoderToggle; }
    ButtonControl& GetSoftTakeoverToggle() noexcept { return softTakeoverToggle; }
    ButtonControl& GetInvertToggle() noexcept { return invertToggle; }
    KnobWithLabel& GetSensitivityKnob() noexcept { return sensitivityKnob; }
    KnobWithLabel& GetLowRangeKnob() noexcept { return lowRangeKnob; }
    KnobWithLabel& GetHighRangeKnob() noexcept { return highRangeKnob; }

private:
    void WriteAction();

    ControllerAction::Ptr action;
    juce::Label infoLabel;
    ButtonControl potToggle, toggleButtonToggle, momentaryToggle, encoderToggle, softTakeoverToggle, invertToggle;
    KnobWithLabel sensitivityKnob, lowRangeKnob, highRangeKnob;
};
