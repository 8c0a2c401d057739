#pragma once

#include "ui/ButtonControl.h"
#include "ui/FloatingWindow.h"
#include "ui/KnobControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The transport bar's metronome settings: click on play, click while recording, click volume and
    pre-roll. Each control is bound to its server address; the window keeps nothing itself.
    Message thread. */
class MetronomeWindow : public FloatingWindow
{
public:
    MetronomeWindow();

    void UpdateGui (const ServerNotification& notification) override;
    void PaintContent (juce::Graphics& g) override;

    ButtonControl& GetOnPlayToggle() noexcept { return onPlay; }
    ButtonControl& GetOnRecordToggle() noexcept { return onRecord; }
    ButtonControl& GetPreRollToggle() noexcept { return preRoll; }
    KnobControl& GetVolumeKnob() noexcept { return volume; }

private:
    struct Layout;
    void SetUpToggle (ButtonControl& toggle, int dataType, int function);

    juce::Label title, onPlayLabel;
    ButtonControl onPlay;
    juce::Label onRecordLabel;
    ButtonControl onRecord;
    juce::Label volumeLabel;
    KnobControl volume;
    juce::Label preRollLabel;
    ButtonControl preRoll;
};
