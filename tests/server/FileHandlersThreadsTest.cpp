// A song save and a song load while the offline device runs blocks on the harness's pump
// thread: the jobs run on the worker pool and swap the song in under the server lock
// (ThreadSanitizer run: ctest -L tsan).

#include "app/WorkerThreadPool.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

TEST (FileHandlerThreads, ASongSavesAndLoadsWhileBlocksRun)
{
    struct JobPools
    {
        JobPools() { CreateWorkerThreadPools(); }
        ~JobPools() { DeleteWorkerThreadPools(); }
    } pools;
    ServerHarness harness;
    auto* song = harness.AddSong ("Blocks");
    for (int i = 0; i < 3; ++i)
        harness.AddPattern (harness.AddTrack (song, "Track " + juce::String (i)), 4.0 * i, 4.0 * i + 4.0);
    harness.StartPump (1);
    CallServer (DT_SONG, DF_PLAY, {}, ServerValue::FromBool (true));

    const auto folder = harness.GetLibrary().getChildFile ("Threads");
    folder.createDirectory();

    CallServer (DT_SONG, DF_SAVE, {}, ServerValue::FromString (folder.getChildFile ("Blocks").getFullPathName()));
    harness.WaitForJobs();
    const auto file = folder.getChildFile ("Blocks").getChildFile ("Blocks.song");
    ASSERT_TRUE (file.existsAsFile());

    for (int round = 0; round < 3; ++round)
    {
        CallServer (DT_SONG, DF_LOAD, ServerValue::FromString (file.getFullPathName()));
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (! CallServer (DT_SONG, DF_LOAD_COMPLETE).GetBool() && juce::Time::getMillisecondCounter() < deadline)
        {
            // The views keep asking while the job runs.
            CallServer (DT_TRACK, DF_LIST_SIZE);
            juce::Thread::sleep (1);
        }
        ASSERT_TRUE (CallServer (DT_SONG, DF_LOAD_COMPLETE).GetBool());
        CallServer (DT_SONG, DF_SAVE, {}, ServerValue::MakeEmptyText());
        harness.WaitForJobs();
    }
    harness.StopPump();
    EXPECT_EQ (harness.GetSet().GetCount(), 1) << "the loaded song replaced the open one";
    EXPECT_TRUE (harness.DescribeSet().contains ("Track 2"));
}
