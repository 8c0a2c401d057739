// A frozen track through the song's block step: its file streams sample for sample at the tempo
// it was rendered at, and after a tempo change it stays on the song's beats. The file holds a
// bump on every beat; where each must sound is worked out from the beats and the tempi alone.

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
constexpr int blockSize = 512, beats = 16, bumpHalfWidth = 100;

class FrozenTrack : public PlayerFixture
{
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        MixerTest::PreparePools();
    }
};
} // namespace

TEST_F (FrozenTrack, PlaysItsFileOnTheSongsBeatsBeforeAndAfterATempoChange)
{
    const auto file = temp / "frozen.wav";
    const auto source = BeatBumps::Make (rate, renderedBpm, beats, bumpHalfWidth);
    WriteWav (file, source, rate);

    for (const bool tempoKnownAtFreeze : { true, false })
    {
        SCOPED_TRACE (tempoKnownAtFreeze ? "frozen in the song" : "frozen before the track had a tempo");
        SongData::Ptr song (new SongData());
        song->SetTrackViewState (1);
        song->SetBpm (renderedBpm);

        TrackData* track = nullptr;
        TrackData::Ptr loose;
        if (tempoKnownAtFreeze)
        {
            track = song->AddNewTrack (1, {});
            track->Freeze (file, false);
        }
        else
        {
            loose = new TrackData (TrackData::instrumentKind);
            ASSERT_EQ (loose->GetTempo(), 0.0);
            loose->Freeze (file, false);
            song->InsertTrack (loose.get(), 0);
            track = loose.get();
        }
        ASSERT_TRUE (track->IsFrozen());
        auto* player = dynamic_cast<AudioStreamPlayer*> (track->GetFrozenPlayer());
        ASSERT_NE (player, nullptr);
        ASSERT_TRUE (PumpMessagesUntil ([&] { return player->IsReady() && player->HasAudio(); }, 20000));
        EXPECT_DOUBLE_EQ (player->GetOriginalTempo(), renderedBpm) << "the file keeps the tempo it was rendered at";

        song->Play (false);
        ASSERT_TRUE (song->IsPlaying());

        // Four beats at the rendered tempo, then the song speeds up.
        const int changeBlock = (int) (4.0 * rate * 60.0 / renderedBpm / blockSize);
        const double changeBeat = changeBlock * blockSize * renderedBpm / (60.0 * rate);
        const double endBeat = beats - 1.0;
        const long long total = changeBlock * blockSize + (long long) std::ceil ((endBeat - changeBeat + 0.5) * 60.0 / laterBpm * rate);
        std::vector<float> left ((size_t) total + blockSize), right ((size_t) total + blockSize);

        for (long long g = 0; g < total; g += blockSize)
        {
            if (g == (long long) changeBlock * blockSize)
                song->SetBpm (laterBpm);
            // A disk that keeps up: the stream is filled before each block.
            ASSERT_TRUE (WaitUntilFilled (*player));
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
            ASSERT_EQ (left[(size_t) g], source.getSample (0, g)) << "frame " << g;
            ASSERT_EQ (right[(size_t) g], source.getSample (1, g)) << "frame " << g;
        }

        // After the change, beat b sounds (b - change beat) beats at the new tempo later; the
        // first beat after it falls in the block where the stream restarts, and is left out.
        const auto frameOf = [&] (double b) { return changeBlock * blockSize + (b - changeBeat) * 60.0 / laterBpm * rate; };
        BeatBumps::ExpectBeatsAt (left, right, (int) std::ceil (changeBeat) + 1, (int) endBeat, frameOf, bumpHalfWidth, 0.01f);

        song->Stop();
        track = nullptr;
        loose = nullptr;
        song = nullptr;
    }
}
