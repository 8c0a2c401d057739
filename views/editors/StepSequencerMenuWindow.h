#pragma once

#include "ui/ButtonControl.h"
#include "ui/ButtonFamily.h"
#include "ui/FloatingWindow.h"
#include "views/editors/DrumClipPatternSizeDropDown.h"
#include "views/editors/GridSizeDropDown.h"
#include "views/editors/PatternSwingButton.h"

/** The step sequencer's menu panel: grid size, pattern size, time signature, snap, swing, and
    the buttons that clear the pattern or the selected drum sound's row. It opens and closes with
    the pattern's menu flag on the server. Message thread. */
class StepSequencerMenuWindow : public FloatingWindow,
                                public juce::Button::Listener
{
public:
    StepSequencerMenuWindow();
    ~StepSequencerMenuWindow() override;

    void Refresh();
    void AboutToShow() override { Refresh(); }
    void UpdateGui (const ServerNotification& notification) override;
    void LayOutContent();
    void ContentResized() override { LayOutContent(); }
    void paintOverChildren (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;

    GridSizeDropDown& GetGridSize() noexcept { return gridSize; }
    DrumClipPatternSizeDropDown& GetPatternSize() noexcept { return patternSize; }
    TimeSignatureButton& GetTimeSignature() noexcept { return timeSignature; }
    ButtonControl& GetSnap() noexcept { return snap; }
    PatternSwingButton& GetSwing() noexcept { return swing; }
    ButtonControl& GetClearAll() noexcept { return clearAll; }
    ButtonControl& GetClearRow() noexcept { return clearRow; }
    juce::Label& GetGridLabel() noexcept { return gridLabel; }
    juce::Label& GetSnapLabel() noexcept { return snapLabel; }
    juce::Label& GetSwingLabel() noexcept { return swingLabel; }

private:
    juce::Label gridLabel, sizeLabel, timeLabel, snapLabel, swingLabel;
    GridSizeDropDown gridSize;
    DrumClipPatternSizeDropDown patternSize;
    TimeSignatureButton timeSignature;
    ButtonControl snap;
    PatternSwingButton swing;
    ButtonControl clearAll { "Clear All" }, clearRow { "Clear Row" };
};
