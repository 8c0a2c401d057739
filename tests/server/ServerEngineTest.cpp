// The server as the audio engine's host: the engine it owns opens the offline device, and each
// device block runs the set through the server under its lock.

#include "app/EngineGlobals.h"
#include "app/OptionsData.h"
#include "engine/AudioInterfaceProcessor.h"
#include "engine/OfflineAudioIODevice.h"
#include "platform/Threading.h"
#include "plugins/BroadcastParameterChangesCallback.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace
{
/** A post-block callback: the engine calls it inside each block, so it sees what the block
    holds. */
struct BlockProbe : BroadcastParameterChangesCallback
{
    explicit BlockProbe (const Server& s) : server (s) {}

    // Only counts and asserts nothing itself: the test compares the three totals with the number
    // of blocks run, so a block without the lock, or on a thread not marked as audio, leaves its
    // counter short.
    void BroadcastParameterChanges() override
    {
        ++calls;
        if (server.GetServerLock().IsHeldByCurrentThread())
            ++underServerLock;
        if (IsAudioThread())
            ++onAudioThread;
    }

    const Server& server;
    std::atomic<int> calls { 0 }, underServerLock { 0 }, onAudioThread { 0 };
};

// Compares whole texts, so a notification of the same type and function but with other arguments
// is not counted.
int Count (const juce::StringArray& texts, const juce::String& text)
{
    int n = 0;
    for (const auto& t : texts)
        n += t == text ? 1 : 0;
    return n;
}

// With a sine at the input, captured silence also shows that the device's input does not leak
// through to its output.
OfflineDeviceSettings CapturingDevice()
{
    auto s = ServerHarness::CapturingDevice (1.0);
    s.input = OfflineDeviceSettings::Input::sine;
    return s;
}
}

TEST (ServerEngine, TheServerOpensTheOfflineDeviceAndEachBlockRunsTheSetUnderTheServerLock)
{
    ServerHarness harness;
    auto& server = harness.GetServer();
    auto* engine = server.GetAudioEngine();
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (GetEngineHost().get(), &server) << "the server is the engine's host";
    EXPECT_EQ (harness.GetSet().GetAudioInterface(), engine);
    // Drains what the harness's set-up queued, so the count after the opening covers the opening
    // alone.
    harness.TakeNotifications();

    BlockProbe probe (server);
    RegisterParameterBroadcaster (&probe);

    ASSERT_TRUE (harness.OpenOfflineDevice (CapturingDevice()));
    const auto opened = harness.TakeNotifications();
    EXPECT_EQ (Count (opened, "DT_AUDIO_OUTPUT_DEVICE DF_LOAD - - -"), 1)
        << "the opening reaches the views through the server's queue: " << opened.joinIntoString (", ");
    EXPECT_EQ (GetOptions().audio_device_name.Get(), "Offline Audio Device");
    EXPECT_EQ (GetEngineSampleRate(), 44100.0);
    EXPECT_EQ (GetEngineBlockSize(), 512);

    // The check is on the increase, so blocks counted before this point do not matter.
    const int before = harness.GetSet().blocksProcessed.load();
    ASSERT_EQ (harness.RunBlocks (8), 8);
    EXPECT_EQ (harness.GetSet().blocksProcessed.load() - before, 8) << "the set ran once a block";
    EXPECT_EQ (probe.calls.load(), 8);
    EXPECT_EQ (probe.underServerLock.load(), 8) << "every block holds the server lock";
    EXPECT_EQ (probe.onAudioThread.load(), 8);
    EXPECT_FALSE (server.GetServerLock().IsHeldByCurrentThread()) << "and gives it back";

    // The set outputs nothing, so the device hears silence, written on every channel.
    auto* device = harness.GetOfflineDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->GetUnwrittenOutputCount(), 0);
    // Eight blocks of 512 samples make 4096 captured frames, which is also where the test tone
    // further down starts.
    ASSERT_EQ (device->GetNumCapturedFrames(), 8 * 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8 * 512; ++i)
            ASSERT_EQ (device->GetCapturedOutput (c)[i], 0.0f) << "channel " << c << " sample " << i;

    // The views' test-sound call reaches the engine: a 440 Hz tone at 0.5, faded in over the
    // first block.
    CallServer (DT_GLOBAL, DF_PLAY_TEST_SOUND, {}, ServerValue::FromBool (true));
    ASSERT_EQ (harness.RunBlocks (2), 2);
    for (int c = 0; c < 2; ++c)
    {
        // The capture runs on across calls to RunBlocks, so the tone is found after the 4096
        // silent frames, and n = 0 is its first sample, at phase zero.
        const auto* tone = device->GetCapturedOutput (c) + 8 * 512;
        for (int n = 0; n < 2 * 512; ++n)
        {
            // The gain rises linearly from 0 at n = 0 and reaches 1 at n = 512. At n = 25, about a
            // quarter of a period in, the gain is 25 / 512 = 0.049 and the sine nearly 1, so about
            // 0.0244 is expected.
            const double ramp = n < 512 ? n / 512.0 : 1.0;
            const double expected = ramp * 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * n / 44100.0);
            ASSERT_NEAR (tone[n], expected, 1e-5) << "channel " << c << " sample " << n;
        }
    }

    // The probe is a local registered by its address, so the registration has to end before the
    // probe goes out of scope.
    UnregisterParameterBroadcaster (&probe);
}

TEST (ServerEngine, ATooLargeDeviceBlockWarnsTheViewsOnceThroughTheServer)
{
    ServerHarness harness;
    auto& server = harness.GetServer();
    auto s = CapturingDevice();
    // The sizes repeat in turn, so four blocks hold two large ones; a single warning for both
    // shows that the second is held back while the flag is set.
    s.blockPattern = { 512, 8192 };
    ASSERT_TRUE (harness.OpenOfflineDevice (s));
    harness.TakeNotifications();

    ASSERT_EQ (harness.RunBlocks (4), 4);   // 512, 8192, 512, 8192
    EXPECT_TRUE (server.GetAsioBufferWarning());
    const auto warned = harness.TakeNotifications();
    EXPECT_EQ (Count (warned, "DT_GLOBAL DF_ASIO_BUFFER_TOO_BIG - - -"), 1) << warned.joinIntoString (", ");

    auto* device = harness.GetOfflineDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->GetUnwrittenOutputCount(), 0) << "a block too large is silent, not left as it was";

    // The views acknowledge the warning; the next large block warns again.
    EXPECT_EQ (CallServerDirect (DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, ServerValue::FromBool (false)).GetBool(), false);
    // Two blocks in a row hold exactly one of 8192 samples, so one new warning is due.
    ASSERT_EQ (harness.RunBlocks (2), 2);
    EXPECT_EQ (Count (harness.TakeNotifications(), "DT_GLOBAL DF_ASIO_BUFFER_TOO_BIG - - -"), 1);
}
