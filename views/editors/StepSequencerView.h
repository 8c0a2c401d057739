#pragma once

#include "ui/BaseGuiControl.h"
#include "ui/ButtonControl.h"
#include "ui/PatternNameControl.h"
#include "views/editors/DrumKitDropDown.h"
#include "views/editors/StepSequencerControl.h"
#include "views/editors/StepSequencerMenuButton.h"
#include "views/song/AutomationCurveButton.h"
#include "views/song/MidiToolboxWindow.h"
#include "views/song/ToolboxMenuButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The drum pattern editor in the song view's editor area: a top bar with the menu button, the
    drum kit box, the automation-curve button, the pattern's name, the switch between the step
    grid and the piano roll, the edit-tool button and the close button, and the step sequencer's
    body below it. The owner forwards every notification. Message thread. */
class StepSequencerView : public juce::Component,
                          public juce::Button::Listener,
                          public BaseGuiControl
{
public:
    StepSequencerView();
    ~StepSequencerView() override;

    void ShowView();
    void Refresh();
    void UpdateMode();
    void UpdateGui (const ServerNotification& notification);
    void ServerValueChanged (const ServerNotification& notification) override { UpdateGui (notification); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    StepSequencerControl& GetControl() noexcept { return control; }
    StepSequencerMenuButton& GetMenuButton() noexcept { return menuButton; }
    DrumKitDropDown& GetKitBox() noexcept { return kitBox; }
    AutomationCurveButton& GetCurveButton() noexcept { return curveButton; }
    PatternNameControl& GetPatternName() noexcept { return patternName; }
    ButtonControl& GetModeSwitch() noexcept { return modeSwitch; }
    ToolboxMenuButton& GetToolboxButton() noexcept { return toolboxButton; }
    CloseEditorButton& GetCloseButton() noexcept { return closeButton; }

private:
    StepSequencerControl control;
    StepSequencerMenuButton menuButton;
    DrumKitDropDown kitBox;
    AutomationCurveButton curveButton;
    PatternNameControl patternName;
    ButtonControl modeSwitch;
    MidiToolboxWindow toolboxWindow;
    ToolboxMenuButton toolboxButton;
    CloseEditorButton closeButton;
};
