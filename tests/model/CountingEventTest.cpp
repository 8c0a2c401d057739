#include "model/CountingEvent.h"

#include <gtest/gtest.h>

#include <atomic>

TEST (CountingEvent, SignalsOnceWhenTheLastJobIsDone)
{
    CountingEvent event;
    EXPECT_TRUE (event.Wait (0)) << "nothing outstanding: no waiting";

    event.Add();
    event.Add();
    event.Done();
    EXPECT_EQ (event.GetCount(), 1);
    EXPECT_FALSE (event.Wait (0)) << "not signalled after the first Done";
    event.Done();
    EXPECT_EQ (event.GetCount(), 0);

    event.Done(); // a third Done at 0 changes nothing
    EXPECT_EQ (event.GetCount(), 0);

    event.Add();
    EXPECT_TRUE (event.Wait (0)) << "the signal of the earlier round is still there";
    EXPECT_FALSE (event.Wait (0)) << "and a successful wait consumed it";
}

TEST (CountingEvent, WaitForAJobThatNeverFinishesTimesOut)
{
    CountingEvent event;
    event.Add();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (event.Wait (200));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 190.0);
}

TEST (CountingEvent, ManyJobsOnAPoolWhileTheWaiterWaits)
{
    CountingEvent event;
    juce::ThreadPool pool (4); // destroyed first: no job outlives the event

    for (int block = 0; block < 200; ++block)
    {
        event.Reset();
        std::atomic<int> finished { 0 };
        const int jobs = 1 + block % 8;

        // The whole count is armed before the first job is queued, as the song does for its
        // chains: a job finishing early must not signal while others are still to come.
        for (int j = 0; j < jobs; ++j)
            event.Add();

        for (int j = 0; j < jobs; ++j)
        {
            pool.addJob ([&event, &finished, j]
            {
                if (j % 3 == 0)
                    juce::Thread::yield();
                ++finished;
                event.Done();
            });
        }

        ASSERT_TRUE (event.Wait (10000)) << "block " << block;
        EXPECT_EQ (finished.load(), jobs);
        EXPECT_EQ (event.GetCount(), 0);
    }
}
