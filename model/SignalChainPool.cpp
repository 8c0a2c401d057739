#include "model/SignalChainPool.h"

#include "engine/IOBox.h"
#include "engine/Particles.h"
#include "model/CountingEvent.h"
#include "model/SignalChainData.h"
#include "platform/SystemQueries.h"
#include "platform/Threading.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sys/resource.h>

namespace
{
// Realtime scheduling only where the user is given a realtime priority (RLIMIT_RTPRIO, as an
// audio group's limits grant it); elsewhere, root included, the highest ordinary priority.
bool mayUseRealtimeScheduling() noexcept
{
    rlimit limit {};
    return getrlimit (RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0;
}

constexpr int kStopWaitMs = 10000;
} // namespace

class SignalChainPool::Worker : public juce::Thread
{
public:
    explicit Worker (SignalChainPool& p) : juce::Thread (kSignalChainPoolName), pool (p) {}

    void run() override
    {
        const ScopedAudioThreadMarker audioThread;
        while (! threadShouldExit())
        {
            wake.wait (-1);
            if (threadShouldExit())
                break;
            pool.RunJobs();
        }
        // The particles this thread kept for its next pass go back for the other threads.
        GetAudioParticlePool().ReturnThreadCache();
        GetMidiParticlePool().ReturnThreadCache();
    }

    juce::WaitableEvent wake; // auto-reset: a wake given while the thread works is kept

private:
    SignalChainPool& pool;
};

SignalChainPool::SignalChainPool (int numThreads)
{
    const int n = numThreads > 0 ? numThreads : juce::jmax (1, juce::SystemStats::getNumCpus());
    const bool tryRealtime = mayUseRealtimeScheduling();
    realtime = tryRealtime;

    workers.reserve ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        auto worker = std::make_unique<Worker> (*this);
        juce::Thread::RealtimeOptions options;
        options.priority = 9;
        if (! (tryRealtime && worker->startRealtimeThread (options)))
        {
            realtime = false;
            worker->startThread (juce::Thread::Priority::highest);
        }
        workers.push_back (std::move (worker));
    }

    if (SystemQueries::IsDebuggerAttached())
        waitTimeoutMs = -1;
}

SignalChainPool::~SignalChainPool()
{
    for (auto& worker : workers)
    {
        worker->signalThreadShouldExit();
        worker->wake.signal();
    }
    for (auto& worker : workers)
        worker->stopThread (kStopWaitMs);
}

bool SignalChainPool::IsBusy (const SignalChainData& chain) noexcept
{
    return chain.poolState.busy.load();
}

bool SignalChainPool::TakeLateEnd (SignalChainData& chain) noexcept
{
    return ! IsBusy (chain) && chain.poolState.lateEnd.exchange (false);
}

bool SignalChainPool::WasQueued (const SignalChainData& chain) const noexcept
{
    return chain.poolState.queuedBatch.load() == batch.load();
}

bool SignalChainPool::HasFinished (const SignalChainData& chain) const noexcept
{
    return chain.poolState.finishedBatch.load() == batch.load();
}

bool SignalChainPool::RunBatch (const juce::ReferenceCountedArray<SignalChainData>& chains, CountingEvent& completion)
{
    juce::uint32 id = 0;
    {
        const juce::ScopedLock sl (lock);
        id = batch.load() + 1;
        if (id == 0)
            id = 1; // 0 means "never"
        batch.store (id);
        count = next = 0;

        for (auto* chain : chains)
        {
            auto& state = chain->poolState;
            if (count == kCapacity || state.busy.load() || state.queuedBatch.load() == id)
            {
                // Not run: it must not hold the pass's wait.
                if (auto* event = chain->TakeCompletionEvent())
                    event->Done();
                continue;
            }
            chain->incReferenceCount(); // a chain removed while its job runs outlives the job
            state.lateEnd = false;
            state.busy = true;
            state.queuedBatch = id;
            slotDone[(size_t) count] = false;
            slots[(size_t) count++] = chain;
        }
        openBatch.store (count > 0 ? id : 0);
    }

    if (count == 0)
        return true;

    // Every thread, once: one still busy with a late chain must not hold up this batch.
    for (auto& worker : workers)
        worker->wake.signal();

    const bool allDone = completion.Wait (waitTimeoutMs);
    CloseBatch (id);
    return allDone;
}

void SignalChainPool::CloseBatch (juce::uint32 id)
{
    std::array<SignalChainData*, kCapacity> dropped {};
    int numDropped = 0;
    {
        const juce::ScopedLock sl (lock);
        if (openBatch.load() != id)
            return;
        openBatch.store (0);

        // Started and still running: its end signals nobody and leaves it busy until then.
        for (int i = 0; i < next; ++i)
            if (! slotDone[(size_t) i])
                slots[(size_t) i]->TakeCompletionEvent();

        // Never started: dropped here, with the input the rack gave it.
        for (int i = next; i < count; ++i)
        {
            auto* chain = slots[(size_t) i];
            chain->TakeCompletionEvent();
            chain->poolState.busy = false;
            dropped[(size_t) numDropped++] = chain;
        }
        next = count;
    }

    for (int i = 0; i < numDropped; ++i)
    {
        dropped[(size_t) i]->GetIOBox().ReleaseInputParticles();
        dropped[(size_t) i]->decReferenceCount(); // the rack still holds it: never the last one
    }
}

void SignalChainPool::RunJobs()
{
    // The same floating-point mode as the block thread, so that a chain gives the same samples
    // on either.
    const juce::ScopedNoDenormals noDenormals;

    for (;;)
    {
        SignalChainData* chain = nullptr;
        int index = 0;
        juce::uint32 id = 0;
        {
            const juce::ScopedLock sl (lock);
            id = openBatch.load();
            if (id == 0 || next >= count)
                return;
            index = next++;
            chain = slots[(size_t) index];
        }

        chain->Process();

        {
            const juce::ScopedLock sl (lock);
            auto& state = chain->poolState;
            if (auto* event = chain->TakeCompletionEvent())
            {
                // Its batch is still open (closing takes the events under this lock).
                slotDone[(size_t) index] = true;
                state.finishedBatch = id;
                state.busy = false;
                event->Done();
            }
            else
            {
                state.lateEnd = true;
                state.busy = false;
            }
        }
        chain->decReferenceCount();
    }
}

//==================================================================================================

namespace
{
std::atomic<SignalChainPool*> signalChainPool { nullptr };
} // namespace

void CreateSignalChainPool (int numThreads)
{
    if (signalChainPool.load() == nullptr)
        signalChainPool.store (new SignalChainPool (numThreads));
}

void DeleteSignalChainPool()
{
    std::unique_ptr<SignalChainPool> pool (signalChainPool.exchange (nullptr));
}

SignalChainPool* GetSignalChainPool() noexcept
{
    return signalChainPool.load();
}
