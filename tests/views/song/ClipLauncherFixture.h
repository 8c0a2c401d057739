#pragma once

// The clip launcher's test bed: a song with clip scenes on the real server, the scene headers
// over the clip grid on the harness's window, and the notification poll that feeds them.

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

#include <functional>

namespace ClipLauncherTesting
{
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
        // Every dialog's layout asks for the on-screen keyboard.
        taken.removeString ("DT_GLOBAL DF_ONSCREEN_QWERTY_MODE - - -");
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
                GeneratedSong::AddNoteLevelInstrument (*song->AddNewTrack (1, {}));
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
        // The header row over the grid, in the grid's columns, as the track list view lays them.
        ui.Run ([&] {
            for (int s = 0; s < sceneCount; ++s)
            {
                board->addAndMakeVisible (*headers[(size_t) s]);
                headers[(size_t) s]->setBounds (s * columnWidth, 0, columnWidth, headerHeight);
            }
            board->addAndMakeVisible (*grid);
            grid->setBounds (0, headerHeight, sceneCount * columnWidth, 5 * rowHeight);
        });
        ui.Show (*board, { 0, 0, sceneCount * columnWidth, headerHeight + 5 * rowHeight });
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
        auto s = ServerHarness::CapturingDevice (8.0);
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

    /** Plays the silent clip to beat 1.3, drags the tempo panel's number to 130 and presses the
        button (a clip's or a scene's); what it launches, sounding at the level, starts on the
        next bar at the new tempo, in the block that reaches it, at the nearest frame. */
    void ExpectLaunchOnTheNextBarAfterATempoDrag (const std::function<juce::Component&()>& button, float level);

    /** What the capture holds while notes of these velocities sound: the note-level
        instrument's sum / 127, through a new track's fader at -6 dB and the master's at 0 dB. */
    static float Level (int velocitySum) { return (float) (velocitySum / 127.0 * std::pow (10.0, -6.0 / 20.0)); }

    UiHarness ui;
    SongData* song = nullptr;
    static constexpr int sceneCount = 4;
    int rowHeight = 0, columnWidth = 0;
    std::shared_ptr<juce::Component> board = ui.Make<juce::Component>();
    std::shared_ptr<ClipGrid> grid;
    std::vector<std::shared_ptr<ClipSceneControl>> headers;
    ViewHost host;
    SentCalls sent;
};
} // namespace ClipLauncherTesting
