// The audio side posting levels and points while the meter master's timer runs on the message
// thread: no allocation on the posting thread and no callback under the master's lock.

#include "tests/ui/UiHarness.h"

#include "engine/VUMeterMaster.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "tests/common/AllocationCounter.h"

#include <atomic>
#include <thread>

namespace
{
using WavePair = VUMeterMaster::WavePair;

/** Tells the test whether the master's lock was held while it ran, and counts the passes. */
struct LockProbe : VUMeterMaster::Callback
{
    void UpdateFromMaster (VUMeterMaster& master) override
    {
        ++passes;
        if (master.IsPassLocked())
            ++lockedPasses;
        if (const auto* e = master.FindEntry (DT_GLOBAL, DF_AUDIO_OUTPUT_VU, -1))
            if (e->left != 0.5 && e->left != 0.0)
                ++wrongLevels;
    }
    std::atomic<int> passes { 0 }, lockedPasses { 0 }, wrongLevels { 0 };
};

TEST (MeterThreads, AudioSidePostsWithoutAllocatingWhileTheTimerRuns)
{
    UiHarness ui;
    std::unique_ptr<VUMeterMaster> master;
    ui.Run ([&] { master = std::make_unique<VUMeterMaster>(); });
    LockProbe probe;
    ui.Run ([&] {
        master->RegisterCallback (&probe);
        master->Start();
    });

    const std::vector<WavePair> left (16, WavePair { -0.5f, 0.5f }), right (16, WavePair { -0.25f, 0.25f });
    std::atomic<int> allocations { -1 };
    std::thread audio ([&] {
        const ScopedAudioThreadMarker marker;
        const ScopedAllocationCounter counter;
        // Ten thousand blocks, and on until the timer has passed a few times meanwhile.
        for (int block = 0; block < 10000 || probe.passes.load() < 3; ++block)
        {
            master->SetLevels (DT_TRACK, DF_AUDIO_OUTPUT_VU, block % 8, 0.5, 0.25);
            master->SetLevels (DT_GLOBAL, DF_AUDIO_OUTPUT_VU, -1, 0.5, 0.25);
            master->AddWaveformPoints (block % 8, left, right);
            std::this_thread::yield();
        }
        allocations = counter.GetTotal();
    });
    audio.join();
    ui.Run ([&] {
        master->Stop();
        master->UnregisterCallback (&probe);
    });

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_GE (probe.passes.load(), 3);
    EXPECT_EQ (probe.lockedPasses.load(), 0) << "callbacks run without the master's lock";
    EXPECT_GT (master->GetDroppedPoints(), 0) << "points beyond an entry's buffer are counted";
    EXPECT_EQ (probe.wrongLevels.load(), 0);
    ui.Run ([&] { master.reset(); });
}
} // namespace
