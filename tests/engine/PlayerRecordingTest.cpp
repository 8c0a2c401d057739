// Recording into players: into memory and to a file side by side, the recording latency, the
// silence that completes a take, and the limits of the memory buffer.

#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioStreamPlayer.h"
#include "tests/engine/support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class PlayerRecordingTest : public PlayerFixture
{
protected:
    /** Hands the input to the players block by block on the audio thread, as a track does, as
        fast as the recorder's thread writes the halves of a stream take (at least a second of
        audio each, which it has in real time). */
    void Record (const juce::AudioBuffer<float>& input, int blockSize, std::initializer_list<BaseAudioPlayer*> players,
                 int totalFrames)
    {
        // The song plays while a track records and its take plays back: the recording pool
        // leaves the memory take's buffer as it is meanwhile.
        host.SetPlaying (true);
        OnAudioThread ([&] {
            for (auto* p : players)
                p->BeginRecording (input.getNumChannels());
            juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);
            for (int start = 0; start < input.getNumSamples(); start += blockSize)
            {
                const auto n = juce::jmin (blockSize, input.getNumSamples() - start);
                for (int c = 0; c < input.getNumChannels(); ++c)
                    block.copyFrom (c, 0, input, c, start, n);
                for (auto* p : players)
                {
                    p->RecordInput ({ &block, 0, n });
                    if (auto* stream = dynamic_cast<AudioStreamPlayer*> (p))
                        while (stream->IsRecordingBehind())
                            juce::Thread::sleep (1);
                }
            }
            for (auto* p : players)
                p->FinishRecording (totalFrames);
        });
    }

    /** The player plays input frames [offset, offset + frames), within the tolerance (the 24-bit
        files of stream recordings hold a level to 1 / 2^23). */
    static void ExpectPlays (BaseAudioPlayer& player, const juce::AudioBuffer<float>& input, int offset, int frames,
                             float tolerance = 0.0f)
    {
        juce::AudioBuffer<float> out (2, 512);
        int mismatches = 0;
        for (int start = 0; start < frames; start += 512)
        {
            if (auto* stream = dynamic_cast<AudioStreamPlayer*> (&player))
                ASSERT_TRUE (WaitUntilFilled (*stream));
            const auto n = juce::jmin (512, frames - start);
            player.ApplyGain ({ &out, 0, n });
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    const auto source = start + i + offset;
                    const auto want = source < input.getNumSamples() ? input.getSample (c, source) : 0.0f;
                    if (std::abs (out.getSample (c, i) - want) > tolerance && ++mismatches <= 3)
                        ADD_FAILURE() << "frame " << start + i << " channel " << c;
                }
        }
        EXPECT_EQ (mismatches, 0);
    }
};
} // namespace

TEST_F (PlayerRecordingTest, MemoryAndStreamRecordingsBothHoldTheInputShiftedByTheLatency)
{
    // The latency at twice the block and at fixed values, at blocks from 64 to 4096.
    struct Case { int latency, block; };
    for (const auto c : { Case { 300, 512 }, Case { 128, 64 }, Case { 1000, 64 }, Case { 882, 441 }, Case { 1000, 4096 },
                          Case { 8192, 4096 } })
    {
        SCOPED_TRACE (juce::String (c.latency) + " frames at blocks of " + juce::String (c.block));
        const int latency = c.latency;
        GetOptions().audio_recording_latency_samples = latency;

        // 16-bit values, which the 24-bit file holds exactly.
        const auto input = MakeSignal (2, 44100 * 3 + 123);
        const int total = input.getNumSamples() - latency;

        AudioMemoryPlayer::Ptr memory = new AudioMemoryPlayer();
        AudioStreamPlayer::Ptr stream = new AudioStreamPlayer();
        Record (input, c.block, { memory.get(), stream.get() }, total);

        EXPECT_EQ (memory->GetRecordedLength(), total);
        EXPECT_FALSE (memory->IsRecordingFull());
        ASSERT_TRUE (memory->IsReady());
        EXPECT_EQ (memory->GetLengthInEngineFrames(), total);
        EXPECT_EQ (memory->GetSourceBuffer()->GetTrimFrames(), total);
        EXPECT_EQ (memory->GetSourceBuffer()->GetTrimChannels(), 2);
        EXPECT_GT (memory->GetPeakCount(), 0) << "peaks were gathered while recording";
        ExpectPlays (*memory, input, latency, total);

        // The stream player's take is written on the recorder's thread, then loaded.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return stream->IsReady() && stream->HasAudio(); }, 10000));
        const auto file = stream->GetFile();
        EXPECT_TRUE (file.getFileNameWithoutExtension().matchesWildcard ("recorded_audio-????????", false)
                     && file.getFileNameWithoutExtension().fromFirstOccurrenceOf ("-", false, false).containsOnly ("0123456789abcdefABCDEF"))
            << file.getFileName();
        EXPECT_TRUE (file.hasFileExtension (".wav"));
        EXPECT_EQ (file.getParentDirectory(), juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::RecordedAudio)));
        {
            auto reader = CreateAudioFileReader (file);
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->bitsPerSample, 24u);
            EXPECT_EQ (reader->numChannels, 2u);
            EXPECT_EQ (reader->lengthInSamples, total);
            EXPECT_EQ (reader->sampleRate, 44100.0);
        }
        ASSERT_TRUE (WaitUntilFilled (*stream));
        ExpectPlays (*stream, input, latency, total, 1.0f / 8388607.0f);
    }
}

TEST_F (PlayerRecordingTest, MissingFramesEndTheTakeInSilence)
{
    GetOptions().audio_recording_latency_samples = 0;
    const auto input = MakeSignal (1, 44100 + 77);
    const int total = input.getNumSamples() + 1000;

    AudioMemoryPlayer::Ptr memory = new AudioMemoryPlayer();
    AudioStreamPlayer::Ptr stream = new AudioStreamPlayer();
    Record (input, 441, { memory.get(), stream.get() }, total);

    ASSERT_TRUE (PumpMessagesUntil ([&] { return stream->IsReady() && stream->HasAudio(); }, 10000));
    auto reader = CreateAudioFileReader (stream->GetFile());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    ASSERT_EQ (reader->lengthInSamples, total) << "exactly 1000 frames of silence follow";
    juce::AudioBuffer<float> tail (1, 1100);
    reader->read (&tail, 0, 1100, input.getNumSamples() - 100, true, false);
    EXPECT_NEAR (tail.getSample (0, 99), input.getSample (0, input.getNumSamples() - 1), 1.0 / 8388607.0);
    EXPECT_EQ (tail.getMagnitude (0, 100, 1000), 0.0f);

    EXPECT_EQ (memory->GetRecordedLength(), total);
    EXPECT_EQ (memory->GetSourceBuffer()->getMagnitude (0, input.getNumSamples(), 1000), 0.0f);
    // A mono input plays on both sides of the memory player.
    juce::AudioBuffer<float> out (2, 512);
    memory->ApplyGain ({ &out, 0, 512 });
    EXPECT_EQ (out.getSample (1, 100), input.getSample (0, 100));
}

TEST_F (PlayerRecordingTest, TheMemoryBufferHoldsThirtySeconds)
{
    GetOptions().audio_recording_latency_samples = 0;
    AudioMemoryPlayer::Ptr memory = new AudioMemoryPlayer();

    OnAudioThread ([&] {
        // Nothing recorded: stopping changes nothing.
        memory->BeginRecording (2);
        memory->FinishRecording (0);
        EXPECT_FALSE (memory->IsReady());

        // A stereo block of 512 frames writes both channels at the same frames.
        juce::AudioBuffer<float> block (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            block.setSample (0, i, 0.25f);
            block.setSample (1, i, -0.75f);
        }
        memory->RecordInput ({ &block, 0, 512 });
        EXPECT_EQ (memory->GetRecordedLength(), 512);
        EXPECT_EQ (memory->GetSourceBuffer()->getSample (0, 511), 0.25f);
        EXPECT_EQ (memory->GetSourceBuffer()->getSample (1, 511), -0.75f);
        EXPECT_EQ (memory->GetSourceBuffer()->getSample (0, 512), 0.0f);

        for (int b = 1; b < 44100 * 30 / 512 + 2; ++b)
            memory->RecordInput ({ &block, 0, 512 });
        EXPECT_TRUE (memory->IsRecordingFull());
        EXPECT_EQ (memory->GetRecordedLength(), 44100 * 30);

        // A full recording is not finished here: the track keeps the stream recording instead.
        memory->FinishRecording (44100 * 30 + 600);
        EXPECT_FALSE (memory->IsReady());
    });
}
