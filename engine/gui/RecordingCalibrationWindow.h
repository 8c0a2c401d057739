#pragma once

#include "ui/ButtonControl.h"
#include "ui/CommonDialog.h"
#include "ui/DropDownListBox.h"
#include "ui/KnobControl.h"
#include "ui/VUMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** "Audio Latency Tester": chooses the audio device and its channel bounds, sets the test
    tone's volume, starts and stops the latency measurement and shows its result. It talks to
    the measurement only through the server (DT_RECORDING_CALIBRATION); closing it stops a run.
    Message thread. */
class RecordingCalibrationWindow : public CommonDialog,
                                   public juce::Timer,
                                   public DropDownListBoxListener
{
public:
    static constexpr int pollMs = 50;

    RecordingCalibrationWindow();
    ~RecordingCalibrationWindow() override;

    void CloseDialog (int result) override;
    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;
    void DropDownSelectionChanged (DropDownListBox* box) override;
    void paint (juce::Graphics& g) override;

    DropDownListBox& GetDeviceBox() noexcept { return *deviceBox; }
    DropDownListBox& GetInputLowBox() noexcept { return inputLowBox; }
    DropDownListBox& GetInputHighBox() noexcept { return inputHighBox; }
    DropDownListBox& GetOutputLowBox() noexcept { return outputLowBox; }
    DropDownListBox& GetOutputHighBox() noexcept { return outputHighBox; }
    ButtonControl& GetCalibrateButton() noexcept { return calibrateButton; }
    KnobControl& GetVolumeKnob() noexcept { return volumeKnob; }
    VUMeter& GetInputMeter() noexcept { return inputMeter; }
    juce::Label& GetResultLabel() noexcept { return resultLabel; }
    juce::Label& GetMinimumLabel() noexcept { return minimumLabel; }

private:
    void ChangeDevice (const juce::String& name);
    void FillChannelLists (int inputLow, int inputHigh, int outputLow, int outputHigh);
    void ShowState (bool running);

    std::unique_ptr<DropDownListBox> deviceBox;
    DropDownListBox inputLowBox, inputHighBox, outputLowBox, outputHighBox;
    ButtonControl calibrateButton;
    VUMeter inputMeter;
    juce::Label volumeLabel;
    KnobControl volumeKnob;
    juce::Label minimumLabel, resultLabel;
    bool shownRunning = false;   // the last poll saw a run: the next one shows its final result
};
