// The players' audio-thread paths allocate nothing: rendering with gain ramps, half switches,
// jumps, seeks and underruns, memory and region blocks, and whole recordings.

#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioStreamPlayer.h"
#include "tests/common/AllocationCounter.h"
#include "tests/engine/support/PlayerFixture.h"

#include <gtest/gtest.h>

namespace
{
class PlayerAllocationTest : public PlayerFixture
{
};
} // namespace

TEST_F (PlayerAllocationTest, TheBlockPathsAllocateNothing)
{
    GetOptions().audio_recording_latency_samples = 100;
    const auto file = temp / "stream.wav";
    WriteWav (file, MakeSignal (2, 44100 * 20), 44100.0, 16);
    const auto slowFile = temp / "stalls.slow";
    ASSERT_TRUE (file.copyFileTo (slowFile));
    WriteWav (temp / "memory.wav", MakeSignal (2, 44100 * 4));
    auto& disk = SlowDisk::Get();

    AudioStreamPlayer::Ptr stream = new AudioStreamPlayer(), stalling = new AudioStreamPlayer();
    for (auto* p : { stream.get(), stalling.get() })
    {
        p->SetSongTempo (120.0);
        p->SetOriginalTempo (120.0);
    }
    stream->Load (file, 120.0, nullptr);
    stalling->Load (slowFile, 120.0, nullptr);
    stream->SetJump (0, 30.0, 10.0);   // loops while it plays
    AudioMemoryPlayer::Ptr memory = new AudioMemoryPlayer();
    memory->SetTimeStretching (false);
    memory->Load (temp / "memory.wav", 120.0, nullptr);
    AudioMemoryPlayer::Ptr region = new AudioMemoryPlayer();
    region->LoadRegion (temp / "memory.wav", 120.0, 120.0, nullptr, 2.0, 4.0, false, true);
    AudioMemoryPlayer::Ptr takeInMemory = new AudioMemoryPlayer();
    AudioStreamPlayer::Ptr takeOnDisk = new AudioStreamPlayer();
    takeOnDisk->PrepareRecorder();   // as a track prepares its takes' players
    ASSERT_TRUE (WaitUntil ([] { return GetAudioMemoryRecordingPool()->IsFullyStocked(); }));
    ASSERT_TRUE (WaitUntilFilled (*stream));
    ASSERT_TRUE (WaitUntilFilled (*stalling));
    ASSERT_TRUE (memory->IsReady());
    ASSERT_TRUE (region->IsReady());

    juce::AudioBuffer<float> out (2, 4096), input (2, 512);
    input.clear();
    for (int i = 0; i < 512; ++i)
        input.setSample (0, i, 0.1f);

    int allocations = -1, frees = -1, underruns = 0;
    OnAudioThread ([&] {
        // One block of each first, outside the count.
        stream->ApplyGain ({ &out, 0, 512 });
        memory->ApplyGain ({ &out, 0, 512 });

        const ScopedAllocationCounter counting;
        takeInMemory->BeginRecording (2);
        takeOnDisk->BeginRecording (2);
        for (int block = 0; block < 2000; ++block)
        {
            const int n = (block % 7 == 0) ? 4096 : 512;
            if (block % 50 == 0)
                stream->SetGain (block % 100 == 0 ? 0.5 : 1.0);
            if (block % 500 == 250)
                stream->SetPosition (3.0);   // a seek: the stream restarts
            if (block < 100)
                WaitUntilFilled (*stream);   // afterwards the one streaming thread waits for the stalled disk
            stream->ApplyGain ({ &out, 0, n });

            memory->SetGain (block % 3 == 0 ? 0.25 : 0.75);
            if (block % 400 == 0)
                memory->SetPosition (1.0);
            memory->ApplyGain ({ &out, 0, n });
            if (block % 400 == 0)
                region->SetPosition (1.0);   // before the region: silent frames first
            region->ApplyGain ({ &out, 0, n });

            // A disk that stops answering: underruns, restarts, silence, and no waiting.
            if (block == 100)
                disk.Close();
            stalling->ApplyGain ({ &out, 0, n });

            takeInMemory->RecordInput ({ &input, 0, 512 });
            takeOnDisk->RecordInput ({ &input, 0, 512 });
        }
        takeInMemory->FinishRecording (300 * 512);
        takeOnDisk->FinishRecording (2000 * 512 - 100);
        allocations = counting.GetAllocations();
        frees = counting.GetFrees();
        underruns = stalling->GetUnderrunCount();
    });
    disk.Open();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    EXPECT_GT (underruns, 0) << "the stalled stream went through its underrun path";
    EXPECT_TRUE (takeInMemory->IsReady());
    EXPECT_TRUE (PumpMessagesUntil ([&] { return takeOnDisk->IsReady(); }, 10000)) << "the take was written and loaded";

    // The count works: an allocation on a counting thread is seen.
    OnAudioThread ([&] {
        const ScopedAllocationCounter counting;
        int* volatile kept = new int (3);
        delete kept;
        allocations = counting.GetAllocations();
    });
    EXPECT_EQ (allocations, 1);
}
