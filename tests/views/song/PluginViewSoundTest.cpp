// The plug-in panel's header heard on the offline device: a monitored audio track whose chain
// holds a processor that halves its input, shown in the panel; "Active" off leaves the dry input,
// "FX Mix" mixes the wet and dry signals by its value, and "Volume", dragged by the mouse through
// the window's peer, scales what the slot puts out by the fader law. Each against the captured
// input times the gain these rules give, every sample within 1e-6.

#include "tests/views/song/SoundTestSupport.h"
#include "tests/views/song/SongViewTestSupport.h"

#include "engine/OfflineAudioIODevice.h"
#include "engine/OfflineDeviceSettings.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/InternalPlugin.h"
#include "plugins/PluginInstanceHolder.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/PluginView.h"

#include <cmath>

namespace
{
using Mods = juce::ModifierKeys;
ServerValue Int (int v) { return ServerValue::FromInt (v); }

using SoundTest::Gain;

constexpr float wetGain = 0.5f;

/** An audio effect that halves what it is given. */
class HalvingEffect : public InternalPlugin
{
public:
    HalvingEffect()
        : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
    }
    int GetPluginType() const override { return 98; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void PrepareInternal (double, int) override {}
    void ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (wetGain); }
};

class PanelSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (SoundTest::SineInputDevice (30.0)));
        ui.Run ([&] {
            auto& h = ui.GetServer();
            song = h.AddSong ("Song");
            const ServerLock::ScopedLockType sl (h.GetServer().GetServerLock());
            auto* track = song->AddNewTrack (3, {});
            track->SetName ("Guitar", true);
            track->SetMonitor (true);
            h.GetSet().SetCurrentSong (song);
            slot = AddSelectedSlot (*song, StreamProcessorData::audioEffect, 0, std::make_unique<HalvingEffect>());
            ClearGuiNotifications();
        });
        ASSERT_TRUE (song->GetTrack (0)->IsAudioTrack());
        // The track's fader at unity: the slot's output is what the master hears.
        ui.Run ([&] { CallServer (DT_TRACK, DF_POST_GAIN, Int (0), ServerValue::FromDouble (0.8)); });
        panel = ui.Make<PluginView>();
        ui.Show (*panel, { 0, 0, 1400, 300 });
        ui.Run ([&] { panel->ShowProcessor (DT_STREAM_PROCESSOR); });
        ASSERT_EQ (ui.GetServer().RunBlocks (20), 20);
    }

    /** After the blocks that let a change settle, the worst distance of the last blocks from the
        input times the gain. */
    double Worst (double gain)
    {
        EXPECT_EQ (ui.GetServer().RunBlocks (settle + compared), settle + compared);
        auto* device = ui.GetServer().GetOfflineDevice();
        const int end = device->GetNumCapturedFrames(), start = end - compared * 512;
        double worst = 0.0, input = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int f = start; f < end; ++f)
            {
                worst = juce::jmax (worst, std::abs (device->GetCapturedOutput (c)[f] - gain * device->GetCapturedInput (c)[f]));
                input = juce::jmax (input, (double) std::abs (device->GetCapturedInput (c)[f]));
            }
        EXPECT_GT (input, 0.45) << "the input sounds";
        return worst;
    }

    double Slot (int function)
    {
        double v = -1.0;
        ui.Run ([&] { v = CallServerDirect (DT_STREAM_PROCESSOR, function, Int (-1)).GetDouble(); });
        return v;
    }

    /** A drag to the left by dx pixels from near the slider's right end. */
    void DragLeft (HorizontalFillSlider& slider, int dx)
    {
        const juce::Point<int> from { slider.getWidth() - 5, 10 };
        ui.Press (slider, from, Mods::leftButtonModifier);
        ui.Drag (slider, from.translated (-dx, 0), Mods::leftButtonModifier);
        ui.Release (slider, from.translated (-dx, 0), Mods::leftButtonModifier);
        ui.Flush();
    }

    static constexpr int settle = 4, compared = 8;
    UiHarness ui;
    SongData* song = nullptr;
    StreamProcessorData::Ptr slot;
    std::shared_ptr<PluginView> panel;
};
} // namespace

TEST_F (PanelSound, ActiveFxMixAndVolumeAreHeardAsTheirRulesSay)
{
    EXPECT_LT (Worst (wetGain), 1e-6) << "the effect runs fully wet at unity volume";

    ui.Run ([&] { panel->GetActive().timerCallback(); });
    ui.Click (panel->GetActive(), { 10, 10 });
    EXPECT_LT (Worst (1.0), 1e-6) << "Active off: the dry input alone";
    ui.Click (panel->GetActive(), { 10, 10 });
    EXPECT_LT (Worst (wetGain), 1e-6) << "Active on again";

    // FX Mix from 1 down over half its drag range: the mix is the wet share.
    int range = 0;
    ui.Run ([&] { range = panel->GetFxMix().GetDragRange(); });
    ASSERT_GT (range, 2);
    DragLeft (panel->GetFxMix(), range / 2);
    const double mix = Slot (DF_WET_DRY_MIX);
    EXPECT_NEAR (mix, 1.0 - (double) (range / 2) / range, 1e-9);
    EXPECT_LT (Worst (mix * wetGain + (1.0 - mix)), 1e-6) << "FX Mix at " << mix;

    // Volume from 0.8 down by a mouse drag: the slot's output, wet and dry, by the fader law.
    ui.Run ([&] { range = panel->GetVolume().GetDragRange(); });
    DragLeft (panel->GetVolume(), range * 2 / 5);
    const double volume = Slot (DF_POST_GAIN);
    EXPECT_NEAR (volume, 0.8 - (double) (range * 2 / 5) / range, 1e-9);
    EXPECT_LT (volume, 0.5) << "the drag moved the knob well down";
    EXPECT_LT (Worst (Gain (volume) * (mix * wetGain + (1.0 - mix))), 1e-6) << "Volume at " << volume;
}
