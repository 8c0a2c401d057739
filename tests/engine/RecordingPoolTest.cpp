// The recording pool and the stream recorder: the stock follows the armed audio tracks and the
// engine rate, finished recordings shrink only while the song is stopped, and a take's file
// holds exactly its frames and its closing silence, with a recorder thread that falls behind
// costing frames but never writing past a half; a file that cannot be opened or written is
// reported, keeping what reached it.

#include "engine/AudioMemoryRecordingPool.h"
#include "engine/AudioStreamRecorder.h"
#include "engine/AudioThreadLog.h"
#include "tests/common/AllocationCounter.h"
#include "tests/engine/support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>

#include <sys/resource.h>

namespace
{
constexpr int audioTrack = 2, midiTrack = 1;
constexpr float level24 = 1.0f / 8388607.0f;   // what a 24-bit file holds a level to

/** Told when a take's file is complete; on the recorder thread. */
struct FinishedFile : AudioStreamRecorderCallback
{
    void OnRecordingFinished (const juce::File& f) override
    {
        const juce::ScopedLock sl (lock);
        file = f;
        calls = calls.load() + 1;
    }

    juce::File Get() const
    {
        const juce::ScopedLock sl (lock);
        return file;
    }

    juce::CriticalSection lock;
    juce::File file;
    std::atomic<int> calls { 0 };
};

class RecordingPoolTest : public PlayerFixture
{
protected:
    AudioMemoryRecordingPool& pool() { return *GetAudioMemoryRecordingPool(); }

    /** The stock after the pool's thread has settled on it. */
    bool stockIs (int memory, int halves, int peaks)
    {
        return WaitUntil ([&] {
            return pool().GetMemoryBufferCount() == memory && pool().GetRecordingHalfCount() == halves
                   && pool().GetPeakDataCount() == peaks;
        });
    }

    /** Waits for a pass of the pool's thread that began after this call. */
    void waitForAFreshPass()
    {
        const auto before = host.CountCalls (EngineIds::DT_TRACK, EngineIds::DF_LIST_SIZE, false);
        ASSERT_TRUE (WaitUntil ([&] {
            pool().UpdateGui (EngineIds::DT_TRACK, EngineIds::DF_ARM_RECORD);
            return host.CountCalls (EngineIds::DT_TRACK, EngineIds::DF_LIST_SIZE, false) >= before + 2;
        }));
    }

    /** Writes frames [from, to) of the input in blocks of 512 on the calling thread. */
    static void writeFrames (AudioStreamRecorder& recorder, const juce::AudioBuffer<float>& input, int from, int to,
                             bool waitForFlush)
    {
        for (int start = from; start < to; start += 512)
        {
            recorder.Write (input, start, juce::jmin (512, to - start));
            while (waitForFlush && recorder.IsFlushPending())
                juce::Thread::sleep (1);
        }
    }
};
} // namespace

TEST_F (RecordingPoolTest, TheStockFollowsTheArmedAudioTracks)
{
    ASSERT_TRUE (stockIs (1, 2, 1)) << "one take's worth with nothing armed";

    // Armed MIDI tracks and disarmed audio tracks do not count.
    host.SetTracks ({ { audioTrack, true }, { midiTrack, true }, { audioTrack, false }, { audioTrack, true } });
    pool().UpdateGui (EngineIds::DT_TRACK, EngineIds::DF_ARM_RECORD);
    ASSERT_TRUE (stockIs (3, 6, 3));
    EXPECT_TRUE (pool().IsFullyStocked());

    host.SetTracks ({ { audioTrack, true }, { midiTrack, true }, { audioTrack, false }, { audioTrack, false } });
    pool().UpdateGui (EngineIds::DT_TRACK, EngineIds::DF_ARM_RECORD);
    ASSERT_TRUE (stockIs (2, 4, 2)) << "disarming gives the surplus back";

    // What is stocked: 2 x 30 s memory buffers, 2 x (1 s + 0..3999) halves, all clear.
    auto memory = pool().TakeMemoryBuffer();
    ASSERT_NE (memory, nullptr);
    EXPECT_EQ (memory->getNumChannels(), 2);
    EXPECT_EQ (memory->getNumSamples(), 44100 * 30);
    EXPECT_EQ (memory->getMagnitude (0, memory->getNumSamples()), 0.0f);
    std::vector<int> halfSizes;
    for (int i = 0; i < 4; ++i)
    {
        auto half = pool().TakeRecordingHalf();
        ASSERT_NE (half, nullptr);
        EXPECT_EQ (half->getNumChannels(), 2);
        EXPECT_GE (half->getNumSamples(), 44100);
        EXPECT_LE (half->getNumSamples(), 44100 + 3999);
        EXPECT_EQ (half->getMagnitude (0, half->getNumSamples()), 0.0f);
        halfSizes.push_back (half->getNumSamples());
    }
    EXPECT_NE (std::count (halfSizes.begin(), halfSizes.end(), halfSizes[0]), 4) << "the halves' sizes are spread";
    EXPECT_NE (pool().TakePeakData(), nullptr);
    EXPECT_TRUE (stockIs (2, 4, 2)) << "the takes are made up for";
}

TEST_F (RecordingPoolTest, ADeviceChangeResizesTheStock)
{
    ASSERT_TRUE (WaitUntil ([&] { return pool().IsFullyStocked(); }));

    struct Case
    {
        double rate;
        bool byNotification;   // the server's notification; else a direct reset
    };
    for (const auto c : { Case { 48000.0, true }, Case { 96000.0, false }, Case { 44100.0, true } })
    {
        SCOPED_TRACE (c.rate);
        SetEngineSampleRate (c.rate);
        if (c.byNotification)
            pool().UpdateGui (EngineIds::DT_AUDIO_OUTPUT_DEVICE, EngineIds::DF_LOAD);
        else
            pool().ResetStock();
        ASSERT_TRUE (WaitUntil ([&] { return pool().GetMemorySize() == (int) c.rate * 30 && pool().IsFullyStocked(); }));
        EXPECT_EQ (pool().GetHalfSize(), (int) c.rate);

        // Nothing of the old rate's stock is handed out.
        auto memory = pool().TakeMemoryBuffer();
        EXPECT_EQ (memory->getNumSamples(), (int) c.rate * 30);
        for (int i = 0; i < 2; ++i)
        {
            auto half = pool().TakeRecordingHalf();
            EXPECT_GE (half->getNumSamples(), (int) c.rate);
            EXPECT_LE (half->getNumSamples(), (int) c.rate + 3999);
        }
    }
}

TEST_F (RecordingPoolTest, ReturnedRecordingsShrinkInPlaceOnlyWhileTheSongIsStopped)
{
    auto recording = TakeMemoryBuffer();
    ASSERT_NE (recording, nullptr);
    for (int i = 0; i < 5000; ++i)
        recording->setSample (0, i, Signal (0, i));
    const float* storage = recording->getReadPointer (0);
    recording->SetTrimSize (1, 3000);

    host.SetPlaying (true);
    ReturnBuffer (recording.get());
    waitForAFreshPass();
    EXPECT_EQ (pool().GetReturnedCount(), 1) << "a playing song may be reading it";
    EXPECT_EQ (recording->getNumSamples(), 44100 * 30);

    host.SetPlaying (false);
    ASSERT_TRUE (WaitUntil ([&] { return pool().GetReturnedCount() == 0; }));
    waitForAFreshPass();   // the shrink has ended
    EXPECT_EQ (recording->getNumChannels(), 1);
    EXPECT_EQ (recording->getNumSamples(), 3000);
    EXPECT_EQ (recording->getReadPointer (0), storage) << "not reallocated";
    int mismatches = 0;
    for (int i = 0; i < 3000; ++i)
        mismatches += recording->getSample (0, i) != Signal (0, i) ? 1 : 0;
    EXPECT_EQ (mismatches, 0) << "the samples are kept";
}

TEST_F (RecordingPoolTest, ATakeBeingReadIsShrunkOnlyOnceItsReaderHasLetGo)
{
    auto recording = TakeMemoryBuffer();
    ASSERT_NE (recording, nullptr);
    for (int i = 0; i < 5000; ++i)
        recording->setSample (0, i, Signal (0, i));
    recording->SetTrimSize (1, 3000);
    host.SetPlaying (false);

    // A render reads the take, as the stretch job does, while the pool would shrink it.
    recording->GetSampleLock().enterRead();
    ReturnBuffer (recording.get());
    waitForAFreshPass();
    waitForAFreshPass();
    EXPECT_EQ (pool().GetReturnedCount(), 1) << "kept for a later pass";
    EXPECT_EQ (recording->getNumSamples(), 44100 * 30) << "not shrunk under its reader";
    recording->GetSampleLock().exitRead();

    ASSERT_TRUE (WaitUntil ([&] { return pool().GetReturnedCount() == 0; }));
    waitForAFreshPass();
    EXPECT_EQ (recording->getNumSamples(), 3000);
    int mismatches = 0;
    for (int i = 0; i < 3000; ++i)
        mismatches += recording->getSample (0, i) != Signal (0, i) ? 1 : 0;
    EXPECT_EQ (mismatches, 0);
}

TEST_F (RecordingPoolTest, ATakeHoldsItsFramesAndThenExactlyItsSilence)
{
    struct Case
    {
        const char* name;
        int channels;
        int extraFrames;   // beyond one whole half; negative: shorter than a half
        int silence;
    };
    const Case cases[] = {
        { "exactly one half", 2, 0, 0 },
        { "exactly one half, then silence", 2, 0, 1000 },
        { "a half plus one frame", 2, 1, 0 },
        { "a half and a part, then silence", 2, 777, 1000 },
        { "two halves and a part", 2, 0x10000, 1000 },
        { "shorter than a half, mono", 1, -40000, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FinishedFile finished;
        AudioStreamRecorder recorder (2);
        recorder.SetChannelCount (c.channels);
        const int halfFrames = recorder.GetHalfFrames (0);
        ASSERT_GE (halfFrames, 44100);
        const int frames = halfFrames + c.extraFrames;
        const auto input = MakeSignal (c.channels, frames);

        OnAudioThread ([&] {
            writeFrames (recorder, input, 0, frames, true);
            recorder.Finish (&finished, c.silence);
        });
        ASSERT_TRUE (WaitUntil ([&] { return finished.calls.load() == 1; }));
        EXPECT_EQ (finished.Get(), recorder.GetFile());
        EXPECT_TRUE (WaitUntil ([&] { return ! GetAudioStreamRecorderThreadPool()->IsRegistered (&recorder); }))
            << "a finished take leaves the thread's list";
        EXPECT_EQ (recorder.GetDroppedFrames(), 0);
        EXPECT_FALSE (recorder.HasFailed());

        auto reader = CreateAudioFileReader (recorder.GetFile());
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->numChannels, (unsigned int) c.channels);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        ASSERT_EQ (reader->lengthInSamples, frames + c.silence);
        const auto written = ReadWhole (recorder.GetFile());
        int mismatches = 0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames + c.silence; ++i)
            {
                const float want = i < frames ? input.getSample (ch, i) : 0.0f;
                if (std::abs (written.getSample (ch, i) - want) > level24 && ++mismatches <= 3)
                    ADD_FAILURE() << "channel " << ch << " frame " << i;
            }
        EXPECT_EQ (mismatches, 0);
        recorder.Detach();
    }
}

TEST_F (RecordingPoolTest, AHalfThatFillsBeforeThePreviousIsWrittenHoldsSilenceForTheDroppedFrames)
{
    // Without the thread the test does its work, so the thread is exactly as far behind as wanted.
    DeleteAudioStreamRecorderThreadPool();
    FinishedFile finished;
    AudioStreamRecorder recorder (2);
    const int a = recorder.GetHalfFrames (0), b = recorder.GetHalfFrames (1);
    const auto input = MakeSignal (2, a + b + 3000 + 10);
    AudioThreadLog::Drain();

    OnAudioThread ([&] {
        writeFrames (recorder, input, 0, a + b + 3000, false);
        EXPECT_TRUE (recorder.IsFlushPending());
        EXPECT_EQ (recorder.GetDroppedFrames(), 3000) << "only what did not fit in the second half";
    });
    EXPECT_EQ (AudioThreadLog::Drain(), 1) << "one line for the overrun";

    recorder.DoWork();   // the first half is written
    EXPECT_FALSE (recorder.IsFlushPending());
    OnAudioThread ([&] {
        recorder.Write (input, a + b + 3000, 10);   // switches back to the first half
        recorder.Finish (&finished, 0);
    });
    ASSERT_TRUE (recorder.NeedsWork());
    recorder.DoWork();   // the second half, then the ten frames
    EXPECT_TRUE (recorder.IsDone());
    EXPECT_EQ (finished.calls.load(), 1);

    // The dropped frames are silence in their place, so the last ten keep their time.
    const auto written = ReadWhole (recorder.GetFile());
    ASSERT_EQ (written.getNumSamples(), a + b + 3000 + 10);
    int mismatches = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a + b + 3000 + 10; ++i)
        {
            const auto want = i >= a + b && i < a + b + 3000 ? 0.0f : input.getSample (ch, i);
            mismatches += std::abs (written.getSample (ch, i) - want) > level24 ? 1 : 0;
        }
    EXPECT_EQ (mismatches, 0);
}

TEST_F (RecordingPoolTest, ATakeThatEndsDuringAnOverrunKeepsItsLengthWithSilenceAtTheEnd)
{
    DeleteAudioStreamRecorderThreadPool();
    FinishedFile finished;
    AudioStreamRecorder recorder (2);
    const int a = recorder.GetHalfFrames (0), b = recorder.GetHalfFrames (1);
    const auto input = MakeSignal (2, a + b + 3000);
    AudioThreadLog::Drain();

    OnAudioThread ([&] {
        writeFrames (recorder, input, 0, a + b + 3000, false);
        recorder.Finish (&finished, 500);
    });
    EXPECT_EQ (recorder.GetDroppedFrames(), 3000);
    AudioThreadLog::Drain();
    recorder.DoWork();   // the first half, the full second half, its dropped frames, the silence
    EXPECT_TRUE (recorder.IsDone());

    const auto written = ReadWhole (recorder.GetFile());
    ASSERT_EQ (written.getNumSamples(), a + b + 3000 + 500);
    int mismatches = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < written.getNumSamples(); ++i)
            mismatches += std::abs (written.getSample (ch, i) - (i < a + b ? input.getSample (ch, i) : 0.0f)) > level24 ? 1 : 0;
    EXPECT_EQ (mismatches, 0);
}

TEST_F (RecordingPoolTest, ATakeFromStockAllocatesNothingOnTheAudioThread)
{
    ASSERT_TRUE (WaitUntil ([&] { return pool().IsFullyStocked(); }));
    AudioStreamRecorder recorder (2);   // off the audio thread, as a player prepares it
    const auto input = MakeSignal (2, 44100 * 3);
    FinishedFile finished;
    RefAudioSampleBuffer::Ptr memory;
    PeakData::Ptr peaks;
    int allocations = -1, frees = -1;

    OnAudioThread ([&] {
        const ScopedAllocationCounter counting;
        memory = TakeMemoryBuffer();
        peaks = TakePeakData();
        recorder.SetChannelCount (2);
        writeFrames (recorder, input, 0, input.getNumSamples(), true);
        recorder.Finish (&finished, 500);
        allocations = counting.GetAllocations();
        frees = counting.GetFrees();
    });
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    EXPECT_NE (memory, nullptr);
    EXPECT_NE (peaks, nullptr);
    ASSERT_TRUE (WaitUntil ([&] { return finished.calls.load() == 1; }));
    EXPECT_EQ (ReadWhole (recorder.GetFile()).getNumSamples(), input.getNumSamples() + 500);
    recorder.Detach();
}

TEST_F (RecordingPoolTest, AFileThatCannotBeOpenedIsNotReportedAsRecorded)
{
    // A plain file where the recordings' folder should be.
    const juce::File folder (GetOptions().GetLibraryFolderPath (LibraryFolder::RecordedAudio));
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));

    FinishedFile finished;
    AudioStreamRecorder recorder (1);
    const auto input = MakeSignal (1, 2000);
    OnAudioThread ([&] {
        recorder.Write (input, 0, 2000);
        recorder.Finish (&finished, 100);
    });
    ASSERT_TRUE (WaitUntil ([&] { return recorder.IsFinished(); })) << "the take ends all the same";
    EXPECT_TRUE (recorder.HasFailed());
    EXPECT_EQ (finished.calls.load(), 0) << "no file was made, so none is reported";
    EXPECT_FALSE (recorder.GetFile().exists());
    EXPECT_TRUE (WaitUntil ([&] { return ! GetAudioStreamRecorderThreadPool()->IsRegistered (&recorder); }));
    recorder.Detach();
    folder.deleteFile();
}

namespace
{
/** Files of the process may grow to `bytes` only, as on a disk that is full: a write past it
    fails (EFBIG, with its signal ignored) and keeps what fitted. */
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        applied = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
    bool applied = false;
};
} // namespace

TEST_F (RecordingPoolTest, AWriteThatFailsEndsTheTakeAndKeepsWhatReachedTheFile)
{
    FinishedFile finished;
    AudioStreamRecorder recorder (1);
    const int first = recorder.GetHalfFrames (0), second = recorder.GetHalfFrames (1);
    ASSERT_GE (first, 44100);
    const auto input = MakeSignal (1, first + second + 3000);
    {
        // Room for the header and the first half (three bytes a frame), not for the second.
        const FileSizeLimit limit ((rlim_t) (4096 + 3 * first + second));
        ASSERT_TRUE (limit.applied);
        OnAudioThread ([&] { writeFrames (recorder, input, 0, first, true); });
        ASSERT_TRUE (recorder.GetFile().existsAsFile());
        EXPECT_FALSE (recorder.HasFailed()) << "the first half fitted";

        OnAudioThread ([&] {
            writeFrames (recorder, input, first, first + second + 3000, true);
            recorder.Finish (&finished, 500);
        });
        ASSERT_TRUE (WaitUntil ([&] { return recorder.IsFinished(); }));
    }
    EXPECT_TRUE (recorder.HasFailed());
    EXPECT_FALSE (recorder.GetFailure().isEmpty());
    ASSERT_EQ (finished.calls.load(), 1) << "the file holds the take up to the failure, and is reported";
    EXPECT_EQ (finished.Get(), recorder.GetFile());

    // A whole WAV file with the take up to the failure: the first half and what of the second
    // fitted, as they were recorded.
    auto reader = CreateAudioFileReader (recorder.GetFile());
    ASSERT_NE (reader, nullptr);
    const auto kept = (int) reader->lengthInSamples;
    ASSERT_GE (kept, first);
    ASSERT_LT (kept, first + second);
    EXPECT_GE (recorder.GetFile().getSize(), 3 * (juce::int64) kept) << "the header claims no more than the file holds";
    const auto written = ReadWhole (recorder.GetFile());
    ASSERT_EQ (written.getNumSamples(), kept);
    int mismatches = 0;
    for (int i = 0; i < kept; ++i)
        if (std::abs (written.getSample (0, i) - input.getSample (0, i)) > level24 && ++mismatches <= 3)
            ADD_FAILURE() << "frame " << i;
    EXPECT_EQ (mismatches, 0);
    recorder.Detach();
}
