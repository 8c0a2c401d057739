#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class CountingEvent;
class SignalChainData;

/** The "SignalChain Pool": one thread per processor core on which the song runs its racks'
    first chains while the block thread waits for them.

    Everything the block thread needs is made when the pool is: the threads, their wake events
    and a fixed table of job slots, so a pass allocates nothing. A pass hands its chains over in
    one batch under the pool's lock and wakes every thread once; the threads take the slots in
    order and signal the pass's CountingEvent as each chain ends.

    A chain still running when the wait times out is never waited on or removed: its batch is
    closed (chains not yet started are dropped), its late end signals nobody, and the chain
    stays busy until it ends, so no pass queues it or reads its jacks meanwhile. */
class SignalChainPool
{
public:
    /** Slots of one batch: a pass queues no more chains than this. */
    static constexpr int kCapacity = 256;
    static constexpr int kDefaultWaitMs = 1000;

    /** The pool's bookkeeping inside each chain; only the pool touches it. */
    class JobState
    {
        friend class SignalChainPool;
        std::atomic<bool> busy { false };        // queued or running
        std::atomic<bool> lateEnd { false };      // ended after its batch was closed
        std::atomic<juce::uint32> queuedBatch { 0 }, finishedBatch { 0 };
    };

    /** numThreads < 1: one per core. */
    explicit SignalChainPool (int numThreads = 0);
    ~SignalChainPool();

    int GetNumThreads() const noexcept { return (int) workers.size(); }

    /** Block thread: queued or still running from an earlier batch; such a chain must be left
        alone (no input, no Process, no output taken). */
    static bool IsBusy (const SignalChainData& chain) noexcept;

    /** Block thread, for a chain that is not busy: true once after a job that ended late, whose
        outputs are then stale and are for the caller to release. */
    static bool TakeLateEnd (SignalChainData& chain) noexcept;

    /** Block thread: runs the chains (each already counted on the event) on the pool threads
        and waits for them (GetWaitTimeout). Returns false on time-out, after closing the batch.
        A chain that is not busy or is already in a batch is skipped. */
    bool RunBatch (const juce::ReferenceCountedArray<SignalChainData>& chains, CountingEvent& completion);

    /** Whether the chain was in the last batch, and whether it ended within its wait. */
    bool WasQueued (const SignalChainData& chain) const noexcept;
    bool HasFinished (const SignalChainData& chain) const noexcept;

    /** 1000 ms, or no limit while a debugger is attached. */
    int GetWaitTimeout() const noexcept { return waitTimeoutMs; }

    /** Whether the threads got realtime scheduling (only where the system allows it). */
    bool IsRealtime() const noexcept { return realtime; }

private:
    class Worker;
    void RunJobs();
    void CloseBatch (juce::uint32 batch);

    juce::CriticalSection lock; // the slot table and the batch counters
    std::array<SignalChainData*, kCapacity> slots {};
    std::array<bool, kCapacity> slotDone {};
    int count = 0, next = 0;
    std::atomic<juce::uint32> batch { 0 }, openBatch { 0 }; // openBatch 0: none open
    int waitTimeoutMs = kDefaultWaitMs;
    std::vector<std::unique_ptr<Worker>> workers;
    bool realtime = false;

    JUCE_DECLARE_NON_COPYABLE (SignalChainPool)
};

inline constexpr const char* kSignalChainPoolName = "SignalChain Pool";

/** The global pool, created by the start-up thread only when the option maximize_thread_use is
    set (before the worker pools), and deleted at shutdown; null otherwise. Create and delete
    while no block runs. numThreads < 1: one per core. */
void CreateSignalChainPool (int numThreads = 0);
void DeleteSignalChainPool();
SignalChainPool* GetSignalChainPool() noexcept;
