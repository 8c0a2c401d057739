// The memory player's background render beside a change: a change that arrives while a render
// runs stops it at its next step and renders again for the newest settings; blocks keep playing
// meanwhile. The ThreadSanitizer run checks these (ctest -L tsan).

#include "engine/AudioMemoryPlayer.h"
#include "tests/engine/support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
class StretchRestartTest : public PlayerFixture
{
protected:
    /** A player of the file at its own tempo, loaded and ready. */
    AudioMemoryPlayer::Ptr LoadReady (const juce::File& file, bool preservePitch)
    {
        AudioMemoryPlayer::Ptr player = new AudioMemoryPlayer();
        player->SetSongTempo (120.0);
        player->SetOriginalTempo (120.0);
        player->SetPreservePitch (preservePitch);
        player->Load (file, 120.0, nullptr);
        EXPECT_TRUE (player->IsReady());
        return player;
    }
};

/** Holds the first render step it sees until opened. */
class StepGate
{
public:
    void Step (int step)
    {
        std::unique_lock<std::mutex> l (mutex);
        ++steps;
        if (step == 0 && ! held)
        {
            held = true;
            changed.notify_all();
            changed.wait (l, [this] { return open; });
        }
    }

    void WaitUntilHeld()
    {
        std::unique_lock<std::mutex> l (mutex);
        changed.wait (l, [this] { return held; });
    }

    void Open()
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            open = true;
        }
        changed.notify_all();
    }

    int Steps()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return steps;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, open = false;
    int steps = 0;
};
} // namespace

TEST_F (StretchRestartTest, AChangeDuringARenderStopsItAndTheNewestSettingsAreRendered)
{
    const int frames = 44100 * 4;
    WriteWav (temp / "long.wav", MakeSignal (2, frames), 44100.0, 16);

    for (bool preservePitch : { true, false })
    {
        auto player = LoadReady (temp / "long.wav", preservePitch);
        ASSERT_TRUE (player->IsReady());
        auto& job = player->GetStretchJob();
        const auto rendersBefore = job.GetRenderCount();

        StepGate gate;
        job.SetStepHook ([&] (int step) { gate.Step (step); });

        std::atomic<bool> done { false };
        std::thread audio ([&] {
            const ScopedAudioThreadMarker audioThread;
            juce::AudioBuffer<float> out (2, 512);
            while (! done.load())
            {
                player->ApplyGain ({ &out, 0, 512 });
                std::this_thread::yield();
            }
        });

        // The first change starts a render, which the gate holds at its first step; the second
        // arrives while it runs.
        player->SetOriginalTempo (60.0);
        gate.WaitUntilHeld();
        EXPECT_FALSE (player->IsReady());
        player->SetOriginalTempo (180.0);
        gate.Open();

        ASSERT_TRUE (PumpMessagesUntil ([&] { return player->IsReady() && ! GetWorkerThreadPool()->IsBusy(); }, 60000));
        done = true;
        audio.join();

        EXPECT_EQ (job.GetRenderCount() - rendersBefore, 2) << preservePitch << ": the first render, stopped, then one more";
        const auto expected = (int) std::lround (frames * 1.5);
        ASSERT_EQ (player->GetRenderedBuffer()->getNumSamples(), expected) << preservePitch;
        // The stopped render took one step; the second ran through all of its own (1024 output
        // frames each with the pitch preserved, 1.5 x 1024 by varispeed).
        const auto stepFrames = preservePitch ? 1024 : 1536;
        EXPECT_EQ (gate.Steps(), 1 + (expected + stepFrames - 1) / stepFrames) << preservePitch;
        job.SetStepHook ({});
    }
}

TEST_F (StretchRestartTest, AStopDuringARenderInstallsNothing)
{
    const int frames = 44100 * 4;
    WriteWav (temp / "long.wav", MakeSignal (2, frames), 44100.0, 16);

    for (bool preservePitch : { true, false })
    {
        SCOPED_TRACE (preservePitch ? "pitch preserved" : "varispeed");
        auto player = LoadReady (temp / "long.wav", preservePitch);
        ASSERT_TRUE (player->IsReady());
        const auto before = player->GetRenderedBuffer();
        auto& job = player->GetStretchJob();

        StepGate gate;
        job.SetStepHook ([&] (int step) { gate.Step (step); });
        player->SetOriginalTempo (60.0);
        gate.WaitUntilHeld();
        job.signalJobShouldExit();   // as the player's end does
        gate.Open();
        ASSERT_TRUE (PumpMessagesUntil ([&] { return ! GetWorkerThreadPool()->IsBusy(); }, 60000));

        // The render stopped after one step of its 2 x frames: half-silent audio never plays.
        EXPECT_EQ (gate.Steps(), 1);
        EXPECT_EQ (player->GetRenderedBuffer(), before);
        EXPECT_FALSE (player->IsReady());
        job.SetStepHook ({});
    }
}
