// A frozen clip through the song's block step in the clip view: its file plays sample for sample
// at the tempo it was rendered at and, after a tempo change, faster by varispeed and on the
// song's beats, as a frozen track's file does. The file holds a bump on every beat; where each
// must sound is worked out from the beats and the tempi alone.

#include "engine/AudioMemoryPlayer.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "tests/engine/support/PlayerFixture.h"
#include "tests/model/BeatBumps.h"
#include "tests/model/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 44100.0, renderedBpm = 120.0, laterBpm = 150.0;
constexpr int blockSize = 512, passBeats = 16, bumpHalfWidth = 100;
constexpr int beatFrames = (int) (rate * 60.0 / renderedBpm);

class FrozenClip : public PlayerFixture
{
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        MixerTest::PreparePools();
    }
};
} // namespace

TEST_F (FrozenClip, FollowsALaterTempoByVarispeedOnTheSongsBeats)
{
    const auto file = temp / "frozen_clip.wav";
    const auto source = BeatBumps::Make (rate, renderedBpm, 2 * passBeats, bumpHalfWidth);
    WriteWav (file, source, rate);

    SongData::Ptr song (new SongData());
    song->ShowClipView();
    song->SetBpm (renderedBpm);
    auto* track = song->AddNewTrack (1, {});
    auto* clip = track->AddClipPattern (0, passBeats, PatternData::midiPattern);
    ASSERT_NE (clip, nullptr);
    ASSERT_DOUBLE_EQ (clip->GetTempo(), renderedBpm);
    clip->Freeze (file, false);
    ASSERT_TRUE (clip->IsFrozen());
    auto* player = dynamic_cast<AudioMemoryPlayer*> (clip->GetFrozenPlayer());
    ASSERT_NE (player, nullptr);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return player->IsReady() && player->HasAudio(); }, 20000));
    EXPECT_DOUBLE_EQ (player->GetOriginalTempo(), renderedBpm) << "the file keeps the tempo it was rendered at";
    EXPECT_FALSE (player->IsPreservePitch()) << "varispeed, as a frozen track";

    song->ToggleClip (song->IndexOfChildObject (track), 0);
    ASSERT_TRUE (song->IsPlaying());
    ASSERT_TRUE (clip->IsLaunched());
    ASSERT_DOUBLE_EQ (clip->GetStartBeat(), 0.0);

    // Four beats at the rendered tempo, then the song speeds up. The pass that plays is the
    // file's second one (clip beat t plays file beat pass + t); the clip clock stays within it.
    const int changeBlock = (int) (4.0 * rate * 60.0 / renderedBpm / blockSize);
    const double changeBeat = changeBlock * blockSize * renderedBpm / (60.0 * rate);
    const double endBeat = passBeats - 1.5;
    const long long total = changeBlock * blockSize + (long long) std::ceil ((endBeat - changeBeat + 0.5) * 60.0 / laterBpm * rate);
    std::vector<float> left ((size_t) total + blockSize), right ((size_t) total + blockSize);

    for (long long g = 0; g < total; g += blockSize)
    {
        if (g == (long long) changeBlock * blockSize)
        {
            song->SetBpm (laterBpm);
            // A machine that keeps up: the varispeed copy is ready before the next block.
            ASSERT_TRUE (PumpMessagesUntil ([&] { return player->IsReady() && player->IsTimeStretching(); }, 20000));
        }
        song->ProcessBlock();
        const auto& buffer = track->GetWorkBuffer();
        ASSERT_EQ (buffer.getNumSamples(), blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) (g + i)] = buffer.getSample (0, i);
            right[(size_t) (g + i)] = buffer.getSample (1, i);
        }
    }

    // At the rendered tempo the file plays unchanged.
    for (int g = 0; g < changeBlock * blockSize; ++g)
    {
        ASSERT_EQ (left[(size_t) g], source.getSample (0, passBeats * beatFrames + g)) << "frame " << g;
        ASSERT_EQ (right[(size_t) g], source.getSample (1, passBeats * beatFrames + g)) << "frame " << g;
    }

    // After the change, beat b sounds (b - change beat) beats at the new tempo after the change.
    EXPECT_DOUBLE_EQ (player->GetStretchRatio(), renderedBpm / laterBpm);
    const auto frameOf = [&] (double b) { return changeBlock * blockSize + (b - changeBeat) * 60.0 / laterBpm * rate; };
    BeatBumps::ExpectBeatsAt (left, right, (int) std::ceil (changeBeat) + 1, (int) endBeat, frameOf, bumpHalfWidth, 0.02f);

    song->Stop();
    song = nullptr;
}
