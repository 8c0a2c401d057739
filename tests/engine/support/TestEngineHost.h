#pragma once

// The engine's host in the engine tests, where no command server runs: its own lock, a record
// of the calls and notifications, an engine step over a test set, a CPU meter and a count of
// the post-block callbacks.

#include "engine/CpuLoadMeter.h"
#include "engine/EngineHost.h"
#include "engine/IOBox.h"

#include <juce_core/juce_core.h>

#include <array>
#include <initializer_list>
#include <utility>
#include <atomic>

/** The current set of the engine tests: an IOBox whose block the engine step runs. */
class EngineSet : public IOBox
{
public:
    /** One block of GetEngineBlockSize() samples: take from the input jacks, leave in the
        output jacks. Audio thread, under the host's lock. */
    virtual void ProcessBlock() = 0;
};

/** Passes every input jack to the output jack of the same index. */
class IdentitySet : public EngineSet
{
public:
    explicit IdentitySet (int channels = 64);
    void ProcessBlock() override;
};

/** Gives back everything it is handed and outputs nothing. */
class SilentSet : public EngineSet
{
public:
    explicit SilentSet (int channels = 64);
    void ProcessBlock() override;
};

class TestEngineHost : public EngineHost
{
public:
    struct Call
    {
        int target = 0, function = 0;
        bool hasArgument = false;
        int argument = 0;   // a bool or int first argument
        bool isNotification = false;
    };

    static constexpr int maxRecordedCalls = 4096;

    void LockServer() noexcept override      { serverLock.enter(); }
    bool TryLockServer() noexcept override   { return serverLock.tryEnter(); }
    void UnlockServer() noexcept override    { serverLock.exit(); }
    juce::CriticalSection& GetServerLock() noexcept { return serverLock; }

    /** Records the call. DF_ASIO_BUFFER_TOO_BIG with a bool that differs from the stored flag
        stores it and, when it became true, notifies (DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG), as the
        server does. Returns the stored flag for that call; for the tracks and the transport
        below what was set (DT_TRACK: DF_LIST_SIZE, DF_TYPE and DF_ARM_RECORD of track i;
        DT_SONG: DF_PLAY); else 0. */
    double CallServer (int target, int function, bool hasArgument = false, int argument = 0) override;

    /** The current song's tracks as the server would describe them: type (the audio bit is 2)
        and armed flag, and whether the song plays. Any thread. */
    static constexpr int maxTracks = 64;
    void SetTracks (std::initializer_list<std::pair<int, bool>> typesAndArmed);
    void SetPlaying (bool playing);

    /** Records the notification. */
    void NotifyGui (int target, int function) noexcept override;

    /** The engine's inputs to the current set, its block, its outputs back. */
    void RunEngineStep (IOBox& engineBox) noexcept override;

    void StartCpuLoadMeasurement() noexcept override { cpuMeter.BeginBlock(); }
    void EndCpuLoadMeasurement() noexcept override   { cpuMeter.EndBlock(); }
    CpuLoadMeter& GetCpuLoadMeter() noexcept         { return cpuMeter; }

    /** Nothing plays over the outputs here. */
    void ForwardToLiveStream (float* const*, int, int) noexcept override {}

    void CallProcessInstances() noexcept override    { ++processInstanceCalls; }
    int GetProcessInstanceCalls() const              { return processInstanceCalls; }

    /** The set the engine step runs; null runs nothing. */
    void SetCurrentSet (EngineSet* set);
    EngineSet* GetCurrentSet() const                 { return currentSet; }

    /** Reading the record, from any thread. */
    int CountCalls (int target, int function, bool notifications) const;
    int GetNumCalls() const;
    Call GetCall (int index) const;
    void ClearCalls();

private:
    void Record (const Call& call) noexcept;

    juce::CriticalSection serverLock;
    std::atomic<EngineSet*> currentSet { nullptr };
    CpuLoadMeter cpuMeter;
    std::atomic<int> processInstanceCalls { 0 };

    mutable juce::SpinLock callLock;   // guards the record and the flag
    std::array<Call, maxRecordedCalls> calls;
    int numCalls = 0;
    bool bufferTooBig = false;
    std::array<std::pair<int, bool>, maxTracks> tracks {};
    int numTracks = 0;
    bool songPlaying = false;
};
