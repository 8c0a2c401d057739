#include "model/SignalChainPool.h"

#include "engine/IOBox.h"
#include "model/CountingEvent.h"
#include "model/SignalChainData.h"
#include "platform/SystemQueries.h"
#include "platform/Threading.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sys/resource.h>

#include <chrono>
#include <immintrin.h>
#include <thread>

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

constexpr juce::uint64 kRunning = 0, kEnded = 1, kGivenUp = 2, kSignalling = 3;

// How long a thread that ran out of work looks for the next batch before it sleeps: longer
// than the gap between a block's passes, short enough not to hold a core while the song stops.
constexpr auto kSpinTime = std::chrono::microseconds (50);
} // namespace

class SignalChainPool::Worker : public juce::Thread
{
public:
    explicit Worker (SignalChainPool& p) : juce::Thread (kSignalChainPoolName), pool (p) {}

    void run() override
    {
        const ScopedAudioThreadMarker audioThread;
        juce::uint32 seen = pool.generation.load();
        while (! threadShouldExit())
        {
            WaitForBatch (seen);
            if (threadShouldExit())
                break;
            seen = pool.generation.load();
            pool.RunJobs();
        }
    }

    enum State { sleeping, looking, working };
    std::atomic<int> state { working };
    juce::WaitableEvent wake; // auto-reset: a wake given while the thread works is kept

private:
    void WaitForBatch (juce::uint32 seen)
    {
        state = looking;
        const auto until = std::chrono::steady_clock::now() + kSpinTime;
        for (int spins = 0;; ++spins)
        {
            if (pool.generation.load() != seen || threadShouldExit())
            {
                state = working;
                return;
            }
            if ((spins & 15) == 15 && std::chrono::steady_clock::now() > until)
                break;
            // Yielding rather than pausing: where threads outnumber the processors, a thread
            // with a chain to run gets this one.
            std::this_thread::yield();
        }

        // Marked before the last look, which the block thread's wake pairs with: either this
        // thread sees the new batch or the block thread sees it sleeping.
        state = sleeping;
        if (pool.generation.load() == seen && ! threadShouldExit())
            wake.wait (-1);
        state = working;
    }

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
    juce::uint32 id = batch.load() + 1;
    if (id == 0)
        id = 1; // 0 means "never"
    batch.store (id);
    count = 0;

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
        slotStates[(size_t) count].store (((juce::uint64) id << 2) | kRunning);
        slots[(size_t) count++].store (chain);
    }

    if (count == 0)
        return true;

    open.store (Pack (id, count, 0));
    generation.fetch_add (1);

    // Enough sleeping threads for the chains that the looking ones will not take; a thread
    // still busy with a late chain does not count, so it cannot hold up this batch.
    int needed = count;
    for (auto& worker : workers)
        if (worker->state.load() == Worker::looking)
            --needed;
    for (auto& worker : workers)
    {
        if (needed <= 0)
            break;
        if (worker->state.load() == Worker::sleeping)
        {
            worker->wake.signal();
            --needed;
        }
    }

    const bool allDone = completion.Wait (waitTimeoutMs);
    CloseBatch (id, allDone);
    return allDone;
}

void SignalChainPool::CloseBatch (juce::uint32 id, bool allDone)
{
    juce::uint64 was = open.load();
    do
    {
        if ((juce::uint32) (was >> 32) != id)
            return;
    } while (! open.compare_exchange_weak (was, 0));

    const int total = (int) ((was >> 16) & 0xffff);
    const int started = (int) (was & 0xffff);

    // Started and still running: given up, so its end signals nobody and leaves it busy until
    // then (the job itself drops its completion event).
    // One that is signalling its end right now is let finish, so no Done of this batch can
    // reach the event once the next pass has reset it. When every job has signalled, none is
    // left to give up or to wait for.
    for (int i = 0; i < (allDone ? 0 : started); ++i)
    {
        auto expected = ((juce::uint64) id << 2) | kRunning;
        if (slotStates[(size_t) i].compare_exchange_strong (expected, ((juce::uint64) id << 2) | kGivenUp))
            continue;
        while (slotStates[(size_t) i].load() == (((juce::uint64) id << 2) | kSignalling))
            _mm_pause();
    }

    // Never started: dropped here, with the input the rack gave it.
    for (int i = started; i < total; ++i)
    {
        auto* chain = slots[(size_t) i].load();
        chain->TakeCompletionEvent();
        chain->poolState.busy = false;
        chain->GetIOBox().ReleaseInputParticles();
        chain->decReferenceCount(); // the rack still holds it: never the last one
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
        juce::uint64 word = open.load();
        for (;;)
        {
            id = (juce::uint32) (word >> 32);
            index = (int) (word & 0xffff);
            if (id == 0 || index >= (int) ((word >> 16) & 0xffff))
                return;
            chain = slots[(size_t) index].load();
            if (open.compare_exchange_weak (word, word + 1))
                break;
        }

        chain->Process();

        auto& state = chain->poolState;
        auto expected = ((juce::uint64) id << 2) | kRunning;
        if (slotStates[(size_t) index].compare_exchange_strong (expected, ((juce::uint64) id << 2) | kSignalling))
        {
            // Within its batch: the block thread is still waiting for it.
            auto* event = chain->TakeCompletionEvent();
            state.finishedBatch = id;
            state.busy = false;
            if (event != nullptr)
                event->Done();
            slotStates[(size_t) index].store (((juce::uint64) id << 2) | kEnded);
        }
        else
        {
            chain->TakeCompletionEvent();
            state.lateEnd = true;
            state.busy = false;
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
