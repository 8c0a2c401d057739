/*
 * Runs track jobs on the worker pool while another thread processes audio blocks, to check that
 * loading, auditioning and removing tracks work side by side. The block thread and the tests share
 * one song and touch it under the server lock. Tests queue jobs while holding that lock, release
 * it, wait for the jobs to finish, and then look at the tracks. Teardown lets the pool run dry
 * before it takes the song apart and deletes the pools.
 */
#include "app/EngineGlobals.h"
#include "app/WorkerThreadPool.h"
#include "engine/Particles.h"
#include "model/TrackData.h"
#include "model/SongData.h"
#include "server/ServerFacade.h"
#include "tests/common/ServerHarness.h"
#include "tests/common/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** Runs the song's tracks block by block under the server lock, as the device callback does. */
class BlockThread
{
public:
    // The thread starts in the constructor body, when all members are already initialised. The
    // song must outlive this object, which holds here because it is a local of the test and the
    // song goes in teardown.
    explicit BlockThread (SongData& s) : song (s)
    {
        thread = std::thread ([this]
        {
            double position = 0.0;
            while (! stop)
            {
                {
                    // The lock covers one block and is released before the yield, which gives the
                    // jobs and the test a chance to take it between blocks.
                    const ScopedServerLock sl;
                    song.SetPlayPosition (position);
                    song.SetClipPlayPosition (position);
                    for (int i = 0; i < song.GetCount(); ++i)
                        if (auto* track = song.GetTrack (i))
                        {
                            track->ProcessBlock (&song, 0.02);
                            if (auto* rack = track->GetOutputRack())
                                rack->GetIOBox().ReleaseAllParticles();
                        }
                }
                position = position > 64.0 ? 0.0 : position + 0.02;
                ++blocks;
                std::this_thread::yield();
            }
        });
    }

    // Setting the flag first and then joining ends the loop after its current block. The server
    // lock must not be held at this point, because that block may still be waiting for it.
    ~BlockThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    SongData& song;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// Polls until the condition holds, or returns false after 20 seconds. The condition is tested
// before the clock, so one that is already true succeeds at once. Callers must not hold the server
// lock while waiting, since the block thread needs it to move on.
bool waitFor (const std::function<bool()>& condition)
{
    // A condition of the jobs themselves; the time limit only turns a hang into a failure.
    const auto end = juce::Time::getMillisecondCounter() + 20000u;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::yield();
    }
    return true;
}

class TrackThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateWorkerThreadPools();
        SetEngineSampleRate (48000.0);
        SetEngineBlockSize (512);
        GetAudioParticlePool().Rebuild();

        file = temp.Get().getChildFile ("loop.wav");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 16, {}, 0));
        // 24000 samples are half a second, which is one beat at 120 bpm.
        juce::AudioBuffer<float> audio (2, 24000);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.25f * std::sin (0.05f * (float) i));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());

        const ScopedServerLock sl;
        song = new SongData();
        song->SetPlaying (true);
        // The tests rely on there being three tracks: the first uses indices 0 and 1, the second
        // replaces index 2 over and over.
        for (int i = 0; i < 3; ++i)
        {
            TrackData::Ptr track = new TrackData (TrackData::audioKind);
            RackData::Ptr rack = new RackData (2);
            song->GetRackBank()->InsertRack (rack.get(), -1);
            track->SetOutputRack (rack.get());
            track->SetTempo (120.0);
            song->AppendChild (track.get());
        }
    }

    void TearDown() override
    {
        // Jobs may still be using tracks, so the pool has to be idle before the tracks are
        // prepared for deletion. The lock is taken only after the wait.
        waitFor ([] { return ! GetWorkerThreadPool()->IsBusy(); });
        {
            const ScopedServerLock sl;
            for (int i = 0; i < song->GetCount(); ++i)
                song->GetTrack (i)->PrepareForDeletion();
            song = nullptr;
        }
        DeleteWorkerThreadPools();
    }

    // Takes the lock itself, because jobs and blocks may be changing the track at that moment.
    static int patternsOf (TrackData& track)
    {
        const ScopedServerLock sl;
        return track.GetCount();
    }

    ServerHarness harness;
    TempFolder temp;
    juce::File file;
    SongData::Ptr song;
};
} // namespace

TEST_F (TrackThreads, LoadAndAuditionJobsInsertUnderTheLockWhileBlocksRun)
{
    BlockThread blocks (*song);
    TrackData::Ptr track = song->GetTrack (0);

    for (int i = 0; i < 6; ++i)
    {
        // All three requests are queued in one hold of the lock, so no block runs between them.
        const ScopedServerLock sl;
        track->QueueLoadToTimeline (file, 8.0 * i);
        track->AuditionAudioFile (file);
        song->GetTrack (1)->QueueLoadToTimeline (file, 4.0 * i);
    }

    ASSERT_TRUE (waitFor ([&] { return track->GetNumPendingJobs() == 0 && song->GetTrack (1)->GetNumPendingJobs() == 0; }));
    // One order per track at a time: a later request replaces a waiting one, so the last
    // request of each track arrives (track 0 ends with an audition), and nothing twice.
    EXPECT_LE (patternsOf (*track), 6);
    {
        const ScopedServerLock sl;
        ASSERT_NE (track->GetAuditionPattern(), nullptr);
        EXPECT_DOUBLE_EQ (std::fmod (track->GetAuditionPattern()->GetStartBeat(), 1.0), 0.0) << "on a launch boundary";
    }
    EXPECT_GE (patternsOf (*song->GetTrack (1)), 1);
    EXPECT_LE (patternsOf (*song->GetTrack (1)), 6);
    // Makes sure the block thread really ran alongside; otherwise the test could pass without any
    // overlap.
    EXPECT_TRUE (waitFor ([&] { return blocks.blocks.load() > 10; }));
}

TEST_F (TrackThreads, ATrackRemovedWhileItsJobsWaitOrRunIsNeitherChangedNorDeletedUnderThem)
{
    BlockThread blocks (*song);

    for (int round = 0; round < 8; ++round)
    {
        TrackData::Ptr removed;
        int patternsAtRemoval = 0;
        {
            const ScopedServerLock sl;
            removed = song->GetTrack (2);
            removed->QueueLoadToTimeline (file, 0.0);
            removed->AuditionAudioFile (file);
            removed->QueueLoadToClip (file);

            // The track leaves the song as the song's removal does, with its jobs waiting.
            song->RemoveChildObject (removed.get());
            removed->PrepareForDeletion();
            // Counted in the same hold of the lock as the removal, so any later difference must
            // come from a job.
            patternsAtRemoval = removed->GetCount();
        }

        // Half of the rounds drop the last outside reference at once: the jobs alone keep it.
        TrackData* watched = removed.get();
        if (round % 2 == 1)
            removed = nullptr;
        else
        {
            ASSERT_TRUE (waitFor ([&] { return watched->GetNumPendingJobs() == 0; }));
            EXPECT_EQ (patternsOf (*removed), patternsAtRemoval) << "no job changed a removed track";
            EXPECT_EQ (removed->GetAuditionPattern(), nullptr);
            EXPECT_EQ (removed->CountClipPatterns(), 0);
        }

        // Odd rounds have no track left to ask, so the idle pool is the sign that their jobs
        // ended. It also keeps one round's jobs out of the next.
        ASSERT_TRUE (waitFor ([] { return ! GetWorkerThreadPool()->IsBusy(); }));

        const ScopedServerLock sl;
        TrackData::Ptr replacement = new TrackData (TrackData::audioKind);
        replacement->SetOutputRack (song->GetRackBank()->GetRack (0));
        replacement->SetTempo (120.0);
        // Appending brings the song back to three tracks with the new one at index 2, where the
        // next round looks for it.
        song->AppendChild (replacement.get());
    }
    EXPECT_TRUE (waitFor ([&] { return blocks.blocks.load() > 10; }));
}
