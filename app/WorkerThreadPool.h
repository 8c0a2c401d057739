#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** A named pool for the long jobs the user waits for (loading, rendering, scanning). It wraps a
    framework ThreadPool that exists only while it has jobs; the jobs belong to their callers.
    The "WorkerThreadPool" pool also carries the progress the main window shows: a text and a
    value 0..1 advanced in steps and sub-steps by the job.

    AddJob, RemoveJob and IsBusy may be called from any thread, including a job removing itself
    from its own runJob. The progress text is guarded by its own lock; the numbers are atomics
    written by the job's thread and read by the message thread. */
class WorkerThreadPool
{
public:
    explicit WorkerThreadPool (const juce::String& name, bool singleThread = true);
    ~WorkerThreadPool();

    /** Queues the job; a non-empty text resets the progress and shows the progress window
        (message 51 when messageChoice is set, else 50; value 1 when flag is set). With
        deleteWhenFinished the pool owns the job and deletes it once it has run, or when the pool
        goes without running it; such a job must not be removed or deleted by anyone else. */
    void AddJob (juce::ThreadPoolJob* job, const juce::String& progressText, bool flag, bool messageChoice,
                 bool deleteWhenFinished = false);

    /** Removes the job; the framework pool goes when it has no job left. From outside the pool
        this waits (up to 5 s) for a running job to finish; from inside it never waits. */
    void RemoveJob (juce::ThreadPoolJob* job);

    /** True while any job is queued or running, including one that removed itself and is on its
        way out; a job's owner may delete it once it was removed from outside or this is false. */
    bool IsBusy() const;

    /** A non-empty text is translated, stored and posted to the main window (message 52). */
    void SetProgressText (const juce::String& text);
    void SetProgress (double value);

    juce::String GetProgressText() const;
    double GetProgress() const noexcept { return progress; }

    void ResetProgress (int numSteps);
    double AdvanceProgress();
    double BeginSubSteps (int numSubSteps);
    void AdvanceSubStep();

    /** Drops the jobs that have not started, asks the running ones to stop and waits up to
        2000 ms for them. */
    void CancelJobs();

    const juce::String& GetName() const noexcept { return name; }

private:
    int threadCount() const;
    static constexpr int kRemoveWaitMs = 5000; // a running job being removed gets this long to finish

    mutable juce::CriticalSection poolLock;
    std::shared_ptr<juce::ThreadPool> pool;
    std::shared_ptr<juce::ThreadPool> retiredPool; // emptied by a job from its own thread
    const bool singleThread;
    const juce::String name;

    mutable juce::CriticalSection progressLock;
    juce::String progressText;
    std::atomic<double> progress { 0.0 }, step { 1.0 }, subStep { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (WorkerThreadPool)
};

/** The two global pools, created by the start-up thread and deleted at shutdown. */
void CreateWorkerThreadPools();
void DeleteWorkerThreadPools();
WorkerThreadPool* GetWorkerThreadPool();   // "WorkerThreadPool"
WorkerThreadPool* GetDiskLoaderPool();     // "DiskLoader"

/** The job-progress interface of the "WorkerThreadPool" pool; no-ops without it. */
juce::String GetWorkerProgressText();
double GetWorkerProgress();
void ResetWorkerProgress (int numSteps);
double AdvanceWorkerProgress();
double BeginWorkerSubSteps (int numSubSteps);
void AdvanceWorkerSubStep();
void CancelWorkerJobs();

/** True inside a pool job that has been asked to stop (the user cancelled). */
bool IsWorkerJobCancelled();
