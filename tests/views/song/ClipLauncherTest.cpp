// The clip launcher on a real window: the grid with its cells, the scene headers and the grid
// window on the real server and model, launches heard on the offline device, and the calls each
// gesture makes, in order.

#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "engine/OfflineAudioIODevice.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/StreamProcessorData.h"
#include "model/TrackData.h"
#include "plugins/PluginInstanceHolder.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerLock.h"
#include "tests/model/GeneratedSong.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"
#include "views/song/ClipGrid.h"
#include "views/song/ClipSceneControl.h"
#include "views/song/GridWindow.h"

namespace
{
using Mods = juce::ModifierKeys;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double framesPerBeat = sampleRate * 60.0 / 120.0;   // 120 bpm

// The fixture's clips: (track, scene) -> the velocity of its one note, from clip beat 0 to 3.5
// of a 4-beat loop.
struct FixtureClip { int track, scene, velocity; };
constexpr FixtureClip midiClips[] = { { 0, 0, 64 }, { 0, 2, 100 }, { 1, 2, 32 } };
constexpr int audioTrack = 2, sendTrack = 3;
constexpr double noteEnd = 3.5, clipLength = 4.0;

/** The calls a view sends to change the model (CallServer), in order; reads are left out. */
class SentCalls : public ServerCallObserver
{
public:
    SentCalls() { SetServerCallObserver (this); }
    ~SentCalls() override { SetServerCallObserver (nullptr); }
    void ServerCalled (bool sent, int target, int function, const ServerValue& a1, const ServerValue& a2,
                       const ServerValue& a3) override
    {
        if (! sent)
            return;
        const juce::ScopedLock sl (lock);
        calls.add (FormatNotification (ServerNotification (target, function, a1, a2, a3)));
    }
    juce::StringArray Take()
    {
        const juce::ScopedLock sl (lock);
        auto taken = calls;
        calls.clear();
        // The toolkit's one-shot right-click switch is asked on every press; it is not the view's.
        taken.removeString ("DT_GLOBAL DF_FORCE_RIGHT_CLICK - - -");
        taken.removeString ("DT_CONTROLLER_ACTION DF_LEARN_UI - - -");
        return taken;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray calls;
};

/** Hands every notification of the server to the launcher's views, as the track list view does. */
class ViewHost : public GuiCallback
{
public:
    void UpdateGui (const ServerNotification& n) override
    {
        if (grid != nullptr)
            grid->ServerValueChanged (n);
        for (auto* header : headers)
            header->ServerValueChanged (n);
    }
    ClipGrid* grid = nullptr;
    std::vector<ClipSceneControl*> headers;
};

class ClipLauncher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& harness = ui.GetServer();
        ui.Run ([&] {
            song = harness.AddSong ("Launcher");
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            harness.GetSet().SetCurrentSong (song);
            song->SetBpm (120.0);
            song->ShowClipView();
            for (int i = 0; i < 2; ++i)
            {
                auto* track = song->AddNewTrack (1, {});
                auto* rack = track->GetOutputRack();
                if (rack->GetSignalChain (0) == nullptr)
                    rack->AddSignalChain (new SignalChainData (SignalChainData::instrumentChain), -1);
                StreamProcessorData::Ptr slot = new StreamProcessorData (StreamProcessorData::instrument);
                rack->GetSignalChain (0)->AddProcessor (slot.get(), -1);
                auto processor = std::make_unique<GeneratedSong::NoteLevelInstrument> (26);
                processor->setPlayHead (&slot->GetPlayHead());
                processor->NumberParameters();
                slot->AttachPlugin (new PluginInstanceHolder (std::move (processor), {}));
                slot->SetReady (true);
            }
            song->AddNewTrack (3, {});   // audio
            song->AddNewTrack (4, {});   // send
            for (const auto& c : midiClips)
            {
                auto* clip = song->GetTrack (c.track)->AddClipPattern (c.scene, clipLength, PatternData::midiPattern);
                clip->SetName ("Clip " + juce::String (c.track) + "." + juce::String (c.scene), false);
                if (auto note = clip->AddNote (60, 0.0, noteEnd))
                    note->SetVelocity (c.velocity);
            }
            song->GetTrack (1)->AddClipPattern (0, clipLength, PatternData::midiPattern)->SetName ("Silent", false);
            // An audio clip whose file is not loaded yet.
            song->GetTrack (audioTrack)->AddClipPattern (1, clipLength, PatternData::audioPattern);
            song->SetSelectedChild (audioTrack);
            song->GetTrack (audioTrack)->SetSelectedClipIndex (3, true);
        });
        harness.TakeNotifications();

        grid = ui.Make<ClipGrid>();
        ui.Run ([&] {
            const auto& m = GetDrawingMetrics();
            rowHeight = m.GetTrackHeight (0);
            columnWidth = m.clipGridColumnWidth;
            for (int s = 0; s < sceneCount; ++s)
                headers.push_back (ui.Make<ClipSceneControl> (nullptr, s));
            host.grid = grid.get();
            for (auto& h : headers)
                host.headers.push_back (h.get());
            harness.GetServer().AddGuiCallback (&host);
        });
        const int headerHeight = GetHeaderHeight();
        for (int s = 0; s < sceneCount; ++s)
            ui.Show (*headers[(size_t) s], { s * columnWidth, 0, columnWidth, headerHeight });
        ui.Show (*grid, { 0, headerHeight, sceneCount * columnWidth, 5 * rowHeight });
        ui.Run ([&] { grid->RebuildCells(); });
        Deliver();
        ui.TakeCalls();
    }

    void TearDown() override
    {
        ui.Run ([&] {
            ui.GetServer().GetServer().RemoveGuiCallback (&host);
            if (auto* popup = PopupWindow::GetShared())
                popup->Hide();
        });
    }

    static int GetHeaderHeight()
    {
        const auto& m = GetDrawingMetrics();
        return 2 * m.border + m.labelHeight + m.controlHeight;
    }

    /** The notification poll: everything queued reaches the views. */
    void Deliver() { ui.GetServer().TakeNotifications(); ui.Flush(); }

    ClipPatternControl* Cell (int track, int scene)
    {
        ClipPatternControl* cell = nullptr;
        ui.Run ([&] { cell = grid->FindCell (track, scene); });
        return cell;
    }

    bool OpenCapture()
    {
        auto s = ServerHarness::SteppedDevice();
        s.capture = OfflineDeviceSettings::Capture::memory;
        s.captureSeconds = 8.0;
        return ui.GetServer().OpenOfflineDevice (s);
    }

    /** Blocks until the song's clip clock reaches the beat (the song plays). */
    void RunToBeat (double beat)
    {
        const int frames = (int) std::ceil (beat * framesPerBeat);
        auto* device = ui.GetServer().GetOfflineDevice();
        const int blocks = (frames - device->GetNumCapturedFrames() + blockSize - 1) / blockSize;
        if (blocks > 0)
            ui.GetServer().RunBlocks (blocks);
        Deliver();
    }

    /** Plays the silent clip (1, 0) from beat 0, as a user does to start the song in the clip
        view, so that the launch clock runs. */
    void StartSilentClip()
    {
        ui.Run ([&] {
            CallServer (DT_TRACK, DF_SELECT, ServerValue::FromInt (1), ServerValue::FromBool (true));
            CallServer (DT_CLIP_PATTERN, DF_SELECT, ServerValue::FromInt (0), ServerValue::FromBool (true), ServerValue::FromBool (true));
            CallServer (DT_CLIP_PATTERN, DF_PLAY, {}, ServerValue::FromBool (true));
        });
        Deliver();
    }

    /** What the capture holds while notes of these velocities sound: the note-level
        instrument's sum / 127, through a new track's fader at -6 dB and the master's at 0 dB. */
    static float Level (int velocitySum) { return (float) (velocitySum / 127.0 * std::pow (10.0, -6.0 / 20.0)); }

    UiHarness ui;
    SongData* song = nullptr;
    static constexpr int sceneCount = 4;
    int rowHeight = 0, columnWidth = 0;
    std::shared_ptr<ClipGrid> grid;
    std::vector<std::shared_ptr<ClipSceneControl>> headers;
    ViewHost host;
    SentCalls sent;
};
}

TEST_F (ClipLauncher, TheGridHasACellForEveryClipAtTheRowsAndColumnsItIsTold)
{
    struct Case { const char* name; int firstRow, rowHeight; juce::StringArray cells; };
    const int h = rowHeight, w = columnWidth;
    auto at = [w] (int track, int scene, int row, int height) {
        return juce::String (track) + "." + juce::String (scene) + " " + juce::Rectangle<int> (scene * w, row * height, w, height).toString();
    };
    const Case cases[] = {
        { "from the first row", 0, h, { at (0, 0, 0, h), at (0, 2, 0, h), at (1, 0, 1, h), at (1, 2, 1, h), at (2, 1, 2, h) } },
        { "taller rows", 0, 2 * h,
          { at (0, 0, 0, 2 * h), at (0, 2, 0, 2 * h), at (1, 0, 1, 2 * h), at (1, 2, 1, 2 * h), at (2, 1, 2, 2 * h) } },
        { "scrolled down a row", 1, h, { at (1, 0, 0, h), at (1, 2, 0, h), at (2, 1, 1, h) } },
        { "a negative first row is row 0", -3, h,
          { at (0, 0, 0, h), at (0, 2, 0, h), at (1, 0, 1, h), at (1, 2, 1, h), at (2, 1, 2, h) } },
    };
    for (const auto& c : cases)
    {
        juce::StringArray cells;
        ui.Run ([&] {
            grid->SetRowHeight (c.rowHeight);
            grid->SetFirstRow (c.firstRow);
            for (auto& cell : grid->GetCells())
                cells.add (juce::String (cell->GetTrack()) + "." + juce::String (cell->GetScene()) + " "
                           + cell->getBounds().toString());
        });
        EXPECT_EQ (cells, c.cells) << c.name;
    }
    ui.Run ([&] {
        EXPECT_EQ (grid->GetFirstRow(), 0) << "the last case asked for a negative row";
        grid->SetRowHeight (h);
    });

    // The cells show their clips' names; the audio clip without a player has no play button.
    ui.Run ([&] {
        auto* cell = grid->FindCell (0, 2);
        ASSERT_NE (cell, nullptr);
        EXPECT_TRUE (cell->GetPlayButton().isVisible());
        EXPECT_FALSE (grid->FindCell (audioTrack, 1)->GetPlayButton().isVisible()) << "no player, no play button";
    });
}

TEST_F (ClipLauncher, AClipLaunchedByItsPlayButtonSoundsFromTheNextBarAndTheSecondClickStopsIt)
{
    ASSERT_TRUE (OpenCapture());
    StartSilentClip();
    RunToBeat (1.3);
    sent.Take();

    auto* cell = Cell (0, 0);
    ASSERT_NE (cell, nullptr);
    auto& play = cell->GetPlayButton();
    ui.Click (play, { play.getWidth() / 2, play.getHeight() / 2 });
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_TRACK DF_SELECT int:0 bool:true -",
                                                 "DT_CLIP_PATTERN DF_SELECT int:0 bool:true bool:true",
                                                 "DT_CLIP_PATTERN DF_PLAY - bool:true -" }));
    Deliver();

    // Queued: the ring shows and blinks (its opacity falls on every tick).
    ui.Run ([&] {
        auto& meter = play.GetProgressMeter();
        EXPECT_TRUE (meter.isVisible());
        meter.timerCallback();
        EXPECT_LT (meter.GetOpacity(), 1.0f) << "a queued clip blinks";
    });

    const double launchBeat = 4.0;   // the next bar of 4/4 after beat 1.3
    RunToBeat (launchBeat + 2.0);
    ui.Run ([&] {
        auto& meter = play.GetProgressMeter();
        EXPECT_TRUE (meter.isVisible());
        meter.timerCallback();
        meter.timerCallback();
        EXPECT_EQ (meter.GetOpacity(), 1.0f) << "a playing clip holds a steady ring";
    });

    // A second click stops the clip at the next bar.
    ui.Click (play, { play.getWidth() / 2, play.getHeight() / 2 });
    Deliver();
    RunToBeat (12.5);

    auto* device = ui.GetServer().GetOfflineDevice();
    const int launchFrame = (int) std::lround (launchBeat * framesPerBeat);
    const int offFrame = (int) std::lround ((launchBeat + noteEnd) * framesPerBeat);
    const float level = Level (64);
    ASSERT_GE (device->GetNumCapturedFrames(), (int) (12 * framesPerBeat));
    for (int c = 0; c < 2; ++c)
    {
        const float* out = device->GetCapturedOutput (c);
        for (int i = 0; i < (int) (12 * framesPerBeat); ++i)
        {
            // Stopped at beat 6, the clip ends at the next bar, before its second pass.
            const bool sounding = i >= launchFrame && i < offFrame;
            ASSERT_NEAR (out[i], sounding ? level : 0.0f, 1e-6f) << "channel " << c << " frame " << i;
        }
    }
}

TEST_F (ClipLauncher, ASceneLaunchedByItsHeaderStartsItsClipsOnTheLaunchFrameAndASecondClickStopsIt)
{
    ASSERT_TRUE (OpenCapture());
    StartSilentClip();
    RunToBeat (0.6);
    sent.Take();

    auto& button = headers[2]->GetPlayButton();
    ui.Click (button, { button.getWidth() / 2, button.getHeight() / 2 });
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_CLIP_SCENE DF_SELECT int:2 - -", "DT_CLIP_SCENE DF_PLAY int:2 bool:true -" }));
    Deliver();

    RunToBeat (6.0);
    ui.Run ([&] {
        EXPECT_TRUE (button.GetProgressMeter().isVisible()) << "a playing scene shows its ring";
        EXPECT_FALSE (button.GetImage().isValid()) << "and no image";
    });
    ui.Click (button, { button.getWidth() / 2, button.getHeight() / 2 });
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_CLIP_SCENE DF_SELECT int:2 - -", "DT_CLIP_SCENE DF_STOP int:2 bool:true -" }));
    Deliver();
    RunToBeat (12.5);

    // Both clips of scene 2 start at the bar after beat 0.6 and end at the bar after the stop at
    // beat 6, before their second pass.
    auto* device = ui.GetServer().GetOfflineDevice();
    const double launchBeat = 4.0;
    const int on = (int) std::lround (launchBeat * framesPerBeat), off = (int) std::lround ((launchBeat + noteEnd) * framesPerBeat);
    const float level = Level (100 + 32);
    for (int c = 0; c < 2; ++c)
    {
        const float* out = device->GetCapturedOutput (c);
        for (int i = 0; i < (int) (12 * framesPerBeat); ++i)
        {
            const bool sounding = i >= on && i < off;
            ASSERT_NEAR (out[i], sounding ? level : 0.0f, 1e-6f) << "channel " << c << " frame " << i;
        }
    }
}
