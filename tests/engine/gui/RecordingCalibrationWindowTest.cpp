// The latency tester as a user meets it: a real window, its button pressed through the window's
// peer, the calls it makes to the server in order, a measurement running on the offline
// device's loopback while the window follows it, a channel bound changing the device, and a
// close stopping the run.

#include "tests/ui/UiHarness.h"
#include "tests/common/TestSupport.h"

#include "app/OptionsData.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/OfflineAudioIODevice.h"
#include "engine/gui/RecordingCalibrationWindow.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CommonDialog.h"
#include "ui/DialogStack.h"

namespace
{
class CalibrationWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.AddTestHandlers ({ DF_ONSCREEN_QWERTY_MODE });
        auto settings = ServerHarness::SteppedDevice();
        settings.bufferSize = 256;
        if (withReturn)
        {
            settings.loopbackDelay = 1000;
            settings.loopbackHum = 0.01;
            settings.loopbackNoise = 0.0001;
        }
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (settings));
        ui.Run ([this] {
            window = new RecordingCalibrationWindow();
            window->SetDialogListener (&results);
            ShowDialog (window);
        });
        ui.Flush();
    }

    void TearDown() override
    {
        ui.Run ([this] { ui.GetDialogs().CloseAllDialogs(); });
        ui.Flush();
    }

    RecordingCalibrationProcessor& Calibration()
    {
        return ui.GetServer().GetServer().GetAudioEngine()->GetCalibrationProcessor();
    }

    /** Runs blocks until the measurement is in the state, then lets the window poll once. */
    void RunUntil (int state, int maxBlocks = 4000)
    {
        for (int i = 0; i < maxBlocks && Calibration().GetState() != state; ++i)
            ui.GetServer().RunBlocks (1);
        ASSERT_EQ (Calibration().GetState(), state);
        ui.Run ([this] { window->timerCallback(); });
    }

    /** The calls to the calibration, in order. */
    juce::StringArray CalibrationCalls()
    {
        juce::StringArray calls;
        for (const auto& line : ui.TakeServerCalls())
            if (line.startsWith ("DT_RECORDING_CALIBRATION"))
                calls.add (line);
        return calls;
    }

    juce::String ButtonText()
    {
        juce::String text;
        ui.Run ([&] { text = window->GetCalibrateButton().getButtonText(); });
        return text;
    }

    bool withReturn = true;
    UiHarness ui;
    DialogResults results;
    RecordingCalibrationWindow* window = nullptr;
};

/** A device whose output never comes back to its input. */
class CalibrationWindowWithoutReturn : public CalibrationWindow
{
protected:
    CalibrationWindowWithoutReturn() { withReturn = false; }
};

TEST_F (CalibrationWindow, TheButtonRunsAMeasurementThatTheWindowFollowsToItsResult)
{
    ui.Run ([this] {
        EXPECT_EQ (window->GetTitle(), "Audio Latency Tester");
        EXPECT_EQ (window->GetCalibrateButton().getButtonText(), "Run Calibration");
        EXPECT_EQ (window->GetMinimumLabel().getText(), "Min Latency : 512");
        EXPECT_EQ (window->GetInputLowBox().GetItemText (1), "2 : Input 2");
        EXPECT_EQ (window->GetOutputHighBox().GetSelectedText(), "2 : Output 2");
        EXPECT_TRUE (window->GetDeviceBox().isEnabled());
        EXPECT_TRUE (UiHarness::MatchesGolden (*window, "calibration_window_idle"));
    });

    ui.RecordEveryCall();
    ui.TakeServerCalls();
    ui.Click (window->GetCalibrateButton(), { 10, 10 });
    ui.Flush();
    // The window's 50 ms poll and the Volume knob's poll read the same values on a busy machine
    // at any time: the click's own calls are its write and the reads that follow it.
    auto calls = CalibrationCalls();
    const int write = calls.indexOf ("DT_RECORDING_CALIBRATION DF_PLAY - bool:true -");
    ASSERT_GE (write, 0) << calls.joinIntoString (" | ");
    calls.removeRange (0, write);
    calls.removeString ("DT_RECORDING_CALIBRATION DF_PLAY - - -");
    calls.removeString ("DT_RECORDING_CALIBRATION DF_POST_GAIN int:-1 - -");
    calls.removeRange (3, calls.size()); // later polls read the result again
    EXPECT_EQ (calls, juce::StringArray ("DT_RECORDING_CALIBRATION DF_PLAY - bool:true -",
                                         "DT_RECORDING_CALIBRATION DF_LATENCY - - -",
                                         "DT_RECORDING_CALIBRATION DF_DESCRIPTION - - -"));
    EXPECT_TRUE (Calibration().IsActive());
    ui.Run ([this] {
        EXPECT_EQ (window->GetCalibrateButton().getButtonText(), "Detecting Noise Floor");
        for (auto* box : { &window->GetDeviceBox(), &window->GetInputLowBox(), &window->GetOutputHighBox() })
            EXPECT_FALSE (box->isEnabled());
    });

    RunUntil (RecordingCalibrationProcessor::listening);
    EXPECT_EQ (ButtonText(), "Stop\nListening");
    RunUntil (RecordingCalibrationProcessor::trials);
    EXPECT_EQ (ButtonText(), "Press to Stop\nMeasuring 1 / 8");
    ui.Run ([this] { EXPECT_TRUE (UiHarness::MatchesGolden (*window, "calibration_window_measuring")); });

    RunUntil (RecordingCalibrationProcessor::idle, 40000);
    EXPECT_EQ (ButtonText(), "Run Calibration");
    const auto latency = Calibration().GetMeasuredLatency();
    EXPECT_NEAR (latency, 1000, 3);
    // The result is stored by the processor's message-thread timer and shown at the window's
    // next poll: both follow the run's end by a tick.
    EXPECT_TRUE (WaitUntil ([&] { return GetOptions().audio_recording_latency_samples.load() == latency; }));
    const auto expected = "Recording Latency : " + juce::String (latency);
    juce::String shown;
    EXPECT_TRUE (WaitUntil ([&] {
        ui.Flush();
        ui.Run ([&] { shown = window->GetResultLabel().getText(); });
        return shown == expected;
    })) << shown;
    ui.Run ([&] { EXPECT_TRUE (window->GetDeviceBox().isEnabled()); });
}

// A run that hears nothing ends idle after its ten seconds, and the window says why instead of
// leaving the last result on show; the next run clears it.
TEST_F (CalibrationWindowWithoutReturn, ARunThatHearsNothingShowsWhy)
{
    const int stored = GetOptions().audio_recording_latency_samples.load();    ui.Click (window->GetCalibrateButton(), { 10, 10 });
    ui.Flush();
    ASSERT_TRUE (Calibration().IsActive());
    RunUntil (RecordingCalibrationProcessor::idle, 40000);
    juce::String shown;
    EXPECT_TRUE (WaitUntil ([&] {
        ui.Flush();
        ui.Run ([&] {
            window->timerCallback();
            shown = window->GetResultLabel().getText();
        });
        return shown == "The test tone was not heard at the input";
    })) << shown;
    EXPECT_EQ (ButtonText(), "Run Calibration");
    EXPECT_EQ (GetOptions().audio_recording_latency_samples.load(), stored) << "nothing stored";

    ui.Click (window->GetCalibrateButton(), { 10, 10 });
    ui.Flush();
    ui.Run ([&] { EXPECT_EQ (CallServerDirect (DT_RECORDING_CALIBRATION, DF_DESCRIPTION, ServerValue::FromInt (1)).GetString(), ""); });
}

TEST_F (CalibrationWindow, ClosingTheWindowStopsTheRun)
{
    ui.Click (window->GetCalibrateButton(), { 10, 10 });
    ui.Flush();
    ASSERT_TRUE (Calibration().IsActive());
    ui.RecordEveryCall();
    ui.TakeServerCalls();
    ui.ClickClosing (window->GetOkButton(), { 5, 5 });
    ui.Flush();
    EXPECT_TRUE (ui.TakeServerCalls().contains ("DT_RECORDING_CALIBRATION DF_PLAY - bool:false -"));
    EXPECT_FALSE (Calibration().IsActive());
    EXPECT_EQ (results.results, juce::Array<int> ({ 1 }));
}

TEST_F (CalibrationWindow, ChangingOnlyTheOutputHighBoundReopensTheDeviceWithAllFourBounds)
{
    auto* engine = ui.GetServer().GetServer().GetAudioEngine();
    ui.Run ([this] { window->GetOutputHighBox().SetSelectedIndex (0, true); });
    ui.Flush();
    // The device reopens with outputs 1 to 1, the inputs as they were, at the device's own size.
    EXPECT_TRUE (WaitUntil ([&] {
        bool reopened = false;
        ui.Run ([&] {
            auto* device = engine->GetCurrentDevice();
            reopened = device != nullptr && ! engine->IsOpeningPending() && device->getActiveOutputChannels().countNumberOfSetBits() == 1;
        });
        return reopened;
    }));
    const auto& o = GetOptions();
    EXPECT_EQ (o.output_channel_low.load(), 0);
    EXPECT_EQ (o.output_channel_high.load(), 0);
    EXPECT_EQ (o.input_channel_low.load(), 0);
    EXPECT_EQ (o.input_channel_high.load(), 1);
    EXPECT_EQ (o.audio_device_buffer_size.load(), 256);
}
} // namespace
