// Which player an audio pattern plays through: a loop of a minute or less of a streamed file
// plays from a memory copy of the loop, and the stream comes back when the loop goes.

#include "engine/AudioStreamPlayer.h"
#include "model/PatternData.h"
#include "tests/engine/support/PlayerFixture.h"

class PatternPlayerChoice : public PlayerFixture
{
};

TEST_F (PatternPlayerChoice, AShortLoopOfAStreamPlaysFromAMemoryCopyUntilTheLoopGoes)
{
    const auto file = temp / "long.wav";
    WriteWav (file, MakeSignal (1, 61 * 44100), 44100.0, 16);

    PatternData::Ptr pattern = new PatternData (PatternData::audioPattern);
    ASSERT_TRUE (pattern->AttachAudioFile (file.getFullPathName(), 120.0, false, true, 120.0, 1.0, true, {}));
    BaseAudioPlayer::Ptr stream = pattern->GetAudioPlayer();
    ASSERT_NE (dynamic_cast<AudioStreamPlayer*> (stream.get()), nullptr) << "a file over a minute streams";
    ASSERT_TRUE (PumpMessagesUntil ([&] { return stream->IsReady(); }, 10000));

    pattern->SetLoop (true); // the whole file: over a minute
    EXPECT_EQ (pattern->GetAudioPlayer(), stream.get());

    pattern->SetLoopEnd (8.0); // four seconds
    BaseAudioPlayer::Ptr copy = pattern->GetAudioPlayer();
    ASSERT_NE (copy, stream);
    EXPECT_EQ (pattern->GetKeptStreamPlayer(), stream.get());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return copy->IsReady() && ! GetWorkerThreadPool()->IsBusy(); }, 10000));
    EXPECT_EQ (copy->GetKind(), BaseAudioPlayer::regionPlayer);

    // The copy holds the file's own frames of the loop (neighbouring frames differ by far more
    // than the last bit of the 16-bit file, which the region read may round differently).
    juce::AudioBuffer<float> out;
    copy->SetPosition (1.0);
    Render (*copy, out, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (out.getSample (0, i), Signal (0, 22050 + i), 1.5 / 32768.0) << i;

    pattern->SetLoopEnd (6.0); // another loop: another copy
    EXPECT_NE (pattern->GetAudioPlayer(), copy.get());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return pattern->GetAudioPlayer()->IsReady() && ! GetWorkerThreadPool()->IsBusy(); }, 10000));
    EXPECT_EQ (pattern->GetKeptStreamPlayer(), stream.get());

    pattern->SetLoop (false);
    EXPECT_EQ (pattern->GetAudioPlayer(), stream.get()) << "the stream comes back";
    EXPECT_EQ (pattern->GetKeptStreamPlayer(), nullptr);
}
