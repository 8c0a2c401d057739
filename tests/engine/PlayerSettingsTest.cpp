// The settings every player shares: tempos and the stretch ratio, pitch, lengths in beats.

#include "engine/AudioMemoryPlayer.h"
#include "engine/AudioStreamPlayer.h"
#include "tests/engine/support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class PlayerSettingsTest : public PlayerFixture
{
};
} // namespace

TEST_F (PlayerSettingsTest, NewPlayersStartFromTheirResetState)
{
    AudioStreamPlayer::Ptr stream = new AudioStreamPlayer();
    AudioMemoryPlayer::Ptr memory = new AudioMemoryPlayer();
    EXPECT_EQ (stream->GetKind(), BaseAudioPlayer::streamPlayer);
    EXPECT_EQ (memory->GetKind(), BaseAudioPlayer::memoryPlayer);
    EXPECT_FALSE (stream->IsTimeStretching());
    EXPECT_TRUE (memory->IsTimeStretching());
    // The casts give both pointers one type; without them the braced list has no single element
    // type to deduce.
    for (BaseAudioPlayer* p : { (BaseAudioPlayer*) stream.get(), (BaseAudioPlayer*) memory.get() })
    {
        EXPECT_FALSE (p->IsReady());
        EXPECT_FALSE (p->HasAudio());
        EXPECT_TRUE (p->IsPreservePitch());
        EXPECT_EQ (p->GetGain(), 1.0);
        EXPECT_EQ (p->GetStretchRatio(), 1.0);
        EXPECT_EQ (p->GetPitchRatio(), 1.0);
        EXPECT_EQ (p->GetOriginalTempo(), p->GetSongTempo());
        EXPECT_EQ (p->GetChannelCount(), 1);
        EXPECT_EQ (p->GetLengthInBeats (120.0, false), 0.0) << "no file rate yet";
        EXPECT_EQ (p->GetPosition(), 0);
    }
}

TEST_F (PlayerSettingsTest, OriginalTemposFoldIntoRangeAndKeepTheStretchWithinItsLimit)
{
    struct Case
    {
        double song, original, stored;
    };
    // Doubled below 20, halved above 240; refused when the ratio leaves [0.2, 5].
    for (const auto& c : { Case { 100.0, 300.0, 150.0 }, Case { 100.0, 15.0, 30.0 }, Case { 100.0, 10.0, 20.0 },
                           Case { 100.0, 480.0, 240.0 }, Case { 30.0, 240.0, 100.0 }, Case { 200.0, 20.0, 100.0 },
                           Case { 100.0, 0.0, 100.0 }, Case { 100.0, -50.0, 100.0 } })
    {
        AudioStreamPlayer::Ptr p = new AudioStreamPlayer();
        p->SetSongTempo (c.song);
        // This accepted 100 is what must still stand when the next call is refused. With a song
        // tempo of 30, 240 needs no folding but gives 240 / 30 = 8, past 5; with 200, 20 is not
        // below 20 and gives 0.1, under 0.2. Both rows therefore keep 100.
        p->SetOriginalTempo (100.0);
        p->SetOriginalTempo (c.original);
        EXPECT_DOUBLE_EQ (p->GetOriginalTempo(), c.stored) << c.song << " " << c.original;
        EXPECT_DOUBLE_EQ (p->GetStretchRatio(), c.stored / c.song);
    }

    AudioStreamPlayer::Ptr p = new AudioStreamPlayer();
    p->SetSongTempo (120.0);
    p->SetOriginalTempo (90.0);
    EXPECT_DOUBLE_EQ (p->GetStretchRatio(), 0.75);
    p->SetSongTempo (0.0);
    EXPECT_DOUBLE_EQ (p->GetSongTempo(), 120.0) << "a tempo of 0 changes nothing";
    // A new song tempo keeps the original tempo and works the ratio out again: 90 / 45 = 2.
    p->SetSongTempo (45.0);
    EXPECT_DOUBLE_EQ (p->GetStretchRatio(), 2.0);

    // Dividing keeps no folding, only the limit.
    p->DivideOriginalTempo (3.0);
    EXPECT_DOUBLE_EQ (p->GetOriginalTempo(), 30.0);
    p->DivideOriginalTempo (10.0);
    EXPECT_DOUBLE_EQ (p->GetOriginalTempo(), 30.0) << "ratio 1/15: refused";
    // The 90 is twice the song tempo of 45; the 30 stored before plays no part in it.
    p->SetOriginalTempoFromRatio (2.0, 1.0);
    EXPECT_DOUBLE_EQ (p->GetOriginalTempo(), 90.0);

    p->SetStretchRatio (6.0);
    EXPECT_DOUBLE_EQ (p->GetStretchRatio(), 2.0) << "outside the limit";
    // The lower limit itself is accepted. At a song tempo of 45 it stands for an original tempo of
    // 9, which folding would have turned into 36 and a ratio of 0.8.
    p->SetStretchRatio (0.2);
    EXPECT_DOUBLE_EQ (p->GetStretchRatio(), 0.2);
}

TEST_F (PlayerSettingsTest, PitchIsClampedAndLimitedWithThePreservedStretch)
{
    AudioStreamPlayer::Ptr p = new AudioStreamPlayer();
    // Pitch outside [0.25, 4] is clamped to the nearer end, where a tempo out of limits is
    // refused.
    p->SetPitchRatio (8.0);
    EXPECT_DOUBLE_EQ (p->GetPitchRatio(), 4.0);
    p->SetPitchRatio (0.1);
    EXPECT_DOUBLE_EQ (p->GetPitchRatio(), 0.25);

    p->SetSongTempo (60.0);
    p->SetOriginalTempo (120.0);
    p->SetTimeStretching (true);
    p->SetPreservePitch (true);
    ASSERT_DOUBLE_EQ (p->GetStretchRatio(), 2.0);
    // Sets a known pitch before the refusal, since 0.25 is still stored from the clamping above.
    p->SetPitchRatio (1.0);
    p->SetPitchRatio (3.0);
    EXPECT_DOUBLE_EQ (p->GetPitchRatio(), 1.0) << "3 x 2 is past 4";
    // 2 x 2 is exactly 4, and the limit on the product includes its end.
    p->SetPitchRatio (2.0);
    EXPECT_DOUBLE_EQ (p->GetPitchRatio(), 2.0);

    EXPECT_EQ (p->GetPitchSemitones(), 12);
    // With true the semitones are absolute, 2^(-12/12) = 0.5; with false, as below, they are added
    // to the current pitch.
    p->SetPitchSemitones (-12, true);
    EXPECT_DOUBLE_EQ (p->GetPitchRatio(), 0.5);
    // The product limit holds only while stretching. Thirteen semitones are a ratio of about 2.12,
    // and times the stretch of 2 that would be past 4.
    p->SetTimeStretching (false);
    p->SetPitchSemitones (12, true);
    p->SetPitchSemitones (1, false);
    EXPECT_DOUBLE_EQ (p->GetPitchRatio(), std::pow (2.0, 13.0 / 12.0)) << "from 12 semitones, up one";
    EXPECT_EQ (p->GetPitchSemitones(), 13);
}

TEST_F (PlayerSettingsTest, LengthsInBeatsAndFrames)
{
    // Three seconds at half the engine rate: three beats at the original tempo of 60, and twice as
    // many frames once counted at 44100.
    juce::AudioBuffer<float> b (1, 22050 * 3);
    b.clear();
    WriteWav (temp / "three-beats.wav", b, 22050.0, 16);

    AudioStreamPlayer::Ptr p = new AudioStreamPlayer();
    p->SetSongTempo (120.0);
    p->SetOriginalTempo (60.0);
    p->ReadFileInfo (temp / "three-beats.wav");
    EXPECT_EQ (p->GetLength(), 66150);
    EXPECT_EQ (p->GetFileSampleRate(), 22050.0);
    EXPECT_EQ (p->GetLengthInEngineFrames(), 132300);
    // Without stretching the file lasts its three seconds, which are six beats at 120.
    EXPECT_DOUBLE_EQ (p->GetLengthInBeats (120.0, false), 6.0);
    EXPECT_EQ (p->GetPlayLength(), 132300) << "not stretching";
    // The ratio is 60 / 120 = 0.5, so 132300 engine frames play in 66150: 1.5 seconds, or three
    // beats at 120.
    p->SetTimeStretching (true);
    EXPECT_EQ (p->GetPlayLength(), 66150);
    EXPECT_DOUBLE_EQ (p->GetLengthInBeats (120.0, true), 3.0);

    EXPECT_EQ (BaseAudioPlayer::BeatsToFrames (1.0, 120.0), 22050);
    // A tempo of 0 has no beat length, so the result is 0 and not a division by zero.
    EXPECT_EQ (BaseAudioPlayer::BeatsToFrames (1.0, 0.0), 0);
    EXPECT_DOUBLE_EQ (BaseAudioPlayer::FramesToBeats (44100.0, 60.0), 1.0);
}
