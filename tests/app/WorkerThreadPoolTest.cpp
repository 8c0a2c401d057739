/*
 * Runs jobs on worker pools and checks progress arithmetic, the messages sent to the main window,
 * removal, cancelling and the number of threads. Jobs run on pool threads and report through
 * atomic values, while the test thread pumps the message queue until those values change or a time
 * limit passes. Some tests use the global pools, which must exist before the progress functions
 * are used, and others build a pool of their own. The jobs belong to the tests, so each one has to
 * leave its pool before it is destroyed.
 */
#include "app/CustomMessage.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{
// Takes the place of the main window for as long as it lives and keeps the custom messages in
// order of arrival. Delivery happens on the thread that pumps the queue, so the list needs no
// lock.
struct WindowReceiver : juce::MessageListener
{
    WindowReceiver() { SetMainWindowMessageTarget (this); }
    ~WindowReceiver() override { SetMainWindowMessageTarget (nullptr); }

    void handleMessage (const juce::Message& m) override
    {
        // The cast gives null for other message types, which are passed over.
        if (auto* c = dynamic_cast<const CustomMessage*> (&m))
            messages.push_back ({ c->id, c->value, c->text });
    }

    struct Entry { int id, value; juce::String text; };
    std::vector<Entry> messages;
};

/** Runs until told to stop or asked to exit; optionally removes itself from its pool. */
struct TestJob : juce::ThreadPoolJob
{
    // With the defaults the job runs once and stays in its pool until the test removes it. A pool
    // makes it remove itself, and the loop flag keeps it running until it is told to exit.
    explicit TestJob (WorkerThreadPool* p = nullptr, bool loopUntilExit = false)
        : ThreadPoolJob ("test job"), pool (p), loop (loopUntilExit) {}

    JobStatus runJob() override
    {
        started = true;
        while (loop && ! shouldExit())
            juce::Thread::sleep (5);

        // Set before the self-removal, so a test that sees this flag cannot yet conclude that the
        // job has left the pool.
        ranToEnd = true;
        if (pool != nullptr)
            pool->RemoveJob (this);
        return jobHasFinished;
    }

    WorkerThreadPool* pool;
    bool loop;
    // Written on a pool thread and read on the test thread, hence atomic.
    std::atomic<bool> started { false }, ranToEnd { false };
};

// Ties the global pools to a scope, so they are deleted even when a failed ASSERT returns early.
struct Pools
{
    Pools() { CreateWorkerThreadPools(); }
    ~Pools() { DeleteWorkerThreadPools(); }
};
} // namespace

TEST (WorkerThreadPool, ProgressStepsAndSubSteps)
{
    Pools pools;

    ResetWorkerProgress (4);
    for (int i = 0; i < 4; ++i)
        AdvanceWorkerProgress();
    EXPECT_DOUBLE_EQ (GetWorkerProgress(), 1.0);

    ResetWorkerProgress (2);
    // One of two steps is worth 0.5, and a quarter of that is 0.125.
    EXPECT_DOUBLE_EQ (BeginWorkerSubSteps (4), 0.125);
    for (int i = 0; i < 4; ++i)
        AdvanceWorkerSubStep();
    // The four sub-steps have already added 4 * 0.125 = 0.5, so this call only ends the split and
    // leaves the progress where it is.
    EXPECT_EQ (AdvanceWorkerProgress(), 0.0) << "closing the split returns 0";
    EXPECT_DOUBLE_EQ (GetWorkerProgress(), 0.5) << "a split step is not counted twice";
    EXPECT_EQ (BeginWorkerSubSteps (0), 0.0);

    auto* pool = GetWorkerThreadPool();
    ASSERT_NE (pool, nullptr);
    EXPECT_EQ (pool->GetName(), "WorkerThreadPool");
    EXPECT_EQ (GetDiskLoaderPool()->GetName(), "DiskLoader");
    // Values outside 0 to 1 are clamped: 1.7 reads back as 1.0 and -0.2 as 0.0.
    pool->SetProgress (1.7);
    EXPECT_EQ (GetWorkerProgress(), 1.0);
    pool->SetProgress (-0.2);
    EXPECT_EQ (GetWorkerProgress(), 0.0);
}

TEST (WorkerThreadPool, ProgressReachesTheMainWindowThroughMessages)
{
    Pools pools;
    WindowReceiver window;
    auto* pool = GetWorkerThreadPool();

    // A value other than 0 or 1 shows below that a silent job leaves the progress as it was.
    pool->SetProgress (0.4);
    TestJob silent;
    pool->AddJob (&silent, {}, false, false);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return silent.ranToEnd.load(); }, 5000));
    // The absence of a message cannot be waited for, so late ones get another 30 ms to arrive.
    PumpMessagesFor (30);
    EXPECT_TRUE (window.messages.empty()) << "a job without text is queued silently";
    EXPECT_DOUBLE_EQ (GetWorkerProgress(), 0.4);
    pool->RemoveJob (&silent);

    TestJob loud;
    pool->AddJob (&loud, "Loading Song", true, false);
    pool->SetProgressText ("Step two");
    TestJob other;
    GetDiskLoaderPool()->AddJob (&other, "Reading", false, true);

    // Two messages for the loud job, one for the changed text and two for the disk loader's job
    // make five.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return window.messages.size() == 5; }, 5000));
    EXPECT_EQ (window.messages[0].id, 52);
    EXPECT_EQ (window.messages[0].text, "Loading Song");
    EXPECT_EQ (window.messages[1].id, 50);
    EXPECT_EQ (window.messages[1].value, 1);
    EXPECT_EQ (window.messages[1].text, "Loading Song");
    EXPECT_EQ (window.messages[2].id, 52);
    EXPECT_EQ (window.messages[2].text, "Step two");
    EXPECT_EQ (window.messages[3].id, 52);
    EXPECT_EQ (window.messages[4].id, 51);
    EXPECT_EQ (window.messages[4].value, 0);
    // The disk loader's later text "Reading" does not replace the worker pool's own.
    EXPECT_EQ (GetWorkerProgressText(), "Step two");

    ASSERT_TRUE (PumpMessagesUntil ([&] { return loud.ranToEnd && other.ranToEnd; }, 5000));
    pool->RemoveJob (&loud);
    GetDiskLoaderPool()->RemoveJob (&other);
}

TEST (WorkerThreadPool, PoolComesAndGoesWithItsJobs)
{
    WorkerThreadPool pool ("DiskLoader");
    EXPECT_FALSE (pool.IsBusy());

    // A looping job cannot finish between the two AddJob calls, so the second one meets it still
    // in the pool.
    TestJob first (nullptr, true);
    pool.AddJob (&first, {}, false, false);
    pool.AddJob (&first, {}, false, false); // already queued: no change
    EXPECT_TRUE (pool.IsBusy());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return first.started.load(); }, 5000));
    // The loop ends only on this signal. The checks below show that the job has left its loop by
    // the time RemoveJob returns.
    first.signalJobShouldExit();
    pool.RemoveJob (&first);
    EXPECT_FALSE (pool.IsBusy());
    EXPECT_TRUE (first.ranToEnd);

    TestJob notInPool;
    pool.RemoveJob (&notInPool); // nothing to remove, nothing breaks

    TestJob second;
    pool.AddJob (&second, {}, false, false);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return second.ranToEnd.load(); }, 5000));
    pool.RemoveJob (&second);
    EXPECT_FALSE (pool.IsBusy());
}

TEST (WorkerThreadPool, JobsRemovingThemselvesDoNotDeadlock)
{
    WorkerThreadPool pool ("WorkerThreadPool");
    // Keeps each job alive after its removal, because runJob still has to return through the
    // object once RemoveJob is done.
    std::vector<std::unique_ptr<TestJob>> jobs;
    for (int round = 0; round < 20; ++round)
    {
        jobs.push_back (std::make_unique<TestJob> (&pool));
        pool.AddJob (jobs.back().get(), {}, false, false);
        // Both conditions are needed, as the flag is set before the job removes itself.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return jobs.back()->ranToEnd.load() && ! pool.IsBusy(); }, 5000)) << round;
    }
}

TEST (WorkerThreadPool, CancelEndsARunningJobWithinItsBound)
{
    Pools pools;
    auto* pool = GetWorkerThreadPool();

    TestJob running (pool, true);
    // Stays queued while the first job loops, which relies on the global worker pool running one
    // job at a time.
    TestJob waiting (pool, true);
    pool->AddJob (&running, {}, false, false);
    pool->AddJob (&waiting, {}, false, false);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return running.started.load(); }, 5000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    CancelWorkerJobs();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2500.0);
    EXPECT_TRUE (running.ranToEnd);
    EXPECT_FALSE (waiting.started) << "a job that had not started is dropped";
    EXPECT_FALSE (pool->IsBusy());
}

TEST (WorkerThreadPool, ThreadCountFollowsTheOption)
{
    struct CountingJob : juce::ThreadPoolJob
    {
        CountingJob (std::atomic<int>& c, std::atomic<int>& m, std::atomic<int>& d)
            : ThreadPoolJob ("count"), concurrent (c), maximum (m), done (d) {}
        JobStatus runJob() override
        {
            const int now = ++concurrent;
            // Raises the maximum without a lock. A failed exchange reloads seen, so if this job
            // holds 2 and another has just stored 3, the loop ends and 3 stays.
            for (int seen = maximum; now > seen && ! maximum.compare_exchange_weak (seen, now);) {}
            // Long enough for jobs on several threads to overlap.
            juce::Thread::sleep (30);
            --concurrent;
            ++done;
            return jobHasFinished;
        }
        std::atomic<int>& concurrent;
        std::atomic<int>& maximum;
        std::atomic<int>& done;
    };

    for (bool single : { true, false })
    {
        GetOptions().maximize_thread_use = true;
        WorkerThreadPool pool ("test", single);
        std::atomic<int> concurrent { 0 }, maximum { 0 }, done { 0 };
        juce::OwnedArray<CountingJob> jobs;
        for (int i = 0; i < 6; ++i)
            pool.AddJob (jobs.add (new CountingJob (concurrent, maximum, done)), {}, false, false);
        ASSERT_TRUE (PumpMessagesUntil ([&] { return done == 6; }, 10000));
        // The array is declared after the pool and so deletes the jobs first; the pool must let go
        // of them before that.
        for (auto* j : jobs)
            pool.RemoveJob (j);

        // With a single CPU one thread is expected even when more are allowed.
        if (single || juce::SystemStats::getNumCpus() == 1)
            EXPECT_EQ (maximum, 1);
        else
            EXPECT_GT (maximum, 1);
    }
}
