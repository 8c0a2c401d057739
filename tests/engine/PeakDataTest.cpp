// Peak levels, the pyramid grown block by block, pixel queries, and the ".audiopeak" files
// against the ones an independent script writes.

#include "engine/PeakData.h"
#include "tests/engine/support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// The reference files are looked up relative to the test binary's own directory, so the working
// directory the tests are started from does not matter.
juce::File ReferenceFolder()
{
    return GetBinaryDirectory().getChildFile ("tests/references/engine");
}

// The result of the load is not checked: a file that cannot be read gives an empty block. That is
// why the tests first assert that a reference is longer than 9 bytes, as two empty blocks would
// compare equal.
juce::MemoryBlock ReadBytes (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

/** A fixture file copied into the test's folder, dated an hour back so that a peak file written
    now is newer. */
juce::File CopyFixture (const juce::File& folder, const juce::String& name)
{
    const auto source = ReferenceFolder().getChildFile (name);
    if (! source.existsAsFile())
    {
        // The failure is recorded without ending the test, because a function that returns a value
        // cannot use a fatal assertion. The caller gets an invalid File and has to stop by itself.
        ADD_FAILURE() << "missing " << source.getFullPathName() << " (the ctest fixture engine_peak_references writes it)";
        return {};
    }
    const auto copy = folder.getChildFile (name);
    EXPECT_TRUE (source.copyFileTo (copy));
    copy.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0));
    return copy;
}

// Keeps the message loop turning while it waits, and returns false if the render is still going
// when the time is up.
bool WaitForRender (PeakData& peaks, int timeoutMs = 10000)
{
    return PumpMessagesUntil ([&] { return ! peaks.IsRendering(); }, timeoutMs);
}

// Relies on GetPeak returning false at the first index past the end, so it needs no count and
// gives an empty vector when there are no peaks.
std::vector<PeakLevel::Peak> LevelZero (const PeakData& peaks)
{
    std::vector<PeakLevel::Peak> out;
    PeakLevel::Peak p;
    for (int i = 0; peaks.GetPeak (0, i, p); ++i)
        out.push_back (p);
    return out;
}

// All four values must match exactly. No tolerance is needed, since peaks are whole bytes.
bool SamePeaks (const std::vector<PeakLevel::Peak>& a, const std::vector<PeakLevel::Peak>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].maxLeft != b[i].maxLeft || a[i].minLeft != b[i].minLeft || a[i].maxRight != b[i].maxRight
            || a[i].minRight != b[i].minRight)
            return false;
    return true;
}

class PeakDataTest : public PlayerFixture
{
};
} // namespace

TEST (PeakLevelTest, LevelsBecomeBytesClampedAndTruncated)
{
    struct Case
    {
        float level;
        int byte;
    };
    // The scale is 127 with the fraction cut towards zero: 0.5 * 127 = 63.5 gives 63, -0.5 gives
    // -63 and not -64, and -0.9999 gives -126. Out-of-range and infinite levels stop at 127 or
    // -127, so the range stays symmetric and -128 is not expected. NaN has to become 0.
    for (const auto& c : { Case { 1.0f, 127 }, Case { -1.0f, -127 }, Case { 0.5f, 63 }, Case { -0.5f, -63 },
                           Case { 1.5f, 127 }, Case { -1.5f, -127 }, Case { 1000.0f, 127 }, Case { 0.0f, 0 },
                           Case { std::nanf (""), 0 }, Case { INFINITY, 127 }, Case { -INFINITY, -127 },
                           Case { 0.0078f, 0 }, Case { -0.9999f, -126 } })
        EXPECT_EQ ((int) PeakLevel::ToByte (c.level), c.byte) << c.level;

    EXPECT_FLOAT_EQ (PeakLevel::ToLevel (127), 1.0f);
    EXPECT_FLOAT_EQ (PeakLevel::ToLevel (-63), -63.0f / 127.0f);
}

TEST (PeakDataAddSamples, PeaksKeepStepWithTheAudioWhateverTheBlocks)
{
    // A ramp whose every group has its own extremes.
    juce::AudioBuffer<float> audio (2, 32 * 40 + 7);
    // The channels carry different shapes, so a leftover carried into the wrong channel would
    // change the peaks.
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        audio.setSample (0, i, (float) std::sin (i * 0.05));
        audio.setSample (1, i, (float) (i % 300) / 300.0f - 0.5f);
    }

    PeakData whole;
    whole.Prepare (audio.getNumSamples(), 2);
    whole.AddSamples (audio, 0, audio.getNumSamples());
    // 1287 frames are 40 groups of 32 and 7 frames over, and an incomplete group is not counted.
    ASSERT_EQ (whole.GetPeakCount(), 40) << "the last 7 frames wait for a whole peak";

    // Blocks smaller and larger than a peak, none a multiple of it: the leftover of every block
    // is carried into the next, so the peaks are the same.
    for (int block : { 5, 31, 33, 100, 1000 })
    {
        PeakData pieces;
        pieces.Prepare (audio.getNumSamples(), 2);
        // The last block is cut to what is left. With blocks of 5, the seventh block completes the
        // first peak with 2 of its frames and leaves 3 for the second.
        for (int start = 0; start < audio.getNumSamples(); start += block)
            pieces.AddSamples (audio, start, juce::jmin (block, audio.getNumSamples() - start));
        EXPECT_TRUE (SamePeaks (LevelZero (pieces), LevelZero (whole))) << "blocks of " << block;
    }
}

TEST (PeakDataAddSamples, PrepareDropsAPartialPeak)
{
    // Ten loud frames are too few for a peak of 32, so they can only sit in the unfinished group
    // when Prepare is called again.
    juce::AudioBuffer<float> loud (1, 10), quiet (1, 32);
    for (int i = 0; i < 10; ++i)
        loud.setSample (0, i, 0.9f);
    for (int i = 0; i < 32; ++i)
        quiet.setSample (0, i, 0.25f);

    PeakData peaks;
    peaks.Prepare (1000, 1);
    peaks.AddSamples (loud, 0, 10);
    peaks.Prepare (1000, 1);
    peaks.AddSamples (quiet, 0, 32);

    PeakLevel::Peak p;
    ASSERT_TRUE (peaks.GetPeak (0, 0, p));
    // 0.25 * 127 = 31.75, cut to 31. Had the loud frames survived, the maximum would be 114.
    EXPECT_EQ ((int) p.maxLeft, 31) << "nothing of the audio before the preparation";
    // The minimum is the lowest sample of the group, so for audio that stays above zero it is
    // positive too.
    EXPECT_EQ ((int) p.minLeft, 31);
    EXPECT_EQ ((int) p.maxRight, 0) << "a mono block leaves the right channel at 0";
}

TEST (PeakDataAddSamples, TheCascadeFillsTheCoarserLevels)
{
    juce::AudioBuffer<float> block (2, 1024);
    block.clear();

    PeakData peaks;
    peaks.Prepare (32 * 1024, 2);
    peaks.AddSamples (block, 0, 1024);
    EXPECT_EQ (peaks.GetPeakCount(), 32) << "a block of 1024 frames adds 32 peaks";
    PeakLevel::Peak p;
    // Each level halves the one below: 32, 16, 8, 4, 2, 1, which puts the single last peak on
    // level 5 and leaves level 6 empty.
    EXPECT_TRUE (peaks.GetPeak (5, 0, p)) << "32 peaks reach level 5";
    EXPECT_FALSE (peaks.GetPeak (6, 0, p));

    // A recording: 2048 frames per peak, blocks of 512.
    PeakData recording;
    recording.PrepareForRecording();
    EXPECT_EQ (recording.GetFramesPerPeak(), 2048);
    std::vector<int> counts;
    for (int b = 0; b < 8; ++b)
    {
        recording.AddSamples (block, 0, 512);
        counts.push_back (recording.GetPeakCount());
    }
    // Four blocks of 512 make one peak of 2048 frames, so the count moves on the fourth and eighth
    // block only.
    EXPECT_EQ (counts, (std::vector<int> { 0, 0, 0, 1, 1, 1, 1, 2 }));
}

TEST (PeakDataAddSamples, PixelQueriesPickTheLevelAndCarryTheFraction)
{
    // Level-0 peak k has maximum k / 127 (k < 64), so every read shows which peak it was.
    juce::AudioBuffer<float> audio (1, 32 * 64);
    // The added 0.001 keeps the value clear of the truncation: peak 7 is stored from 7.127, where
    // a product just under 7 would be cut to 6.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, (float) (i / 32) / 127.0f + 0.001f);
    PeakData peaks;
    peaks.Prepare (audio.getNumSamples(), 1);
    peaks.AddSamples (audio, 0, audio.getNumSamples());

    float maxL = 0, minL = 0, maxR = 0, minR = 0;
    // Zero frames per pixel is refused rather than divided by.
    EXPECT_FALSE (peaks.GetPeaks (3, 0.0, maxL, minL, maxR, minR, true));
    // A value no peak can have, so that the 0 below must have been written by the query. A pixel
    // before the start counts as answered, with silence.
    maxL = 5.0f;
    EXPECT_TRUE (peaks.GetPeaks (-1, 32.0, maxL, minL, maxR, minR, true));
    EXPECT_EQ (maxL, 0.0f);

    // One peak per pixel: level 0.
    EXPECT_TRUE (peaks.GetPeaks (7, 32.0, maxL, minL, maxR, minR, true));
    EXPECT_FLOAT_EQ (maxL, 7.0f / 127.0f);

    // Four peaks per pixel: level 2, whose peak k combines level-0 peaks 4k..4k+3.
    EXPECT_TRUE (peaks.GetPeaks (3, 128.0, maxL, minL, maxR, minR, true));
    // Pixel 3 covers level-0 peaks 12 to 15, so the maximum comes from the last and the minimum
    // from the first.
    EXPECT_FLOAT_EQ (maxL, 15.0f / 127.0f);
    EXPECT_FLOAT_EQ (minL, 12.0f / 127.0f);

    // Three peaks per pixel: level 1 at 1.5 of its peaks per pixel. Pixel 1 starts at 1.5 and
    // reads one peak; pixel 2 then carries a fraction past 1 and takes two.
    EXPECT_TRUE (peaks.GetPeaks (1, 96.0, maxL, minL, maxR, minR, true));
    EXPECT_FLOAT_EQ (maxL, 3.0f / 127.0f);   // level-1 peak 1: level-0 peaks 2 and 3
    // This query depends on the one before it: false lets it go on from the half peak that pixel 1
    // left over, and 0.5 + 1.5 makes two whole peaks. The two calls must stay in this order.
    EXPECT_TRUE (peaks.GetPeaks (2, 96.0, maxL, minL, maxR, minR, false));
    EXPECT_FLOAT_EQ (maxL, 9.0f / 127.0f);   // level-1 peaks 3 and 4: level-0 peaks 6..9
    EXPECT_FLOAT_EQ (minL, 6.0f / 127.0f);

    // A zoom past the coarsest level has no answer.
    EXPECT_FALSE (peaks.GetPeaks (0, 32.0 * 1024.0, maxL, minL, maxR, minR, true));
}

TEST_F (PeakDataTest, PeakFilesAreByteEqualToTheReference)
{
    for (const juce::String name : { "stereo", "mono" })
    {
        SCOPED_TRACE (name);
        const auto audio = CopyFixture (temp.Get(), name + ".wav");
        ASSERT_TRUE (audio.existsAsFile());
        const auto expected = ReadBytes (ReferenceFolder().getChildFile ("expected_" + name + ".audiopeak"));
        ASSERT_GT (expected.getSize(), 9u);

        PeakData::Ptr rendered = new PeakData();
        rendered->StartRender (audio);
        ASSERT_TRUE (WaitForRender (*rendered));

        const auto written = PeakData::GetPeakFile (audio);
        EXPECT_EQ (written.getFullPathName(), audio.getFullPathName() + ".audiopeak");
        EXPECT_TRUE (ReadBytes (written) == expected) << "the file the render wrote";
        // The peak count is the little-endian integer at offset 4, after the version. The channel
        // byte at offset 8 completes the 9-byte header.
        const int count = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (expected.getData()) + 4);
        EXPECT_EQ (rendered->GetPeakCount(), count);
        // Each peak takes a maximum and a minimum byte per channel. The stereo fixture has 156
        // peaks, so its file is 9 + 156 * 4 = 633 bytes.
        EXPECT_EQ ((int) written.getSize(), 9 + count * (name == "stereo" ? 4 : 2));

        // A second peak data reads the file instead of rendering, and rebuilds the levels.
        PeakData::Ptr read = new PeakData();
        const auto before = written.getLastModificationTime();
        read->StartRender (audio);
        ASSERT_TRUE (WaitForRender (*read));
        EXPECT_TRUE (SamePeaks (LevelZero (*read), LevelZero (*rendered)));
        EXPECT_EQ (written.getLastModificationTime(), before) << "a valid file is not written again";
        int expectedLevels = 1;
        // Integer halving, as an odd last peak has no partner: 156, 78, 39, 19, 9, 4, 2, 1 are
        // eight levels.
        for (int n = count; n > 1; n /= 2)
            ++expectedLevels;
        EXPECT_EQ (read->GetNumLevels(), expectedLevels);
    }
}

TEST_F (PeakDataTest, AFileOfFivePeaksRebuildsLevelsOfTwoAndOne)
{
    const auto audio = temp / "five.wav";
    // Silent audio of exactly five peaks. The values checked below can therefore only come from
    // the peak file.
    juce::AudioBuffer<float> samples (1, 160);
    samples.clear();
    WriteWav (audio, samples);
    audio.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0));

    juce::MemoryOutputStream bytes;
    bytes.writeInt (1913);
    bytes.writeInt (5);
    bytes.writeByte (1);
    for (int i = 0; i < 5; ++i)
    {
        // The maximum is stored before the minimum; the peaks run from 10/-10 to 50/-50.
        bytes.writeByte ((char) (10 * (i + 1)));
        bytes.writeByte ((char) (-10 * (i + 1)));
    }
    ASSERT_TRUE (PeakData::GetPeakFile (audio).replaceWithData (bytes.getData(), bytes.getDataSize()));

    PeakData peaks;
    ASSERT_TRUE (peaks.ReadPeakFile (audio));
    ASSERT_EQ (peaks.GetNumLevels(), 3);
    PeakLevel::Peak p;
    EXPECT_TRUE (peaks.GetPeak (1, 1, p));
    // Peak 1 of level 1 joins level-0 peaks 2 and 3, with maxima 30 and 40.
    EXPECT_EQ ((int) p.maxLeft, 40);
    EXPECT_EQ ((int) p.minLeft, -40);
    EXPECT_FALSE (peaks.GetPeak (1, 2, p));
    EXPECT_TRUE (peaks.GetPeak (2, 0, p));
    // 40 and not 50: the fifth peak has no partner, so it is missing from every coarser level.
    EXPECT_EQ ((int) p.maxLeft, 40);
    EXPECT_FALSE (peaks.GetPeak (2, 1, p));
}

TEST_F (PeakDataTest, BadPeakFilesAreRenderedAgainAndReplaced)
{
    const auto expected = ReadBytes (ReferenceFolder().getChildFile ("expected_stereo.audiopeak"));
    ASSERT_GT (expected.getSize(), 9u);

    // Builds the 9 header bytes alone, so that each case can pair them with data that does not
    // fit.
    auto header = [] (int version, int count, int channels)
    {
        juce::MemoryOutputStream m;
        m.writeInt (version);
        m.writeInt (count);
        m.writeByte ((char) channels);
        return m.getMemoryBlock();
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
        bool older;   // dated before the audio file
    };
    // Promises 156 peaks, which need 624 bytes, but carries 100.
    juce::MemoryBlock shortFile (header (1913, 156, 2));
    shortFile.append (static_cast<const char*> (expected.getData()) + 9, 100);
    // The data size for this count does not fit in 32 bits, so a product that wraps must not pass
    // for a match.
    juce::MemoryBlock huge (header (1913, 0x7fffffff, 2));
    juce::MemoryBlock negative (header (1913, -1, 2));
    negative.append ("\1\2\3\4", 4);
    // With no channels a peak would take no bytes, so a check for too little data alone would let
    // this through.
    juce::MemoryBlock noChannels (header (1913, 4, 0));
    noChannels.append ("\1\2\3\4\1\2\3\4", 8);
    juce::MemoryBlock wrongVersion (expected);
    // Changes only the lowest byte of the version, 1913 to 1914. The rest stays valid, so the
    // version alone must cause the refusal.
    wrongVersion[0] = 0x7a;
    juce::MemoryBlock garbage;
    // The fixed seed gives the same bytes on every run.
    juce::Random random (7);
    for (int i = 0; i < 3000; ++i)
    {
        const auto byte = (char) random.nextInt (256);
        garbage.append (&byte, 1);
    }
    juce::MemoryBlock headerOnly (header (1913, 1, 2));
    // Cuts the file inside the count field, after the version and one more byte.
    headerOnly.setSize (5);

    const std::vector<Case> cases {
        { "stale", expected, true },
        { "short", shortFile, false },
        { "count past the file", huge, false },
        { "negative count", negative, false },
        { "no channels", noChannels, false },
        { "wrong version", wrongVersion, false },
        { "garbage", garbage, false },
        { "shorter than its header", headerOnly, false },
        { "empty", juce::MemoryBlock(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case has its own folder, which lets the file count below be exact.
        const auto folder = temp / juce::String (c.name).replaceCharacter (' ', '_');
        folder.createDirectory();
        const auto audio = CopyFixture (folder, "stereo.wav");
        const auto peakFile = PeakData::GetPeakFile (audio);
        ASSERT_TRUE (peakFile.replaceWithData (c.content.getData(), c.content.getSize()));
        const auto now = juce::Time::getCurrentTime();
        // The audio is dated one hour back, so two hours makes the peak file stale. The others are
        // newer than the audio and must be refused for their content.
        peakFile.setLastModificationTime (c.older ? now - juce::RelativeTime::hours (2.0) : now);

        EXPECT_FALSE (PeakData().ReadPeakFile (audio));

        PeakData::Ptr peaks = new PeakData();
        peaks->StartRender (audio);
        ASSERT_TRUE (WaitForRender (*peaks));
        EXPECT_EQ (peaks->GetPeakCount(), 156) << "rendered from the audio";
        EXPECT_TRUE (ReadBytes (peakFile) == expected) << "the bad file was replaced";
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 2)
            << "no temporary file is left";
        // Counts hidden files too, so a temporary file left under a hidden name would show.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
    }
}

TEST_F (PeakDataTest, APeakFileAsOldAsItsAudioIsNeitherReadNorRewritten)
{
    const auto audio = CopyFixture (temp.Get(), "mono.wav");
    const auto peakFile = PeakData::GetPeakFile (audio);
    juce::MemoryOutputStream other;
    other.writeInt (1913);
    other.writeInt (1);
    other.writeByte (1);
    other.writeByte (5);
    other.writeByte (-5);
    ASSERT_TRUE (peakFile.replaceWithData (other.getData(), other.getDataSize()));
    // Set after the content is written, since writing would renew the date. Equal times are the
    // border case: not new enough to read, yet not replaced like the older file in the test above.
    peakFile.setLastModificationTime (audio.getLastModificationTime());

    PeakData::Ptr peaks = new PeakData();
    peaks->StartRender (audio);
    ASSERT_TRUE (WaitForRender (*peaks));
    // 93 peaks from the audio, against the single one the file claims.
    EXPECT_EQ (peaks->GetPeakCount(), 3001 / 32) << "rendered, not read";
    EXPECT_EQ (peakFile.getSize(), 11) << "and the file was left as it was";
}

TEST_F (PeakDataTest, OneFileIsRenderedByOneJobAtATime)
{
    // The first render stalls on its disk while it holds the file.
    auto& disk = SlowDisk::Get();
    const auto audio = temp / "long.slow";
    WriteWav (audio, MakeSignal (2, 44100 * 3), 44100.0, 16);
    audio.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0));

    // The jobs run on threads of the test, side by side.
    DeleteWorkerThreadPools();
    PeakData::Ptr first = new PeakData(), second = new PeakData();
    first->StartRender (audio);
    second->StartRender (audio);

    // Closed before the thread starts, so that the first job is sure to stall. A waiting read then
    // shows that it has reached the file.
    disk.Close();
    std::thread renderer ([&] { EXPECT_EQ (first->runJob(), juce::ThreadPoolJob::jobHasFinished); });
    ASSERT_TRUE (PumpMessagesUntil ([&] { return disk.GetWaitingReads() > 0; }, 10000));

    EXPECT_EQ (second->runJob(), juce::ThreadPoolJob::jobNeedsRunningAgain) << "the file is taken";
    // Asked twice: a refused job returns at once instead of blocking, and its first refusal must
    // not claim the file or count as done.
    EXPECT_EQ (second->runJob(), juce::ThreadPoolJob::jobNeedsRunningAgain);
    EXPECT_EQ (second->GetPeakCount(), 0);
    EXPECT_FALSE (PeakData::GetPeakFile (audio).existsAsFile());

    disk.Open();
    int reruns = 0;
    // The second job is refused until the first lets go of the file. The limit turns a claim that
    // is never released into a failure instead of an endless loop.
    while (second->runJob() == juce::ThreadPoolJob::jobNeedsRunningAgain)
        ASSERT_LT (++reruns, 10000);
    // Joined before the first one's peaks are read below, so its thread is no longer changing
    // them.
    renderer.join();

    EXPECT_TRUE (PeakData::GetPeakFile (audio).existsAsFile()) << "the claim lasted until the file was written";
    EXPECT_EQ (second->GetPeakCount(), 44100 * 3 / 32);
    EXPECT_TRUE (SamePeaks (LevelZero (*second), LevelZero (*first))) << "read from the first one's file";
    CreateWorkerThreadPools();
}
