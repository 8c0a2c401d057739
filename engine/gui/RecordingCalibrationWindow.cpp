/*
 * Runs the latency test dialog on a short poll of the server. The constructor fills the lists,
 * listens to them and starts the timer; each tick reads the running flag and passes it to
 * ShowState, which locks or frees the lists and updates the button and result texts. The calibrate
 * button sends the opposite flag and shows it straight away. A changed list is compared with the
 * stored options, and the audio device is set again only when something differs.
 */
#include "engine/gui/RecordingCalibrationWindow.h"

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "engine/gui/AudioDeviceLists.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/UiScheme.h"

namespace
{
bool ReadFlag (int function)
{
    return CallServerDirect (DT_RECORDING_CALIBRATION, function).GetBool();
}

int SelectedChannel (const DropDownListBox& box)
{
    // The channel is the value stored with the selected item, not its index; -1 means that nothing
    // is selected.
    return box.GetSelectedIndex() < 0 ? -1 : box.GetSelectedValue().GetInt();
}
} // namespace

RecordingCalibrationWindow::RecordingCalibrationWindow()
    : CommonDialog (TRANS ("Audio Latency Tester")),
      inputLowBox (TRANS ("Audio Input Low"), true, true),
      inputHighBox (TRANS ("Audio Input High"), true, true),
      outputLowBox (TRANS ("Audio Output Low"), true, true),
      outputHighBox (TRANS ("Audio Output High"), true, true),
      calibrateButton (TRANS ("Run Calibration"))
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("RecordingCalibrationWindow");
    const auto& m = GetDrawingMetrics();
    const auto text = GetDrawingPalette().GetRoles().text;

    deviceBox = CreateAudioDeviceList (TRANS ("Audio Device"));
    for (auto* box : { deviceBox.get(), &inputLowBox, &inputHighBox, &outputLowBox, &outputHighBox })
    {
        box->SetShowArrows (false);
        box->SetTransparentBackground();
        box->AddListener (this);
        addAndMakeVisible (box);
    }
    const auto& options = GetOptions();
    FillChannelLists (options.input_channel_low.load(), options.input_channel_high.load(), options.output_channel_low.load(),
                      options.output_channel_high.load());

    calibrateButton.addListener (this);
    addAndMakeVisible (calibrateButton);

    inputMeter.SetTarget (DT_GLOBAL, DF_AUDIO_INPUT_VU, -1);
    inputMeter.SetStereo (false);
    addAndMakeVisible (inputMeter);
    inputMeter.StartMetering();

    volumeLabel.setText (TRANS ("Volume"), juce::dontSendNotification);
    volumeKnob.SetTarget (DT_RECORDING_CALIBRATION, DF_POST_GAIN, -1);
    volumeKnob.SetServerControlled();
    // The first value is fetched by hand so that the knob opens at the gain the server holds now.
    volumeKnob.SetValue (CallServerDirect (DT_RECORDING_CALIBRATION, DF_POST_GAIN).GetDouble());
    addAndMakeVisible (volumeKnob);

    // Twice the engine's block size: a block of 256 shows 512.
    minimumLabel.setText (TRANS ("Min Latency") + " : " + juce::String (2 * GetEngineBlockSize()), juce::dontSendNotification);
    for (auto* label : { &volumeLabel, &minimumLabel, &resultLabel })
    {
        label->setColour (juce::Label::textColourId, text);
        label->setFont (GetSchemeFont (2));
        label->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (label);
    }
    volumeLabel.setJustificationType (juce::Justification::centredRight);

    // Choices take effect as they are made, so there is nothing to cancel and the OK button
    // becomes Close.
    GetCancelButton().setVisible (false);
    GetOkButton().setButtonText (TRANS ("Close"));

    const int width = 6 * m.unitSize + 2 * m.dialogSpacing;
    const int labelled = m.labelHeight + m.menuRowHeight + m.dialogSpacing;
    // The sum follows LayoutContent row by row: the top row, three labelled lists, the button row
    // and the result row, with one more row left free at the bottom. A row added there must be
    // added here too.
    setSize (width, m.menuRowHeight + m.dialogSpacing + 3 * labelled + juce::jmax (2 * m.buttonHeight, m.knobSize)
                        + m.dialogSpacing + m.menuRowHeight + m.dialogSpacing + m.menuRowHeight + m.dialogSpacing);
    // A run may already be going when the window opens, so the first state is read from the server
    // rather than assumed.
    ShowState (ReadFlag (DF_PLAY));
    startTimer (pollMs);
}

RecordingCalibrationWindow::~RecordingCalibrationWindow()
{
    // Needed when the window is destroyed without CloseDialog, which otherwise stops the timer.
    stopTimer();
}

void RecordingCalibrationWindow::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    // Two columns with one gap between them: a width of 410 and a spacing of 10 give a half of
    // 200, and the right column starts 210 after x.
    const int x = m.dialogSpacing, width = getWidth() - 2 * m.dialogSpacing, half = (width - m.dialogSpacing) / 2;
    int y = m.menuRowHeight + m.dialogSpacing;

    y += m.labelHeight;
    deviceBox->setBounds (x, y, width, m.menuRowHeight);
    y += m.menuRowHeight + m.dialogSpacing + m.labelHeight;
    inputLowBox.setBounds (x, y, half, m.menuRowHeight);
    inputHighBox.setBounds (x + half + m.dialogSpacing, y, half, m.menuRowHeight);
    y += m.menuRowHeight + m.dialogSpacing + m.labelHeight;
    outputLowBox.setBounds (x, y, half, m.menuRowHeight);
    outputHighBox.setBounds (x + half + m.dialogSpacing, y, half, m.menuRowHeight);
    y += m.menuRowHeight + m.dialogSpacing;

    // The button with the input meter beside it; the tone's volume at the right.
    const int rowHeight = juce::jmax (2 * m.buttonHeight, m.knobSize);
    const int meterWidth = juce::jmax (m.minimumMeterWidth, m.unitSize / 4);
    // The button gives up the meter's width and a border, so that the two together fill the left
    // column exactly.
    calibrateButton.setBounds (x, y, half - meterWidth - m.border, rowHeight);
    inputMeter.setBounds (x + half - meterWidth, y, meterWidth, rowHeight);
    volumeKnob.setBounds (x + width - m.knobSize, y + (rowHeight - m.knobSize) / 2, m.knobSize, m.knobSize);
    volumeLabel.setBounds (x + half + m.dialogSpacing, y + (rowHeight - m.menuRowHeight) / 2,
                           width - half - m.dialogSpacing - m.knobSize, m.menuRowHeight);
    y += rowHeight + m.dialogSpacing;

    minimumLabel.setBounds (x, y, half, m.menuRowHeight);
    resultLabel.setBounds (x + half + m.dialogSpacing, y, half, m.menuRowHeight);
}

void RecordingCalibrationWindow::paint (juce::Graphics& g)
{
    CommonDialog::paint (g);
}

void RecordingCalibrationWindow::CloseDialog (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    // A second call must neither send another stop nor finish the dialog twice.
    if (IsFinished())
        return;
    stopTimer();
    // Sent without asking whether a test is running, since false is the wanted state either way.
    CallServer (DT_RECORDING_CALIBRATION, DF_PLAY, {}, ServerValue::FromBool (false));
    CommonDialog::CloseDialog (result);
}

void RecordingCalibrationWindow::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (button == &calibrateButton)
    {
        // The server's flag decides, not shownRunning, which can be a whole poll old: if the run
        // has just ended by itself, this click starts a new one.
        const bool running = ReadFlag (DF_PLAY);
        CallServer (DT_RECORDING_CALIBRATION, DF_PLAY, {}, ServerValue::FromBool (! running));
        // Locks the lists at once instead of up to 50 ms later; the next tick reads the server's
        // own flag again.
        ShowState (! running);
        return;
    }
    CommonDialog::buttonClicked (button);
}

void RecordingCalibrationWindow::timerCallback()
{
    ShowState (ReadFlag (DF_PLAY));
}

void RecordingCalibrationWindow::ShowState (bool running)
{
    // The device and its channels must not change under a measurement.
    for (auto* box : { deviceBox.get(), &inputLowBox, &inputHighBox, &outputLowBox, &outputHighBox })
        box->setEnabled (! running);

    // The last result stays on show once the run ends; the first poll after the end shows the
    // final one, which a run that ended between two polls would otherwise never show.
    const auto latency = CallServerDirect (DT_RECORDING_CALIBRATION, DF_LATENCY).GetInt();
    // Must be worked out before shownRunning is overwritten. A run seen at one call and gone at
    // the next sets it for that one call; later idle calls leave the latency text alone.
    const bool justEnded = shownRunning && ! running;
    shownRunning = running;
    // A latency of 0 or less is no result, so the label keeps its earlier text.
    if ((running || justEnded) && latency > 0)
        resultLabel.setText (TRANS ("Recording Latency") + " : " + juce::String (latency), juce::dontSendNotification);
    // A run that failed says why (the processor words it at the tick after the run's end).
    if (! running)
    {
        // The argument 1 asks for the failure text; the same function without it gives the
        // button's text during a run. This comes after the latency step so that a failure replaces
        // a latency just written.
        const auto failure = CallServerDirect (DT_RECORDING_CALIBRATION, DF_DESCRIPTION, ServerValue::FromInt (1)).GetString();
        if (failure.isNotEmpty() && resultLabel.getText() != failure)
            resultLabel.setText (failure, juce::dontSendNotification);
    }

    const auto text = running ? CallServerDirect (DT_RECORDING_CALIBRATION, DF_DESCRIPTION).GetString() : TRANS ("Run Calibration");
    // Polled twenty times a second, so the text is set only when it differs.
    if (calibrateButton.getButtonText() != text)
        calibrateButton.setButtonText (text);
}

void RecordingCalibrationWindow::FillChannelLists (int inputLow, int inputHigh, int outputLow, int outputHigh)
{
    FillInputDeviceList (inputLowBox, lowChannelList, inputLow);
    FillInputDeviceList (inputHighBox, highChannelList, inputHigh);
    FillOutputDeviceList (outputLowBox, lowChannelList, outputLow);
    FillOutputDeviceList (outputHighBox, highChannelList, outputHigh);
}

void RecordingCalibrationWindow::ChangeDevice (const juce::String& name)
{
    const int inputLow = SelectedChannel (inputLowBox), inputHigh = SelectedChannel (inputHighBox);
    int outputLow = SelectedChannel (outputLowBox), outputHigh = SelectedChannel (outputHighBox);
    // An output without a selection falls back to channel 0 for the low bound and 1 for the high
    // one, whereas an unselected input is passed on as -1.
    if (outputLow < 0)
        outputLow = 0;
    if (outputHigh < 0)
        outputHigh = 1;
    SetAudioDevice (name, inputLow, inputHigh, outputLow, outputHigh, 0);
}

void RecordingCalibrationWindow::DropDownSelectionChanged (DropDownListBox* box)
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto& options = GetOptions();
    if (box == deviceBox.get())
    {
        // The last item stands for no device, as does an empty selection: with four items, index 3
        // gives the empty name.
        const bool none = deviceBox->GetSelectedIndex() < 0 || deviceBox->GetSelectedIndex() == deviceBox->GetNumItems() - 1;
        const auto name = none ? juce::String() : deviceBox->GetSelectedText();
        // Picking the device already stored must not set it again.
        if (name == options.audio_device_name.Get())
            return;
        // Read before the device changes and the lists are refilled, so that the chosen channels
        // carry over to the new device's lists.
        const int inputLow = SelectedChannel (inputLowBox), inputHigh = SelectedChannel (inputHighBox);
        const int outputLow = SelectedChannel (outputLowBox), outputHigh = SelectedChannel (outputHighBox);
        ChangeDevice (name);
        FillChannelLists (inputLow, inputHigh, outputLow, outputHigh);
        return;
    }

    // One differing bound is enough to set the device again with all four; an event that leaves
    // every box equal to the options ends here.
    if (SelectedChannel (inputLowBox) != options.input_channel_low.load()
        || SelectedChannel (inputHighBox) != options.input_channel_high.load()
        || SelectedChannel (outputLowBox) != options.output_channel_low.load()
        || SelectedChannel (outputHighBox) != options.output_channel_high.load())
    {
        // The chosen device, not the stored name, which a pending reopen has cleared.
        const bool none = deviceBox->GetSelectedIndex() < 0 || deviceBox->GetSelectedIndex() == deviceBox->GetNumItems() - 1;
        ChangeDevice (none ? juce::String() : deviceBox->GetSelectedText());
    }
}
