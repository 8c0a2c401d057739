// The streaming player against direct reads of its file: loops, half switches, seeks, copies,
// and the jump list's choices.

#include "engine/AudioStreamPlayer.h"
#include "engine/JumpList.h"
#include "tests/engine/support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace
{
constexpr double rate = 44100.0;

/** The frames a stream must play, worked out frame by frame from the jumps in force: reaching a
    trigger frame moves to its target; at one frame id 1 wins, then 0, then 2. */
class ExpectedStream
{
public:
    void Set (int id, double trigger, double target) { jumps[id] = { Frame (trigger), Frame (target) }; }
    void Remove (int id) { jumps.erase (id); }

    juce::int64 Next()
    {
        for (int chained = 0; chained < 8; ++chained)
        {
            int winner = -1;
            for (int id : { 1, 0, 2 })
                if (auto it = jumps.find (id); it != jumps.end() && it->second.first == position)
                {
                    winner = id;
                    break;
                }
            if (winner < 0)
                break;
            position = jumps[winner].second;
        }
        return position++;
    }

    juce::int64 position = 0;

private:
    static juce::int64 Frame (double beat) { return std::llround (beat * 60.0 / 120.0 * rate); }
    std::map<int, std::pair<juce::int64, juce::int64>> jumps;
};

class StreamPlayerTest : public PlayerFixture
{
protected:
    AudioStreamPlayer::Ptr LoadStream (const juce::File& file)
    {
        AudioStreamPlayer::Ptr player = new AudioStreamPlayer();
        player->SetSongTempo (120.0);
        player->SetOriginalTempo (120.0);
        player->Load (file, 120.0, nullptr);
        EXPECT_TRUE (player->IsReady());
        EXPECT_TRUE (WaitUntilFilled (*player));
        return player;
    }
};
} // namespace

TEST_F (StreamPlayerTest, AThreeMinuteStreamEqualsADirectReadWithLoopJumpsExactToTheSample)
{
    const auto file = temp / "three-minutes.wav";
    const int length = (int) rate * 180;
    WriteWav (file, MakeSignal (2, length), rate, 16);
    const auto direct = ReadWhole (file);
    ASSERT_EQ (direct.getNumSamples(), length);

    auto player = LoadStream (file);
    ExpectedStream expected;

    // Loop points come and go while it plays, as the song's loops and the pattern's loop do:
    // a loop shorter than a half, two jumps at one trigger (id 1 wins, then id 0 over id 2),
    // a loop shorter than a block, and a skip past the end of the file.
    struct Change
    {
        double atSeconds;
        std::function<void()> apply;
    };
    auto set = [&] (int id, double trigger, double target)
    {
        player->SetJump (id, trigger, target);
        expected.Set (id, trigger, target);
    };
    auto remove = [&] (int id)
    {
        player->RemoveJump (id);
        expected.Remove (id);
    };
    auto beatsAhead = [&] (double beats) { return (double) expected.position / (rate / 2.0) + beats; };
    double tinyTrigger = 0.0;
    const std::vector<Change> changes {
        { 20.0, [&] { set (2, 50.0, 49.4); } },
        { 30.0, [&] { remove (2); set (0, 60.2, 50.0); set (1, 60.2, 55.5); } },
        { 45.0, [&] { remove (1); } },
        { 55.0, [&] { remove (0); set (0, 80.0, 70.0); set (2, 80.0, 75.0); } },
        { 70.0, [&] { remove (0); } },
        { 80.0, [&] { remove (2); set (1, 95.0, 200.0); } },
        { 84.0, [&] { tinyTrigger = std::round (beatsAhead (2.0) * 100.0) / 100.0; set (2, tinyTrigger, tinyTrigger - 0.005); } },
        { 86.0, [&] { remove (2); } },
    };

    const int blockSizes[] = { 512, 441, 4096, 1000, 37, 512 };
    juce::AudioBuffer<float> out;
    juce::int64 played = 0;
    size_t nextChange = 0;
    int mismatches = 0;
    std::map<juce::int64, int> visits;   // how often each source frame of interest played

    for (int block = 0; played < length; ++block)
    {
        while (nextChange < changes.size() && played >= (juce::int64) (changes[nextChange].atSeconds * rate))
            changes[nextChange++].apply();
        ASSERT_TRUE (WaitUntilFilled (*player)) << "block " << block;

        const auto n = (int) juce::jmin<juce::int64> (blockSizes[block % 6], length - played);
        Render (*player, out, n);
        for (int i = 0; i < n; ++i)
        {
            const auto frame = expected.Next();
            for (int c = 0; c < 2; ++c)
            {
                const auto want = frame < length ? direct.getSample (c, (int) frame) : 0.0f;
                if (out.getSample (c, i) != want && ++mismatches <= 5)
                    ADD_FAILURE() << "output frame " << played + i << " channel " << c << ": source frame " << frame;
            }
            if (frame == 1089270 || frame == 1224300 || frame == 1653750 || frame == 4410000)
                ++visits[frame];
        }
        played += n;
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (player->GetUnderrunCount(), 0);
    EXPECT_GT (visits[1089270], 10) << "the short loop's start came round many times";
    EXPECT_GT (visits[1224300], 1) << "id 1 won the tie at beat 60.2";
    EXPECT_GT (visits[1653750], 1) << "the pattern loop's target after id 0 left";
    EXPECT_EQ (visits[4410000], 1) << "the skip landed once";
    EXPECT_GT (expected.position, length) << "the stream went on past the end of the file, in silence";
    EXPECT_GT (tinyTrigger, 0.0);
}

TEST_F (StreamPlayerTest, HalvesSwitchWhenABlockCrossesTheirEnd)
{
    const auto file = temp / "halves.wav";
    WriteWav (file, MakeSignal (1, 44100 * 8), rate, 16);
    const auto direct = ReadWhole (file);
    auto player = LoadStream (file);
    const auto half = player->GetBufferSize();
    ASSERT_GE (half, 44100);
    ASSERT_LT (half, 44100 + 4000 + 128000);

    // A block that ends exactly at the end of the first half switches on the next block.
    juce::AudioBuffer<float> out;
    Render (*player, out, half);
    EXPECT_FALSE (player->NeedsRefill()) << "still on the first half";
    Render (*player, out, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out.getSample (0, i), direct.getSample (0, half + i)) << i;
    EXPECT_EQ (out.getSample (1, 50), direct.getSample (0, half + 50)) << "a mono file plays on both sides";

    // A block that crosses the end of the second half takes its rest from the refilled first.
    ASSERT_TRUE (WaitUntilFilled (*player));
    const auto start = half + 100;
    const auto n = 2 * half - start + 300;
    Render (*player, out, n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (out.getSample (0, i), direct.getSample (0, start + i)) << i;
    EXPECT_EQ (player->GetPosition(), start + n);
    EXPECT_EQ (player->GetUnderrunCount(), 0);
}

TEST_F (StreamPlayerTest, SeeksRestartTheStreamAndCopiesStreamTheSameFile)
{
    const auto file = temp / "seek.wav";
    WriteWav (file, MakeSignal (2, 44100 * 10), rate, 16);
    const auto direct = ReadWhole (file);
    auto player = LoadStream (file);

    juce::AudioBuffer<float> out;
    Render (*player, out, 512);
    ASSERT_EQ (player->GetPosition(), 512);

    // Beat 10 at the song's tempo; a seek to where it already is changes nothing.
    player->SetPosition (10.0);
    EXPECT_EQ (player->GetPosition(), 220500);
    ASSERT_TRUE (WaitUntilFilled (*player));
    player->SetPosition (10.0);
    EXPECT_TRUE (player->IsStreamPrimed());
    Render (*player, out, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out.getSample (1, i), direct.getSample (1, 220500 + i));

    // Past the end it clamps to the length.
    player->SetPosition (100.0);
    EXPECT_EQ (player->GetPosition(), 441000);

    // A copy shares the settings and opens the file itself.
    player->SetGain (0.5);
    AudioStreamPlayer::Ptr copy = new AudioStreamPlayer();
    copy->CopyFrom (*player);
    EXPECT_TRUE (copy->IsReady());
    EXPECT_TRUE (copy->HasAudio());
    EXPECT_EQ (copy->GetGain(), 0.5);
    EXPECT_EQ (copy->GetFile(), file);
    ASSERT_TRUE (WaitUntilFilled (*copy));
    Render (*copy, out, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (out.getSample (0, i), direct.getSample (0, i) * 0.5f);

    // Reloading keeps the gain, without a ramp; unloading leaves the streaming thread's list.
    copy->SetGain (0.25);
    copy->Reload();
    EXPECT_EQ (copy->GetGain(), 0.25);
    ASSERT_TRUE (WaitUntilFilled (*copy));
    Render (*copy, out, 64);
    EXPECT_EQ (out.getSample (1, 0), direct.getSample (1, 64) * 0.25f);
    EXPECT_TRUE (GetAudioFileStreamThread()->IsRegistered (copy.get()));
    copy->Unload();
    EXPECT_FALSE (GetAudioFileStreamThread()->IsRegistered (copy.get()));
    EXPECT_FALSE (copy->IsReady());
    EXPECT_FALSE (copy->HasAudio());
    EXPECT_EQ (copy->GetKind(), BaseAudioPlayer::streamPlayer);
    EXPECT_EQ (copy->GetPeakData(), nullptr);
}

TEST_F (StreamPlayerTest, AJumpToTheFrameTheFileIsReadUpToPlaysThatFrame)
{
    // The reader reads its file in steps of 1024 frames: after 10000 frames the file is at
    // 10240, with the frames up to there queued. A jump from 10000 to 10240 must not play them.
    const auto file = temp / "skip.wav";
    WriteWav (file, MakeSignal (1, 44100 * 3), rate, 16);
    const auto direct = ReadWhole (file);
    auto player = LoadStream (file);
    player->SetJump (0, 10000.0 / 22050.0, 10240.0 / 22050.0);
    ASSERT_TRUE (WaitUntilFilled (*player));

    juce::AudioBuffer<float> out;
    Render (*player, out, 10500);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (out.getSample (0, i), direct.getSample (0, i)) << i;
    for (int i = 10000; i < 10500; ++i)
        ASSERT_EQ (out.getSample (0, i), direct.getSample (0, i + 240)) << i;
    EXPECT_EQ (player->GetPosition(), 10740);
}

TEST_F (StreamPlayerTest, AFileThatDoesNotOpenRendersNothing)
{
    AudioStreamPlayer::Ptr player = new AudioStreamPlayer();
    const auto missing = temp / "missing.wav";
    player->Load (missing, 120.0, nullptr);
    EXPECT_FALSE (player->HasAudio());

    juce::AudioBuffer<float> out (2, 64);
    out.clear();
    out.setSample (0, 3, 0.25f);
    player->ApplyGain ({ &out, 0, 64 });
    EXPECT_EQ (out.getSample (0, 3), 0.25f) << "the block keeps what it had";
    float a = 0, b = 0, c = 0, d = 0;
    EXPECT_FALSE (player->GetPeakRange (0, 10.0, a, b, c, d));
    EXPECT_FALSE (BaseAudioPlayer::IsAudioFileLongerThanOneMinute (missing));
}

TEST_F (StreamPlayerTest, WaveformPeaksComeFromThePeakDataOrTheFileByZoom)
{
    const auto file = temp / "peaks.wav";
    auto samples = MakeSignal (2, 44100 * 2);
    WriteWav (file, samples, rate, 16);
    auto player = LoadStream (file);
    auto peaks = player->GetPeakData();
    ASSERT_NE (peaks, nullptr);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return player->IsPeakDataReady(); }, 10000)) << "rendered in the background";
    EXPECT_EQ (player->GetPeakCount(), 44100 * 2 / 32);
    player->SetGain (0.5);

    // 120 bpm, 100 pixels per beat: 220.5 frames per pixel, from the peak data.
    float maxL = 0, minL = 0, maxR = 0, minR = 0;
    ASSERT_TRUE (player->GetWaveformPeaks (10, 100.0, maxL, minL, maxR, minR, true));
    EXPECT_GT (maxL, 0.0f);
    EXPECT_LE (maxL, 0.5f);

    // 10000 pixels per beat: 2.2 frames per pixel, below half a peak: read from the file.
    ASSERT_TRUE (player->GetWaveformPeaks (1000, 10000.0, maxL, minL, maxR, minR, true));
    const auto start = (int) std::llround (1000 * 2.205);
    const auto frames = (int) std::round (2.205);
    auto range = juce::FloatVectorOperations::findMinAndMax (samples.getReadPointer (1, start), frames);
    EXPECT_NEAR (maxR, 0.5f * range.getEnd(), 1e-4);
    EXPECT_NEAR (minR, 0.5f * range.getStart(), 1e-4);
}

TEST_F (StreamPlayerTest, ASixtySecondFileIsHeldInMemoryAndALongerOneStreams)
{
    const auto exact = temp / "sixty.wav", longer = temp / "longer.wav";
    juce::AudioBuffer<float> a (1, 8000 * 60), b (1, 8000 * 60 + 8);
    a.clear();
    b.clear();
    WriteWav (exact, a, 8000.0, 16);
    WriteWav (longer, b, 8000.0, 16);
    EXPECT_FALSE (BaseAudioPlayer::IsAudioFileLongerThanOneMinute (exact));
    EXPECT_TRUE (BaseAudioPlayer::IsAudioFileLongerThanOneMinute (longer));
}

TEST_F (StreamPlayerTest, AVarispeedStreamPlaysTheSourceStretched)
{
    // A slow sine, so that the stretched stream can be compared with the source in between.
    const auto file = temp / "slow.wav";
    juce::AudioBuffer<float> sine (1, 44100 * 4);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * i / rate) * 0.5f);
    WriteWav (file, sine, rate, 32);

    AudioStreamPlayer::Ptr player = new AudioStreamPlayer();
    player->SetSongTempo (120.0);
    player->SetOriginalTempo (240.0);   // ratio 2: twice as long
    player->SetPreservePitch (false);
    player->SetTimeStretching (true);
    EXPECT_DOUBLE_EQ (player->GetStretchRatio(), 2.0);
    player->Load (file, 120.0, nullptr);
    EXPECT_EQ (player->GetPlayLength(), 2 * 44100 * 4);
    ASSERT_TRUE (WaitUntilFilled (*player));

    juce::AudioBuffer<float> out;
    std::vector<float> played;
    for (int b = 0; b < 200; ++b)
    {
        ASSERT_TRUE (WaitUntilFilled (*player));
        Render (*player, out, 512);
        played.insert (played.end(), out.getReadPointer (0), out.getReadPointer (0) + 512);
    }

    // Away from the converter's start, output frame 2k is source frame k (at 25 Hz).
    double worst = 0.0;
    for (int k = 10000; k < 50000; ++k)
        worst = juce::jmax (worst, (double) std::abs (played[(size_t) (2 * k)] - sine.getSample (0, k)));
    EXPECT_LT (worst, 0.02);
}

TEST (JumpListTest, TheNearestJumpWinsAndTiesGoToIdOneThenZeroThenTwo)
{
    struct Jump
    {
        int id;
        double trigger;
    };
    struct Case
    {
        const char* name;
        std::vector<Jump> jumps;
        int expected;   // id, -1 for none
    };
    // Beats at 120 bpm: 22050 frames each; the span is [22050, 22050 + 441).
    const std::vector<Case> cases {
        { "one jump", { { 2, 1.01 } }, 2 },
        { "before the span", { { 0, 0.99 } }, -1 },
        { "at the end of the span", { { 0, 1.02 } }, -1 },
        { "on the first frame", { { 0, 1.0 } }, 0 },
        { "nearest", { { 1, 1.015 }, { 0, 1.005 } }, 0 },
        { "ids 0 and 1 tie", { { 0, 1.01 }, { 1, 1.01 } }, 1 },
        { "ids 0 and 2 tie", { { 2, 1.01 }, { 0, 1.01 } }, 0 },
        { "ids 2 and 5 tie", { { 5, 1.01 }, { 2, 1.01 } }, 2 },
        { "ids 5 and 6 tie", { { 5, 1.01 }, { 6, 1.01 } }, -1 },
    };
    for (const auto& c : cases)
    {
        JumpList list;
        for (const auto& j : c.jumps)
            list.Set (j.id, j.trigger, 0.5);
        JumpList::Jump found;
        const bool any = list.FindJump (22050, 441, 120.0, found);
        EXPECT_EQ (any ? found.id : -1, c.expected) << c.name;
    }

    JumpList list;
    EXPECT_TRUE (list.Set (0, 4.0, 2.0));
    EXPECT_FALSE (list.Set (0, 4.0, 2.0)) << "the same beats are no change";
    EXPECT_FALSE (list.Set (0, 4.0 + 1e-17, 2.0));
    EXPECT_TRUE (list.Set (0, 4.5, 2.0));
    EXPECT_EQ (list.GetNumJumps(), 1) << "one jump per id";
    EXPECT_TRUE (list.Remove (0));
    EXPECT_FALSE (list.Remove (0));
}
