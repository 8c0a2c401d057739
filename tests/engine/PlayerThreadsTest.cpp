// The players between their threads: a disk that stalls never holds up the audio thread, and
// loads, loop changes, settings and peak queries run safely beside playing blocks.

#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioStreamPlayer.h"
#include "tests/engine/support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class PlayerThreadsTest : public PlayerFixture
{
};
} // namespace

TEST_F (PlayerThreadsTest, ASlowDiskNeverMakesTheAudioThreadWait)
{
    auto& disk = SlowDisk::Get();
    const auto file = temp / "stalls.slow";
    WriteWav (file, MakeSignal (2, 44100 * 20), 44100.0, 16);
    const auto direct = ReadWhole (file);

    AudioStreamPlayer::Ptr player = new AudioStreamPlayer();
    player->SetSongTempo (120.0);
    player->SetOriginalTempo (120.0);
    player->Load (file, 120.0, nullptr);
    ASSERT_TRUE (WaitUntilFilled (*player));
    const auto half = player->GetBufferSize();

    // While the stream is being primed again, seeks are ignored.
    disk.Close();
    player->RestartStream();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return disk.GetWaitingReads() > 0; }, 5000));
    player->SetPosition (8.0);
    EXPECT_EQ (player->GetPosition(), 0);
    disk.Open();
    ASSERT_TRUE (WaitUntilFilled (*player));

    // Play to the middle of the second half with the disk answering; then it stalls. The audio
    // thread plays on through the end of the second half and beyond while the streaming thread
    // is stuck in a read: had it waited for the disk, this would never finish.
    juce::AudioBuffer<float> out (2, 512);
    juce::int64 played = 0;
    std::vector<float> heard;
    auto renderOne = [&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.75f, 512);
        player->ApplyGain ({ &out, 0, 512 });
        heard.insert (heard.end(), out.getReadPointer (0), out.getReadPointer (0) + 512);
        played += 512;
    };

    OnAudioThread ([&] {
        while (played < half + half / 2)
        {
            WaitUntilFilled (*player);
            renderOne();
        }
    });
    disk.Close();
    const auto stalledAt = played;
    int blocksWhileStalled = 0;
    OnAudioThread ([&] {
        // Four halves' worth, about four seconds of audio.
        while (played < stalledAt + 4 * half)
        {
            renderOne();
            ++blocksWhileStalled;
        }
    });
    // The streaming thread asks for the next half once the audio thread has used one; on a busy
    // machine that request may come after the audio thread is through, but it must hang on the
    // disk, not the audio thread.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return disk.GetWaitingReads() > 0; }, 5000))
        << "the streaming thread was still waiting for the disk";
    EXPECT_GT (blocksWhileStalled, 300);

    EXPECT_GE (player->GetUnderrunCount(), 1);
    EXPECT_EQ (player->GetPosition(), played) << "the song's position went on";

    // What played: the file up to the end of the half that was refilled before the stall (the
    // third), then silence.
    for (juce::int64 i = 0; i < 3 * half; ++i)
        ASSERT_EQ (heard[(size_t) i], direct.getSample (0, (int) i)) << i;
    for (juce::int64 i = 3 * half; i < played; ++i)
        ASSERT_EQ (heard[(size_t) i], 0.0f) << "missing frames are silent, not stale: " << i;

    // Once the disk answers, the stream comes back where the song is.
    disk.Open();
    ASSERT_TRUE (WaitUntilFilled (*player));
    OnAudioThread ([&] { renderOne(); });
    const auto resumed = played - 512;
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (heard[(size_t) (resumed + i)], direct.getSample (0, (int) (resumed + i))) << i;
}

TEST_F (PlayerThreadsTest, LoadsLoopsAndSettingsChangeSafelyWhileBlocksPlay)
{
    const auto fileA = temp / "a.wav", fileB = temp / "b.wav", short_ = temp / "short.wav";
    WriteWav (fileA, MakeSignal (2, 44100 * 6), 44100.0, 16);
    WriteWav (fileB, MakeSignal (1, 44100 * 5), 48000.0, 16);
    WriteWav (short_, MakeSignal (2, 44100 * 2));

    AudioStreamPlayer::Ptr stream = new AudioStreamPlayer();
    stream->Load (fileA, 120.0, nullptr);
    AudioMemoryPlayer::Ptr memory = new AudioMemoryPlayer();
    memory->SetPreservePitch (false);
    memory->Load (short_, 120.0, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        const ScopedAudioThreadMarker audioThread;
        juce::AudioBuffer<float> out (2, 512);
        while (! done.load())
        {
            stream->ApplyGain ({ &out, 0, 512 });
            memory->ApplyGain ({ &out, 0, 512 });
            if (blocks % 37 == 0)
            {
                stream->SetPosition ((blocks % 11) * 0.5);
                memory->SetPosition ((blocks % 5) * 0.25);
            }
            ++blocks;
            std::this_thread::yield();
        }
    });

    // The message thread and a loader change everything the blocks read.
    for (int round = 0; round < 12; ++round)
    {
        stream->SetJump (round % 3, 2.0 + round * 0.1, 1.0);
        stream->SetGain (0.5 + 0.05 * round);
        if (round % 4 == 1)
            stream->Load (round % 8 == 1 ? fileB : fileA, 120.0, nullptr);   // the reader changes under the streaming thread
        if (round % 4 == 3)
            stream->RemoveJump ((round + 1) % 3);
        memory->SetOriginalTempo (100.0 + round * 5.0);   // a render in the background
        // The stream's stretch changes too: varispeed, pitch-preserving and plain reads by turns.
        stream->SetTimeStretching (round % 3 != 0);
        stream->SetPreservePitch (round % 2 == 0);
        stream->SetOriginalTempo (110.0 + round * 4.0);
        float a = 0, b = 0, c = 0, d = 0;
        stream->GetWaveformPeaks (round, 50.0, a, b, c, d, round == 0);
        memory->GetWaveformPeaks (round, 5000.0, a, b, c, d, true);
        juce::Thread::sleep (15);
    }
    ASSERT_TRUE (PumpMessagesUntil ([&] { return blocks.load() > 100; }, 10000));
    done = true;
    audio.join();

    EXPECT_TRUE (stream->IsReady());
    EXPECT_TRUE (PumpMessagesUntil ([&] { return memory->IsReady(); }, 10000));
}
