// The track inspector's mixing gestures on the mix reference's strip song (a tone track and a send
// track), through the window's peer while the song plays on the offline device: the fader, the
// pan, "+ Send" and its menu, and the send's slider. What each gesture left, read back from the
// server with the block it took effect in, goes to mix_reference.py, which computes the mix from
// the song file and those values and holds the capture against it, every sample within 1e-6.

#include "tests/ui/UiHarness.h"
#include "tests/views/song/InspectorFixture.h"
#include "tests/views/song/MixdownSupport.h"

#include "engine/BaseAudioPlayer.h"
#include "engine/OfflineAudioIODevice.h"
#include "model/PatternData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/PopupWindow.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

namespace
{
using Mods = juce::ModifierKeys;
ServerValue Int (int v) { return ServerValue::FromInt (v); }
constexpr int blockSize = 512, settle = 8;

class InspectorReference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto s = ServerHarness::CapturingDevice (20.0);
        ASSERT_TRUE (ui.GetServer().OpenOfflineDevice (s));
        ASSERT_TRUE (Load());
        mount.Mount (ui, 160, 590);
        ui.Run ([this] { mount.inspector->SetTrack (0, true); });
        Deliver();
    }

    void TearDown() override { mount.Unmount (ui); }

    /** The strip song copied into the library's "Songs", loaded by the set, its player ready. */
    bool Load()
    {
        if (! LoadFixtureSong (ui, juce::File (TINDERBOLT_MIX_FIXTURE).getChildFile ("Strip"), "Strip.song"))
            return false;
        auto& h = ui.GetServer();
        BaseAudioPlayer* player = nullptr;
        ui.Run ([&] {
            const ServerLock::ScopedLockType sl (h.GetServer().GetServerLock());
            song = h.GetSet().GetSong (-1);
            if (song != nullptr && song->GetCount() == 3)
                if (auto* pattern = song->GetTrack (0)->GetTimelinePattern (0))
                    player = pattern->GetAudioPlayer();
        });
        // The file loads on the worker pool: a bounded wait for it, as the song's loader has.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (player != nullptr && ! player->IsReady() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        return player != nullptr && player->IsReady();
    }

    void Deliver()
    {
        ui.Flush();
        ui.GetServer().TakeNotifications();
    }

    int Block() { return ui.GetServer().GetOfflineDevice()->GetNumCapturedFrames() / blockSize; }

    void Drag (juce::Component& c, juce::Point<int> from, juce::Point<int> by)
    {
        ui.Press (c, from, Mods::leftButtonModifier);
        ui.Drag (c, from + by, Mods::leftButtonModifier);
        ui.Release (c, from + by, Mods::leftButtonModifier);
        Deliver();
    }

    double Read (int function, const ServerValue& a2 = {})
    {
        double v = -1.0;
        ui.Run ([&] { v = CallServerDirect (DT_TRACK, function, Int (0), a2).GetDouble(); });
        return v;
    }

    UiHarness ui;
    InspectorMount mount;
    SongData* song = nullptr;
};
} // namespace

TEST_F (InspectorReference, FaderPanAndSendGesturesAreHeardAsTheReferenceComputes)
{
    ASSERT_NE (song, nullptr);
    ui.Run ([&] {
        const ServerLock::ScopedLockType sl (ui.GetServer().GetServer().GetServerLock());
        song->Play (false);
    });
    ASSERT_EQ (ui.GetServer().RunBlocks (settle), settle);

    juce::StringArray calls;
    auto& strip = mount.inspector->GetChannelStrip();
    auto& fader = strip.GetGainFader().GetFader();
    int range = 0;
    juce::Point<int> thumb;
    ui.Run ([&] {
        range = fader.GetDragRange();
        thumb = fader.GetThumbBounds().getCentre();
    });

    // The fader down by a fifth of its range, from the song's gain of 0.5 (about 0.70).
    Drag (fader, thumb, { 0, range / 5 });
    const double gain = Read (DF_POST_GAIN);
    EXPECT_LT (gain, 0.7);
    calls.add (juce::String (Block()) + " gain " + juce::String (gain, 17));
    ASSERT_EQ (ui.GetServer().RunBlocks (settle), settle);

    // The pan a quarter of its width to the right.
    auto& pan = strip.GetPan();
    int panWidth = 0;
    ui.Run ([&] { panWidth = pan.getWidth(); });
    Drag (pan, { panWidth / 2, 30 }, { panWidth / 4, 0 });
    const double panPosition = Read (DF_PAN_LOGARITHMIC);
    EXPECT_GT (panPosition, 0.1);
    calls.add (juce::String (Block()) + " pan " + juce::String (panPosition, 17));
    ASSERT_EQ (ui.GetServer().RunBlocks (settle), settle);

    // "+ Send" and the menu's send track: a send at unity after the fader.
    ui.Click (mount.inspector->GetSends().GetAddButton(), { 20, 10 });
    Deliver();
    ui.Run ([&] { ASSERT_TRUE (PopupWindow::GetShared()->isShowing()); });
    ui.Click (*PopupWindow::GetShared()->GetRow (0), { 10, 5 });
    Deliver();
    ASSERT_NEAR (Read (DF_SEND_AMOUNT, Int (0)), 0.8, 1e-9) << "routed at unity";
    calls.add (juce::String (Block()) + " route");
    ASSERT_EQ (ui.GetServer().RunBlocks (settle), settle);

    // The send's slider dragged to about 0.5.
    auto& send = mount.inspector->GetSends().GetSend (0);
    int sendRange = 0, sendWidth = 0;
    ui.Run ([&] {
        sendRange = send.GetDragRange();
        sendWidth = send.getWidth();
    });
    Drag (send, { sendWidth / 2, 10 }, { juce::roundToInt (-0.3 * sendRange), 0 });
    const double amount = Read (DF_SEND_AMOUNT, Int (0));
    EXPECT_NEAR (amount, 0.5, 0.02);
    calls.add (juce::String (Block()) + " amount " + juce::String (amount, 17));
    ASSERT_EQ (ui.GetServer().RunBlocks (settle), settle);

    // The capture and the calls to the script.
    auto* device = ui.GetServer().GetOfflineDevice();
    const auto folder = juce::File (TINDERBOLT_MIX_FIXTURE).getChildFile ("Strip");
    const auto capture = folder.getChildFile ("capture.wav"), list = folder.getChildFile ("calls.txt");
    ASSERT_TRUE (list.replaceWithText (calls.joinIntoString ("\n") + "\n"));
    {
        capture.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (capture.createOutputStream());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        const float* channels[] { device->GetCapturedOutput (0), device->GetCapturedOutput (1) };
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 2, device->GetNumCapturedFrames()));
    }
    juce::ChildProcess script;
    ASSERT_TRUE (script.start (juce::StringArray { TINDERBOLT_REFERENCE_PYTHON_PATH, TINDERBOLT_MIX_SCRIPT,
                                                   juce::File (TINDERBOLT_MIX_FIXTURE).getFullPathName(), "--strip",
                                                   capture.getFullPathName(), list.getFullPathName() }));
    const auto output = script.readAllProcessOutput();
    ASSERT_TRUE (script.waitForProcessToFinish (120000));
    EXPECT_EQ (script.getExitCode(), 0u) << output << "calls:\n" << calls.joinIntoString ("\n");
}
