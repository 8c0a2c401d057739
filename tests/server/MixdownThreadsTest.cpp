// A mixdown on the worker pool while the message thread edits the song through the server: the
// renderer holds the server's lock around each block only, so the edits land between blocks
// (the ThreadSanitizer run, ctest -L tsan, checks it), with the racks on one core and on the
// "SignalChain Pool".

#include "model/SignalChainPool.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/common/TestSupport.h"
#include "tests/server/MixdownSupport.h"

#include <climits>
#include <functional>

using namespace MixdownTest;

namespace
{
/** The chain pool the program's start-up makes, for the test's lifetime. */
struct ScopedChainPool
{
    ScopedChainPool() { CreateSignalChainPool(); }
    ~ScopedChainPool() { DeleteSignalChainPool(); }
};
} // namespace

TEST (MixdownThreads, TheMessageThreadRoutesEditsThroughTheServerWhileAMixdownRenders)
{
    for (bool multiCore : { false, true })
    {
        SCOPED_TRACE (multiCore ? "racks on the pool" : "racks on one core");
        const ScopedChainPool chainPool;
        Rig rig;
        ASSERT_TRUE (rig.opened);
        GetOptions().maximize_thread_use = multiCore;

        auto* song = rig.NewSong ("Edits");
        TrackModel lead { "Lead", 0.25f, { { 0.0, 1.0 }, { 2.0, 3.5 }, { 4.0, 7.0 } } };
        TrackModel bass { "Bass", 0.125f, { { 0.5, 6.0 } } };
        TrackModel audio;
        audio.name = "Audio";
        audio.audioStart = 1.0;
        rig.AddInstrument (song, lead);
        rig.AddInstrument (song, bass, 300);   // a latency the render compensates
        SineFile (rig.Library().getChildFile ("sine.wav"));
        rig.AddAudio (song, audio, rig.Library().getChildFile ("sine.wav"));
        // The mute calls reach the mixer-strip handler: the routing of edits is what is tested.

        // The render thread waits before a block until the test allows it, outside the server
        // lock: every round of edits lands between two blocks.
        std::atomic<int> ran { 0 }, allowed { 0 };
        juce::WaitableEvent step;
        rig.renderer().onBlock = [&] (int phase, juce::int64) {
            if (phase != 1)
                return;
            while (ran.load() >= allowed.load())
                step.wait (-1);
            ++ran;
        };
        auto allow = [&] (int blocks) {
            allowed = blocks;
            step.signal();
        };
        // However the round ends, the render runs out before what its hook uses goes.
        struct Release
        {
            std::function<void()> run;
            ~Release() { run(); }
        } release { [&] {
            allow (INT_MAX);
            rig.renderer().WaitForEnd (300000);
            rig.renderer().onBlock = nullptr;
        } };

        const auto target = rig.Library().getChildFile ("edits.wav");
        ASSERT_EQ (rig.renderer().StartRender (1, rig.server().GetAudioEngine(), song, target.getFullPathName(), 0.0, 16.0, 0, false),
                   juce::String());

        constexpr int rounds = 120;
        for (int round = 0; round < rounds; ++round)
        {
            rig.harness->RunOnMessageThread ([&] {
                // A property call as the views make it (undo point, change, notification).
                CallServer (DT_TRACK, DF_MUTE, ServerValue::FromInt (round % 3), ServerValue::FromBool (round % 4 == 1));
                if (round % 6 == 5)
                    CallServer (DT_GLOBAL, DF_UNDO, {}, ServerValue::FromBool (true));

                // Gains, pans and pattern moves the way their handlers make them: under the
                // server's lock, through the racks' property path.
                const ServerLock::ScopedLockType sl (rig.server().GetServerLock());
                for (int t = 0; t < song->GetNormalTrackEnd(); ++t)
                {
                    auto* track = song->GetTrack (t);
                    if (auto* rack = track->GetOutputRack())
                    {
                        rack->SetProperty (DF_POST_GAIN, -1, ServerValue::FromDouble (0.5 + 0.03 * ((round + t) % 10)));
                        rack->SetProperty (DF_PAN_LOGARITHMIC, -1, ServerValue::FromDouble (0.1 * ((round * 3 + t) % 10)));
                    }
                    if (auto* pattern = track->GetTimelinePattern (0))
                        pattern->MoveTo (0.25 * ((round + t) % 4), true);
                }
            });
            allow (2 * (round + 1));
            ASSERT_TRUE (WaitUntil ([&] { return ran.load() >= 2 * (round + 1); }, 60000)) << "round " << round;
        }

        allow (INT_MAX);
        ASSERT_TRUE (rig.renderer().WaitForEnd (300000));
        EXPECT_EQ (rig.renderer().GetLastError(), juce::String());
        EXPECT_EQ (rig.renderer().GetWrittenFiles(), juce::StringArray (target.getFullPathName()));
        EXPECT_EQ (ReadWav (target).getNumSamples(), (int) Frame (16.0));
        EXPECT_GE (ran.load(), 2 * rounds);
    }
}
