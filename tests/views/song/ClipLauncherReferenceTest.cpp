// The mix fixture song's clip scenes launched by their header buttons and a clip by its cell's
// play button in a window, through the window's peer, while the clip view plays on the offline
// device: the capture is held against
// what mix_reference.py computes from the song file and the clocks of the presses, every sample
// within 1e-6 and exactly 0 where the script's mix is silent.

#include "tests/views/song/ClipLauncherFixture.h"

#include "app/OptionsData.h"
#include "engine/BaseAudioPlayer.h"
#include "model/SetData.h"
#include "tests/common/TestSupport.h"
#include "tests/model/mix/SongRenderHarness.h"
#include "tests/views/song/MixdownSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

namespace
{
using namespace ClipLauncherTesting;

constexpr int sceneCount = 3, trackRows = 7;   // six tracks and the master
constexpr int keysTrack = 3;
constexpr int songBlocks = 1379;               // the script's 32 beats in whole blocks

juce::File fixtureFolder() { return juce::File (TINDERBOLT_MIX_FIXTURE); }

class ClipLauncherReference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (ServerHarness::CapturingDevice (20.0)));
        ASSERT_TRUE (Load());
        ServerValue view;
        ui.Run ([&] { view = CallServer (DT_SONG, DF_INTERFACE_VIEW, ServerValue::FromInt (2)); });
        ASSERT_EQ (view.GetInt(), 2) << "the clip view is shown";

        grid = ui.Make<ClipGrid>();
        const auto& m = GetDrawingMetrics();
        const int rowHeight = m.GetTrackHeight (0), columnWidth = m.clipGridColumnWidth;
        const int headerHeight = 2 * m.border + m.labelHeight + m.controlHeight;
        ui.Run ([&] {
            host.grid = grid.get();
            for (int scene = 0; scene < sceneCount; ++scene)
            {
                headers.push_back (ui.Make<ClipSceneControl> (nullptr, scene));
                host.headers.push_back (headers.back().get());
                board->addAndMakeVisible (*headers.back());
                headers.back()->setBounds (scene * columnWidth, 0, columnWidth, headerHeight);
            }
            board->addAndMakeVisible (*grid);
            grid->setBounds (0, headerHeight, sceneCount * columnWidth, trackRows * rowHeight);
            ui.GetServer().GetServer().AddGuiCallback (&host);
        });
        ui.Show (*board, { 0, 0, sceneCount * columnWidth, headerHeight + trackRows * rowHeight });
        ui.Run ([&] { grid->RebuildCells(); });
        Deliver();
    }

    void TearDown() override
    {
        ui.Run ([&] { ui.GetServer().GetServer().RemoveGuiCallback (&host); });
    }

    /** The fixture song copied into the library's "Songs" with its audio files, loaded by the
        set, its clips' players ready. */
    bool Load()
    {
        if (! LoadFixtureSong (ui, fixtureFolder().getChildFile ("Mix"), "Mix.song"))
            return false;
        auto& h = ui.GetServer();
        std::vector<BaseAudioPlayer*> players;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (h.GetServer().GetServerLock());
            if (auto* song = h.GetSet().GetSong (-1))
                for (int t = 0; t < song->GetCount(); ++t)
                    for (int slot = 0; slot < song->GetTrack (t)->GetClipSlotCount(); ++slot)
                        if (auto* clip = song->GetTrack (t)->GetClipPattern (slot); clip != nullptr && clip->GetAudioPlayer() != nullptr)
                            players.push_back (clip->GetAudioPlayer());
        });
        // The files load on the worker pool: a bounded wait, as the song's loader has.
        return ! players.empty()
            && WaitUntil ([&] { return std::all_of (players.begin(), players.end(), [] (BaseAudioPlayer* p) { return p->IsReady(); }); }, 20000);
    }

    void Deliver() { ui.GetServer().TakeNotifications(); ui.Flush(); }

    int Block() { return ui.GetServer().GetOfflineDevice()->GetNumCapturedFrames() / blockSize; }

    /** Presses the scene's header button through the peer; the press's clip clock, as the
        script reads it: the start of the next block. */
    juce::String PressScene (int scene)
    {
        auto& button = headers[(size_t) scene]->GetPlayButton();
        ui.Click (button, { button.getWidth() / 2, button.getHeight() / 2 });
        Deliver();
        return juce::String (scene) + " " + juce::String (Block() * blockSize / framesPerBeat, 17);
    }

    juce::File WriteCapture()
    {
        const auto folder = fixtureFolder().getChildFile ("launches");
        folder.deleteRecursively();
        folder.createDirectory();
        const auto capture = folder.getChildFile ("capture.wav");
        auto* device = ui.GetServer().GetOfflineDevice();
        std::unique_ptr<juce::OutputStream> stream (capture.createOutputStream());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        const float* channels[] { device->GetCapturedOutput (0), device->GetCapturedOutput (1) };
        return writer->writeFromFloatArrays (channels, 2, device->GetNumCapturedFrames()) ? capture : juce::File();
    }

    // The pools and the test processors of the fixture's built-in types, around the window's
    // server: the one before it, the other after it.
    SongRenderHarness::Services services;
    UiHarness ui;
    SongRenderHarness::TestProcessors processors;
    std::shared_ptr<juce::Component> board = ui.Make<juce::Component>();
    std::shared_ptr<ClipGrid> grid;
    std::vector<std::shared_ptr<ClipSceneControl>> headers;
    ViewHost host;
    SentCalls sent;
};
} // namespace

TEST_F (ClipLauncherReference, ScenesAndAClipLaunchedByTheirButtonsPlayAsTheScriptComputesFromTheSongAndThePresses)
{
    sent.Take();
    // Scene B, which does not follow, from the stopped song: its clip starts at once and loops.
    juce::StringArray presses { PressScene (1) };
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_CLIP_SCENE DF_SELECT int:1 - -", "DT_CLIP_SCENE DF_PLAY int:1 bool:true -" }));

    // Scene A part way through the second bar: it waits for the next bar, stops B there, and
    // its follow then plays C twice and goes round to A again.
    ASSERT_EQ (ui.GetServer().RunBlocks (231), 231);
    Deliver();
    presses.add (PressScene (0));
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_CLIP_SCENE DF_SELECT int:0 - -", "DT_CLIP_SCENE DF_PLAY int:0 bool:true -" }));
    ui.Run ([&] {
        auto& ring = headers[0]->GetPlayButton().GetProgressMeter();
        EXPECT_TRUE (ring.isVisible()) << "the queued scene shows its ring";
    });

    // Scene B's Keys clip by its own cell in A's second round: it waits for the next bar and
    // stops A's Keys clip there, until the follow's next scene stops it in turn.
    ASSERT_EQ (ui.GetServer().RunBlocks (1130 - Block()), 1130 - Block());
    Deliver();
    ClipPatternControl* cell = nullptr;
    ui.Run ([&] { cell = grid->FindCell (keysTrack, 1); });
    ASSERT_NE (cell, nullptr);
    auto& play = cell->GetPlayButton();
    ui.Click (play, { play.getWidth() / 2, play.getHeight() / 2 });
    Deliver();
    presses.add ("Keys/1 " + juce::String (Block() * blockSize / framesPerBeat, 17));
    EXPECT_EQ (sent.Take(), juce::StringArray ({ "DT_TRACK DF_SELECT int:3 bool:true -", "DT_CLIP_PATTERN DF_SELECT int:1 bool:true bool:true",
                                                 "DT_CLIP_PATTERN DF_PLAY - bool:true -" }));

    while (Block() < songBlocks)
    {
        ASSERT_EQ (ui.GetServer().RunBlocks (1), 1);
        if (Block() % 64 == 0)
            Deliver();   // the views follow the performance as they would on screen
    }
    Deliver();

    const auto capture = WriteCapture();
    ASSERT_TRUE (capture.existsAsFile());
    juce::StringArray command { TINDERBOLT_REFERENCE_PYTHON_PATH, TINDERBOLT_MIX_SCRIPT, fixtureFolder().getFullPathName(),
                                "--launches" };
    // Live, a compensated song keeps the total latency's delay in what it plays.
    if (GetOptions().use_delay_compensation)
        command.add ("--compensate");
    command.add (capture.getFullPathName());
    for (const auto& press : presses)
        command.addTokens (press, " ", {});
    const auto script = SongRenderHarness::RunScript (command, 240000);
    EXPECT_EQ (script.exitCode, 0) << script.output << "presses: " << presses.joinIntoString (", ");
    std::cout << script.output;
}

namespace
{
/** The launcher's own song, with the mix reference's noise dropped on the audio track's empty
    slot in scene 3, the song saved, and the capture handed to the script. */
class NoiseClip : public ClipLauncher
{
protected:
    static juce::File NoiseFile() { return fixtureFolder().getChildFile ("Noise/noise.wav"); }

    /** The capture's first frames as a 32-bit float WAV. */
    static bool WriteFrames (const OfflineAudioIODevice& device, int frames, const juce::File& file)
    {
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
        if (writer == nullptr || device.GetNumCapturedFrames() < frames)
            return false;
        stream.release();
        const float* channels[] { device.GetCapturedOutput (0), device.GetCapturedOutput (1) };
        return writer->writeFromFloatArrays (channels, 2, frames);
    }

    ScopedWorkerPools pools;
};
} // namespace

TEST_F (NoiseClip, ANoiseClipDroppedOnTheGridAndLaunchedByItsPlayButtonLoopsFromTheNextBarAsTheScriptComputes)
{
    ASSERT_TRUE (NoiseFile().existsAsFile()) << "the mix reference's fixture runs first";
    constexpr int scene = 3;
    ui.Run ([&] { grid->filesDropped ({ NoiseFile().getFullPathName() }, scene * columnWidth + 5, audioTrack * rowHeight + rowHeight / 2); });
    // The file loads on the worker pool, which makes the clip: a bounded wait for it.
    ClipPatternData* clip = nullptr;
    ASSERT_TRUE (WaitUntil ([&] {
        Deliver();
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
            clip = song->GetTrack (audioTrack)->GetClipPattern (scene);
        });
        return clip != nullptr;
    })) << "the drop made a clip";
    ASSERT_TRUE (WaitUntil ([&] { return clip->GetAudioPlayer() != nullptr && clip->GetAudioPlayer()->HasAudio()
                                         && clip->GetAudioPlayer()->IsReady(); }));
    Deliver();
    ui.Run ([&] { grid->RebuildCells(); });

    ASSERT_TRUE (OpenCapture());
    StartSilentClip();
    RunToBeat (1.3);
    auto* device = ui.GetServer().GetOfflineDevice();
    const double pressClock = device->GetNumCapturedFrames() / framesPerBeat;
    auto* cell = Cell (audioTrack, scene);
    ASSERT_NE (cell, nullptr);
    auto& play = cell->GetPlayButton();
    ui.Run ([&] { ASSERT_TRUE (play.isVisible()) << "a loaded clip can play"; });
    ui.Click (play, { play.getWidth() / 2, play.getHeight() / 2 });
    Deliver();
    RunToBeat (12.0);

    // Saved where the script reads it; the save gathers the noise into the song's folder.
    const auto folder = fixtureFolder().getChildFile ("noise-clip");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Launcher.song"), capture = folder.getChildFile ("capture.wav");
    bool saved = false;
    ui.Run ([&] { saved = song->Save (file.getFullPathName()); });
    ASSERT_TRUE (saved) << song->GetLastError();
    ASSERT_TRUE (WriteFrames (*device, (int) std::lround (12.0 * framesPerBeat), capture));

    // The silent clip that runs the clock plays too; its notes are none.
    const auto script = SongRenderHarness::RunScript (
        { TINDERBOLT_REFERENCE_PYTHON_PATH, TINDERBOLT_MIX_SCRIPT, fixtureFolder().getFullPathName(), "--song-clips",
          file.getFullPathName(), "12", capture.getFullPathName(), "1", "0", "0", juce::String (audioTrack), juce::String (scene),
          juce::String (pressClock, 17) },
        240000);
    EXPECT_EQ (script.exitCode, 0) << script.output;
    std::cout << script.output;

    // The noise is heard from the next bar, beat 4, and not before.
    const int launch = (int) std::lround (4.0 * framesPerBeat);
    float before = 0.0f, after = 0.0f;
    for (int i = 0; i < launch; ++i)
        before = std::max (before, std::abs (device->GetCapturedOutput (0)[i]));
    for (int i = launch; i < launch + 512; ++i)
        after = std::max (after, std::abs (device->GetCapturedOutput (0)[i]));
    EXPECT_EQ (before, 0.0f);
    EXPECT_GT (after, 0.01f);
}
