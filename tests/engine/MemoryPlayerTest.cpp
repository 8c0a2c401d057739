// The memory player and its shared sample buffers: loading, fades, sharing, playing from memory,
// regions, the render of its played buffer, and peak ranges.

#include "engine/AudioMemoryPlayer.h"
#include "tests/engine/support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// At 44100 Hz and 120 bpm, on which the arithmetic here rests, one beat is 22050 frames.
// SetPosition takes beats while GetPosition returns frames, hence arguments such as 2800.0 /
// 22050.0.
class MemoryPlayerTest : public PlayerFixture
{
protected:
    /** A constant level, so that the load fades show as they are. */
    juce::File WriteConstant (const juce::String& name, int channels, int frames, float level = 0.5f)
    {
        juce::AudioBuffer<float> b (channels, frames);
        // The left channel gets the level and any other its negative, so swapped channels show up
        // as a wrong sign.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), level * (c == 0 ? 1.0f : -1.0f), frames);
        const auto file = temp / name;
        WriteWav (file, b);
        return file;
    }

    // Loads in the calling thread with equal tempos and stretching off, so the ratio is 1. The
    // settings go in before Load, and callers check the result without pumping messages.
    static AudioMemoryPlayer::Ptr LoadPlain (const juce::File& file)
    {
        AudioMemoryPlayer::Ptr player = new AudioMemoryPlayer();
        player->SetSongTempo (120.0);
        player->SetOriginalTempo (120.0);
        player->SetTimeStretching (false);
        player->Load (file, 120.0, nullptr);
        return player;
    }
};
} // namespace

TEST_F (MemoryPlayerTest, LoadsAreFadedAtBothEndsUnlessTooShort)
{
    host.ClearCalls();
    auto player = LoadPlain (WriteConstant ("long.wav", 2, 1000));
    ASSERT_TRUE (player->IsReady());
    EXPECT_EQ (host.CountCalls (EngineIds::DT_PATTERN, EngineIds::DF_ACTIVE, true), 1) << "the views hear it became ready";
    EXPECT_GE (host.CountCalls (EngineIds::DT_PATTERN, EngineIds::DF_PEAK_DATA_UPDATE, true), 1);
    ASSERT_TRUE (player->HasAudio());
    EXPECT_EQ (player->GetKind(), BaseAudioPlayer::memoryPlayer);
    EXPECT_TRUE (player->IsStreamPrimed());
    const auto buffer = player->GetSourceBuffer();
    ASSERT_EQ (buffer->getNumSamples(), 1000);
    EXPECT_EQ (buffer->GetFileName(), (temp / "long.wav").getFullPathName());

    // 44100 / 512 = 86 frames of fade at each end.
    for (int i : { 0, 1, 43, 85 })
    {
        // The fade-in gain is i / 86: silent at frame 0 and half way at frame 43, which gives
        // 0.25.
        EXPECT_FLOAT_EQ (buffer->getSample (0, i), 0.5f * (float) i / 86.0f) << i;
        // The fade-out covers frames 914 to 999. At i = 85 that is frame 914 with the full 0.5; at
        // i = 0 it is frame 999 with 0.5 / 86, so the last sample is not quite zero.
        EXPECT_FLOAT_EQ (buffer->getSample (0, 999 - i), 0.5f * (1.0f - (float) (85 - i) / 86.0f)) << i;
    }
    EXPECT_FLOAT_EQ (buffer->getSample (0, 86), 0.5f);
    EXPECT_FLOAT_EQ (buffer->getSample (1, 500), -0.5f);
    EXPECT_FLOAT_EQ (buffer->getSample (0, 913), 0.5f);

    auto shortPlayer = LoadPlain (WriteConstant ("short.wav", 1, 85));
    ASSERT_TRUE (shortPlayer->HasAudio());
    EXPECT_FLOAT_EQ (shortPlayer->GetSourceBuffer()->getSample (0, 0), 0.5f) << "shorter than a fade: not faded";

    // Peaks were gathered while loading.
    EXPECT_EQ (player->GetPeakCount(), 1000 / 32);
}

TEST_F (MemoryPlayerTest, PlayersOfOneFileShareOneBuffer)
{
    const auto file = WriteConstant ("shared.wav", 2, 4000);
    auto first = LoadPlain (file);
    auto second = LoadPlain (file);
    ASSERT_TRUE (second->IsReady());
    // Comparing addresses is what proves the sharing, since two separate loads would hold equal
    // samples too.
    EXPECT_EQ (first->GetSourceBuffer().get(), second->GetSourceBuffer().get());
    EXPECT_EQ (WavMemoryLoader::GetNumSharedBuffers(), 1);

    // The first player loaded it: when it goes, the list forgets the file, and the second
    // player goes on playing what it holds.
    const auto* held = second->GetSourceBuffer().get();
    first = nullptr;
    EXPECT_EQ (WavMemoryLoader::GetNumSharedBuffers(), 0);
    juce::AudioBuffer<float> out;
    // 1 / 22.05 beats times 22050 frames per beat is frame 1000, past the 86 frames of fade, so
    // the block holds the plain 0.5.
    second->SetPosition (1.0 / 22.05);   // frame 1000
    Render (*second, out, 512);
    EXPECT_EQ (second->GetSourceBuffer().get(), held);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 0.5f);

    // The second player still holds the old buffer, so its address cannot be reused and a
    // different pointer does mean a new load.
    auto third = LoadPlain (file);
    EXPECT_NE (third->GetSourceBuffer().get(), held) << "loaded again once no longer listed";

    // Unloading empties a player; reloading a player that still has its played buffer only
    // makes it ready again.
    second->SetReady (false);
    second->Reload();
    EXPECT_TRUE (second->IsReady());
    EXPECT_EQ (second->GetSourceBuffer().get(), held);
    // Unload forgets the file as well as the audio, so the Reload after it has nothing to load.
    second->Unload();
    EXPECT_FALSE (second->IsReady());
    EXPECT_FALSE (second->HasAudio());
    EXPECT_EQ (second->GetFile(), juce::File());
    second->Reload();
    EXPECT_FALSE (second->HasAudio()) << "no file to load";
}

TEST_F (MemoryPlayerTest, BlocksCopyFromMemoryAndPastTheEndAreSilent)
{
    // A mono file plays on both sides.
    juce::AudioBuffer<float> ramp (1, 3000);
    // Each frame has its own value, so a block shifted by one frame fails. Blocks are compared
    // with the played buffer, not with this ramp, because loading fades the ends.
    for (int i = 0; i < 3000; ++i)
        ramp.setSample (0, i, (float) i / 4096.0f);
    WriteWav (temp / "ramp.wav", ramp);
    auto player = LoadPlain (temp / "ramp.wav");
    ASSERT_TRUE (player->IsReady());
    const auto played = player->GetRenderedBuffer();
    ASSERT_NE (played, nullptr);

    juce::AudioBuffer<float> out;
    // This block is thrown away: the second must begin at frame 512, which shows that rendering
    // moves the position on.
    Render (*player, out, 512);
    Render (*player, out, 512);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), played->getSample (0, 512 + i));
        ASSERT_EQ (out.getSample (1, i), played->getSample (0, 512 + i));
    }

    // Across the end: the rest is silent, and the position still advances.
    player->SetPosition (2800.0 / 22050.0);
    EXPECT_EQ (player->GetPosition(), 2800);
    Render (*player, out, 512);
    // 200 frames are left, 2800 to 2999, so output index 199 is the last one copied and index 200
    // the first silent one. The position still grows by the full 512, to 3312.
    EXPECT_EQ (out.getSample (0, 199), played->getSample (0, 2999));
    EXPECT_EQ (out.getSample (0, 200), 0.0f);
    EXPECT_EQ (out.getSample (1, 511), 0.0f);
    EXPECT_EQ (player->GetPosition(), 3312);
    // 3 beats would be frame 66150. SetPosition clamps to the 3000 frames there are, but rendering
    // does not, so the position then goes on to 3512.
    player->SetPosition (3.0);
    EXPECT_EQ (player->GetPosition(), 3000) << "clamped to the play length";
    Render (*player, out, 512);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (player->GetPosition(), 3512);
}

TEST_F (MemoryPlayerTest, ARegionPlayerIsSilentBeforeItsRegionAndThenCopies)
{
    // Beats 1..3 of the file at 120 bpm: frames 22050..66150.
    juce::AudioBuffer<float> ramp (1, 88200);
    // A sawtooth that repeats every 1000 frames. The added 0.001 keeps each sample above zero, so
    // silence cannot be taken for audio.
    for (int i = 0; i < ramp.getNumSamples(); ++i)
        ramp.setSample (0, i, (float) (i % 1000) / 1000.0f + 0.001f);
    WriteWav (temp / "region.wav", ramp);

    AudioMemoryPlayer::Ptr player = new AudioMemoryPlayer();
    player->SetSongTempo (120.0);
    // The region is given as start and end beat: 2 beats of 22050 frames make the 44100 of the
    // played buffer, whose frame 0 is file frame 22050.
    player->LoadRegion (temp / "region.wav", 120.0, 120.0, nullptr, 1.0, 3.0, false, true);
    ASSERT_TRUE (player->IsReady());
    EXPECT_EQ (player->GetKind(), BaseAudioPlayer::regionPlayer);
    const auto played = player->GetRenderedBuffer();
    ASSERT_EQ (played->getNumSamples(), 44100);
    EXPECT_FLOAT_EQ (played->getSample (0, 5000), ramp.getSample (0, 22050 + 5000));

    // The position counts from the start of the file: below the region the block begins
    // silent and the region follows within it, however stale the block was.
    player->SetPosition (21829.0 / 22050.0);   // 221 frames before the region
    juce::AudioBuffer<float> out (2, 512);
    // The block is filled with 0.9 and handed to ApplyGain directly, so a sample the player fails
    // to overwrite stays visible.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.9f, 512);
    player->ApplyGain ({ &out, 0, 512 });
    for (int i = 0; i < 221; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
    for (int i = 221; i < 512; ++i)
        ASSERT_EQ (out.getSample (0, i), played->getSample (0, i - 221)) << i;
    EXPECT_EQ (player->GetPosition(), 21829 + 512);

    float maxL = -1, minL = 1, maxR = -1, minR = 1;
    // File frame 22060 is region frame 10. The maximum starts at -1 and the minimum at 1, so a
    // call that writes nothing is noticed.
    ASSERT_TRUE (player->GetPeakRange (22050 + 10, 1.0, maxL, minL, maxR, minR));
    EXPECT_FLOAT_EQ (maxL, played->getSample (0, 10)) << "peak ranges count from the file's start too";

    // The same region loaded in the background, stretched at its own tempo: beats 1..3 at 60
    // bpm are frames 44100..132300 of a file that has 88200.
    AudioMemoryPlayer::Ptr later = new AudioMemoryPlayer();
    later->SetSongTempo (120.0);
    // Beats 1.0 to 2.0 are passed here. At an original tempo of 60 a beat lasts 44100 frames, so
    // the source is file frames 44100 to 88200, ending with the file.
    later->LoadRegionAsync (temp / "region.wav", 120.0, 60.0, nullptr, 1.0, 2.0, true, true);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return later->IsReady(); }, 10000));
    EXPECT_EQ (later->GetSourceBuffer()->getNumSamples(), 44100);
    EXPECT_FLOAT_EQ (later->GetSourceBuffer()->getSample (0, 20000), ramp.getSample (0, 44100 + 20000));
    EXPECT_DOUBLE_EQ (later->GetOriginalTempo(), 60.0);
}

TEST_F (MemoryPlayerTest, FilesThatCannotBeHeldLeaveThePlayerWithoutAudio)
{
    AudioMemoryPlayer::Ptr player = new AudioMemoryPlayer();
    player->Load (temp / "missing.wav", 120.0, nullptr);
    EXPECT_FALSE (player->HasAudio());
    EXPECT_FALSE (player->IsReady());

    WriteConstant ("three.wav", 3, 1000);
    player->Load (temp / "three.wav", 120.0, nullptr);
    EXPECT_FALSE (player->HasAudio()) << "more than two channels";

    float a = 0, b = 0, c = 0, d = 0;
    // Without a buffer there is no range at frame 0 and the call returns false. A frame before the
    // start counts as silence and is answered with true and a maximum of 0, even here.
    EXPECT_FALSE (player->GetPeakRange (0, 4.0, a, b, c, d));
    EXPECT_TRUE (player->GetPeakRange (-1, 4.0, a, b, c, d));
    EXPECT_EQ (a, 0.0f);
}

TEST_F (MemoryPlayerTest, AnotherRateIsLoadedAtTheEngineRate)
{
    juce::AudioBuffer<float> sine (1, 48000);
    for (int i = 0; i < 48000; ++i)
        sine.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 48000.0) * 0.5f);
    WriteWav (temp / "rate.wav", sine, 48000.0);

    auto player = LoadPlain (temp / "rate.wav");
    ASSERT_TRUE (player->IsReady());
    EXPECT_EQ (player->GetLengthInEngineFrames(), 44100);
    const auto buffer = player->GetSourceBuffer();
    ASSERT_EQ (buffer->getNumSamples(), 44100);
    EXPECT_NEAR (player->GetLengthInBeats (120.0, false), 2.0, 1e-9);

    // 441 Hz at 44100: a period of exactly 100 frames.
    double worst = 0.0;
    // The range stays clear of the fades, and its last comparison reads frame 40099 of 44100.
    // Unconverted, the sine would repeat every 48000 / 441 = 108.8 frames and miss the bound by
    // far.
    for (int i = 2000; i < 40000; ++i)
        worst = juce::jmax (worst, (double) std::abs (buffer->getSample (0, i) - buffer->getSample (0, i + 100)));
    EXPECT_LT (worst, 1e-3);
}

TEST_F (MemoryPlayerTest, AStoppedLoadKeepsNothing)
{
    // Long enough to be converted for a while.
    juce::AudioBuffer<float> noise (2, 48000 * 20);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);
    WriteWav (temp / "noise.wav", noise, 48000.0, 16);

    AudioMemoryPlayer::Ptr player = new AudioMemoryPlayer();
    player->LoadFileAsync (temp / "noise.wav", 120.0);
    // The signal is sent only once the load has begun, so that it interrupts a running job and not
    // one still waiting.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return player->IsLoading(); }, 5000));
    player->signalJobShouldExit();
    // An idle pool means the job has returned; checking earlier could pass merely because the load
    // was still under way.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! GetWorkerThreadPool()->IsBusy(); }, 20000));
    EXPECT_FALSE (player->HasAudio());
    EXPECT_FALSE (player->IsReady());
    EXPECT_EQ (WavMemoryLoader::GetNumSharedBuffers(), 0) << "the part read was dropped, not shared";

    // Left alone, the same load completes.
    player->LoadFileAsync (temp / "noise.wav", 120.0);
    // The stop request must not outlast the stopped job, or this second load by the same player
    // would end early as well.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return player->IsReady(); }, 60000));
    EXPECT_EQ (player->GetSourceBuffer()->getNumSamples(), 44100 * 20);
}

TEST_F (MemoryPlayerTest, ThePlayedBufferFollowsTheStretch)
{
    juce::AudioBuffer<float> ramp (2, 20000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 20000; ++i)
            ramp.setSample (c, i, (float) std::sin (i * 0.01) * 0.5f);
    WriteWav (temp / "stretch.wav", ramp);

    // Stretching off, pitch not preserved: the varispeed render at ratio 1 is the source itself.
    AudioMemoryPlayer::Ptr player = new AudioMemoryPlayer();
    player->SetSongTempo (120.0);
    player->SetTimeStretching (false);
    player->SetPreservePitch (false);
    player->Load (temp / "stretch.wav", 120.0, nullptr);
    ASSERT_TRUE (player->IsReady());
    auto source = player->GetSourceBuffer();
    auto played = player->GetRenderedBuffer();
    // The render is a buffer of its own even at ratio 1, yet its samples must match exactly, with
    // no rounding from interpolation.
    ASSERT_NE (played.get(), source.get());
    ASSERT_EQ (played->getNumSamples(), source->getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ (played->getSample (c, i), source->getSample (c, i)) << c << " " << i;

    // Stretched to half the tempo: twice as long, rendered in the background.
    player->SetTimeStretching (true);
    // The ratio is original over song tempo, 60 / 120 = 0.5, and the played length is the source
    // length times it: 20000 frames become 10000.
    player->SetOriginalTempo (60.0);
    EXPECT_DOUBLE_EQ (player->GetStretchRatio(), 0.5);
    // The player was ready before the change too, so readiness alone would not show that the new
    // render is done; the pool must be idle as well.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return player->IsReady() && ! GetWorkerThreadPool()->IsBusy(); }, 10000));
    EXPECT_EQ (player->GetRenderedBuffer()->getNumSamples(), 10000);
    EXPECT_EQ (player->GetPlayLength(), 10000);

    // Pitch preserved: stretched as long, through the stretcher.
    player->SetPreservePitch (true);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return player->IsReady() && ! GetWorkerThreadPool()->IsBusy(); }, 10000));
    EXPECT_NE (player->GetRenderedBuffer().get(), player->GetSourceBuffer().get());
    EXPECT_EQ (player->GetRenderedBuffer()->getNumSamples(), 10000);

    // A copy shares both buffers.
    AudioMemoryPlayer::Ptr copy = new AudioMemoryPlayer();
    // The copy is ready without pumping messages, since it takes over finished buffers, and the
    // stretch settings come along.
    copy->CopyFrom (*player);
    EXPECT_TRUE (copy->IsReady());
    EXPECT_EQ (copy->GetRenderedBuffer().get(), player->GetRenderedBuffer().get());
    EXPECT_DOUBLE_EQ (copy->GetStretchRatio(), 0.5);
}

TEST_F (MemoryPlayerTest, GainRampsAcrossExactlyOneBlock)
{
    auto player = LoadPlain (WriteConstant ("gain.wav", 2, 10000, 0.8f));
    juce::AudioBuffer<float> out;
    // Frame 1000 lies past the fade and the three blocks end at frame 1767, so the source is a
    // flat 0.8 and any change comes from the gain.
    player->SetPosition (1000.0 / 22050.0);
    Render (*player, out, 256);
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.8f) << "gain 1 leaves the samples alone";

    player->SetGain (0.5);
    Render (*player, out, 256);
    // The ramp divides by the block length, so index 0 still has gain 1, index 128 gives 0.8 *
    // 0.75 = 0.6, and index 255 stops just short of the new gain, which the next block is the
    // first to reach.
    for (int i : { 0, 1, 128, 255 })
        EXPECT_FLOAT_EQ (out.getSample (0, i), 0.8f * (1.0f - 0.5f * (float) i / 256.0f)) << i;
    Render (*player, out, 256);
    for (int i : { 0, 255 })
        EXPECT_FLOAT_EQ (out.getSample (1, i), -0.8f * 0.5f) << "flat at the new gain";
}
