#include "app/WorkerThreadPool.h"

#include "app/CustomMessage.h"
#include "app/OptionsData.h"

namespace
{
// A pool's own job cannot wait for itself or destroy the pool it runs on.
bool isRunningInside (juce::ThreadPool& pool)
{
    auto* current = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return current != nullptr && pool.contains (current);
}
} // namespace

WorkerThreadPool::WorkerThreadPool (const juce::String& n, bool single) : singleThread (single), name (n) {}

WorkerThreadPool::~WorkerThreadPool()
{
    std::shared_ptr<juce::ThreadPool> a, b;
    {
        const juce::ScopedLock sl (poolLock);
        a = std::move (pool);
        b = std::move (retiredPool);
    }
    // Destroyed outside the lock: the framework stops the threads first.
}

int WorkerThreadPool::threadCount() const
{
    if (! GetOptions().maximize_thread_use || singleThread)
        return 1;

    return juce::jmax (1, juce::SystemStats::getNumCpus());
}

void WorkerThreadPool::AddJob (juce::ThreadPoolJob* job, const juce::String& text, bool flag, bool messageChoice,
                               bool deleteWhenFinished)
{
    if (job == nullptr)
        return;

    std::shared_ptr<juce::ThreadPool> toDelete; // destroyed after the lock is released
    const juce::ScopedLock sl (poolLock);

    if (retiredPool != nullptr && ! isRunningInside (*retiredPool))
        toDelete = std::move (retiredPool);

    if (pool == nullptr)
        pool = std::make_shared<juce::ThreadPool> (threadCount());

    if (pool->contains (job))
        return;

    if (text.isNotEmpty())
    {
        SetProgressText (text);
        progress = 0.0;
        step = 1.0;
        subStep = 0.0;
        PostMainWindowMessage (messageChoice ? MessageId::ShowProgressAlternate : MessageId::ShowProgress, flag ? 1 : 0, text);
    }

    pool->addJob (job, deleteWhenFinished);
}

void WorkerThreadPool::RemoveJob (juce::ThreadPoolJob* job)
{
    std::shared_ptr<juce::ThreadPool> current, toDelete, retiredToDelete;
    {
        const juce::ScopedLock sl (poolLock);
        if (pool == nullptr)
            return;

        if (isRunningInside (*pool))
        {
            // Called from a job of this pool (usually the job removing itself): no waiting, and
            // the pool cannot be destroyed from its own thread. When nothing but the caller is
            // left, the pool is retired and deleted later from another thread.
            if (job != nullptr)
                pool->removeJob (job, false, 0);

            if (pool->getNumJobs() <= 1)
            {
                retiredToDelete = std::move (retiredPool);
                retiredPool = std::move (pool);
            }
            return;
        }

        current = pool;
    }

    // Waiting happens outside the lock, so a finishing job can still call in.
    if (job != nullptr)
        current->removeJob (job, false, kRemoveWaitMs);

    const juce::ScopedLock sl (poolLock);
    if (pool == current && pool->getNumJobs() == 0)
        toDelete = std::move (pool);

    retiredToDelete = std::move (retiredPool);
    current.reset();
    // The pools are destroyed after the lock is released (reverse order of declaration).
}

bool WorkerThreadPool::IsBusy() const
{
    // A retired pool still holds the job that removed itself until the framework is done with
    // it; only then may its owner delete the job.
    const juce::ScopedLock sl (poolLock);
    return (pool != nullptr && pool->getNumJobs() > 0) || (retiredPool != nullptr && retiredPool->getNumJobs() > 0);
}

void WorkerThreadPool::SetProgressText (const juce::String& text)
{
    const juce::ScopedLock sl (progressLock);

    if (text.isEmpty())
    {
        progressText = {};
        return;
    }

    progressText = juce::translate (text);
    PostMainWindowMessage (MessageId::SetProgressText, 0, progressText);
}

juce::String WorkerThreadPool::GetProgressText() const
{
    const juce::ScopedLock sl (progressLock);
    return progressText;
}

void WorkerThreadPool::SetProgress (double value)
{
    progress = juce::jlimit (0.0, 1.0, value);
}

void WorkerThreadPool::ResetProgress (int numSteps)
{
    progress = 0.0;
    step = numSteps > 0 ? 1.0 / numSteps : 1.0;
    subStep = 0.0;
}

double WorkerThreadPool::AdvanceProgress()
{
    if (subStep > 0.0)
    {
        // The step was split and its parts already counted.
        subStep = 0.0;
        return 0.0;
    }

    progress = progress + step;
    return progress;
}

double WorkerThreadPool::BeginSubSteps (int numSubSteps)
{
    if (numSubSteps <= 0)
        return 0.0;

    subStep = step / numSubSteps;
    return subStep;
}

void WorkerThreadPool::AdvanceSubStep()
{
    progress = progress + subStep;
}

void WorkerThreadPool::CancelJobs()
{
    std::shared_ptr<juce::ThreadPool> current;
    {
        const juce::ScopedLock sl (poolLock);
        if (pool == nullptr || isRunningInside (*pool))
            return;
        current = pool;
    }

    // Outside the lock: the cancelled jobs remove themselves on their way out.
    current->removeAllJobs (true, 2000);
}

//==============================================================================
namespace
{
juce::SpinLock globalPoolsLock;
std::unique_ptr<WorkerThreadPool> workerPool, diskLoaderPool;
} // namespace

void CreateWorkerThreadPools()
{
    auto worker = std::make_unique<WorkerThreadPool> ("WorkerThreadPool", true);
    auto disk = std::make_unique<WorkerThreadPool> ("DiskLoader", true);

    const juce::SpinLock::ScopedLockType sl (globalPoolsLock);
    workerPool = std::move (worker);
    diskLoaderPool = std::move (disk);
}

void DeleteWorkerThreadPools()
{
    std::unique_ptr<WorkerThreadPool> worker, disk;
    {
        const juce::SpinLock::ScopedLockType sl (globalPoolsLock);
        worker = std::move (workerPool);
        disk = std::move (diskLoaderPool);
    }
}

WorkerThreadPool* GetWorkerThreadPool()
{
    const juce::SpinLock::ScopedLockType sl (globalPoolsLock);
    return workerPool.get();
}

WorkerThreadPool* GetDiskLoaderPool()
{
    const juce::SpinLock::ScopedLockType sl (globalPoolsLock);
    return diskLoaderPool.get();
}

juce::String GetWorkerProgressText()   { auto* p = GetWorkerThreadPool(); return p != nullptr ? p->GetProgressText() : juce::String(); }
double GetWorkerProgress()             { auto* p = GetWorkerThreadPool(); return p != nullptr ? p->GetProgress() : 0.0; }
void ResetWorkerProgress (int n)       { if (auto* p = GetWorkerThreadPool()) p->ResetProgress (n); }
double AdvanceWorkerProgress()         { auto* p = GetWorkerThreadPool(); return p != nullptr ? p->AdvanceProgress() : 0.0; }
double BeginWorkerSubSteps (int n)     { auto* p = GetWorkerThreadPool(); return p != nullptr ? p->BeginSubSteps (n) : 0.0; }
void AdvanceWorkerSubStep()            { if (auto* p = GetWorkerThreadPool()) p->AdvanceSubStep(); }
void CancelWorkerJobs()                { if (auto* p = GetWorkerThreadPool()) p->CancelJobs(); }

bool IsWorkerJobCancelled()
{
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}
