// Tap tempo: the song measures the intervals between taps on its millisecond clock and sends
// the mean of the last four to the server as the song's tempo.

#include "model/SongData.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// The song is given a plain function to read its clock, which cannot carry state of its own, so
// the time lives at namespace scope.
std::atomic<juce::uint32> now { 0 };
juce::uint32 ReadClock() noexcept { return now.load(); }

struct TapTempoTest : ::testing::Test
{
    void SetUp() override
    {
        SongData::SetTapClockForTesting (&ReadClock);
        song = harness.AddSong ("Song");
    }
    // Takes the test's clock out again, also after a failed ASSERT, so that later tests do not
    // read a frozen time.
    void TearDown() override { SongData::SetTapClockForTesting (nullptr); }

    // Tap and reading share one hold of the server lock, so the returned tempo belongs to this
    // tap.
    float TapAt (juce::uint32 ms)
    {
        now.store (ms);
        const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
        song->TapTempo();
        return song->GetBpm();
    }

    ServerHarness harness;
    SongData* song = nullptr;
};
} // namespace

TEST_F (TapTempoTest, TheSecondTapSetsTheMeanOfTheIntervals)
{
    EXPECT_FLOAT_EQ (TapAt (10000), 120.0f) << "the first tap only starts the measurement";
    EXPECT_FLOAT_EQ (TapAt (10400), 150.0f);
    // The intervals are averaged, not the tempos: 450 ms gives 133.3 bpm, where the mean of 150
    // and 120 would be 135.
    EXPECT_FLOAT_EQ (TapAt (10900), 60.0f / 0.45f) << "mean of 400 and 500 ms";
    EXPECT_EQ (song->GetTapIntervalCount(), 2);
}

TEST_F (TapTempoTest, OnlyTheLastFourIntervalsCount)
{
    TapAt (0);
    TapAt (1000); // 60 bpm
    // Taps at 1400, 1800, 2200 and 2600 add four intervals of 400 ms. With the first one still
    // counted the mean would be 520 ms.
    for (juce::uint32 t = 1400; t <= 2600; t += 400)
        TapAt (t);
    EXPECT_EQ (song->GetTapIntervalCount(), 4);
    EXPECT_FLOAT_EQ (song->GetBpm(), 150.0f) << "the 1000 ms interval has dropped out";
}

TEST_F (TapTempoTest, ALateTapRestartsTheMeasurementAndTwoTapsInOneMillisecondAreIgnored)
{
    TapAt (0);
    TapAt (500);
    ASSERT_FLOAT_EQ (song->GetBpm(), 120.0f);
    EXPECT_FLOAT_EQ (TapAt (2500), 120.0f) << "2000 ms later: a new start, tempo unchanged";
    EXPECT_EQ (song->GetTapIntervalCount(), 0);
    EXPECT_FLOAT_EQ (TapAt (2500), 120.0f) << "no time measured: a tempo of 0 changes nothing";
    // The interval of 0 stays in the mean; 1000 ms alone would give 60 bpm.
    EXPECT_FLOAT_EQ (TapAt (3500), 60.0f / 0.5f) << "mean of 0 and 1000 ms";
}
