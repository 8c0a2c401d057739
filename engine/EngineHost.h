#pragma once

// STAND-IN: the command server's side of the engine block, until the command server lands.
// It holds only what the audio engine calls: the server lock, CallServer and NotifyGui (which
// it records), the engine step (inputs to the current set, its block, its outputs back), the
// set holder's CPU meter, the preview player hook and the post-block callbacks. The "sets"
// below stand in for SetData::ProcessBlock. Replace this file when the server exists.

#include "engine/CpuLoadMeter.h"
#include "engine/IOBox.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** The DT_/DF_ numbers the engine uses (the server's tables will own them). */
namespace EngineIds
{
constexpr int DT_AUDIO_OUTPUT_DEVICE = 28;
constexpr int DT_GLOBAL = 33;
constexpr int DT_AUDIO_INPUT_DEVICE = 39;
constexpr int DT_METRONOME = 44;
constexpr int DT_SONG = 2;
constexpr int DT_PATTERN = 4;

constexpr int DF_LOAD = 5;
constexpr int DF_AUDIO_INPUT_VU = 78;
constexpr int DF_AUDIO_OUTPUT_VU = 79;
constexpr int DF_ACTIVE = 122;
constexpr int DF_ASIO_BUFFER_TOO_BIG = 301;
constexpr int DF_BPM = 45;
constexpr int DF_PEAK_DATA_UPDATE = 411;
}

/** Stand-in for the current set: an IOBox whose block the engine step runs. */
class EngineSet : public IOBox
{
public:
    /** One block of GetEngineBlockSize() samples: take from the input jacks, leave in the
        output jacks. Audio thread, under the server lock. */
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

class EngineHost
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

    EngineHost();
    ~EngineHost();

    /** The server's one reentrant lock. */
    void LockServer()      { serverLock.enter(); }
    bool TryLockServer()   { return serverLock.tryEnter(); }
    void UnlockServer()    { serverLock.exit(); }
    juce::CriticalSection& GetServerLock() noexcept { return serverLock; }

    /** Records the call. DF_ASIO_BUFFER_TOO_BIG with a bool that differs from the stored flag
        stores it and, when it became true, notifies (DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG).
        Returns the stored flag for that call, else 0. Any thread; never allocates. */
    int CallServer (int target, int function, bool hasArgument = false, int argument = 0);

    /** Records a notification. Any thread; never allocates. */
    void NotifyGui (int target, int function);

    /** The engine step: the engine's inputs to the current set, its block, its outputs back. */
    void RunEngineStep (IOBox& engineBox);

    void StartCpuLoadMeasurement()          { cpuMeter.BeginBlock(); }
    void EndCpuLoadMeasurement()            { cpuMeter.EndBlock(); }
    CpuLoadMeter& GetCpuLoadMeter() noexcept { return cpuMeter; }

    /** The preview player's hook: nothing plays here. */
    void ForwardToLiveStream (float* const* channels, int numChannels, int numSamples);

    /** The post-block callbacks of out-of-process plug-ins: counted only. */
    void CallProcessInstances()             { ++processInstanceCalls; }
    int GetProcessInstanceCalls() const     { return processInstanceCalls; }

    /** The set the engine step runs; null runs nothing. Message thread, while no block runs
        (or under the server lock). */
    void SetCurrentSet (EngineSet* set);
    EngineSet* GetCurrentSet() const        { return currentSet; }

    /** Reading the record, from any thread. */
    int CountCalls (int target, int function, bool notifications) const;
    int GetNumCalls() const;
    Call GetCall (int index) const;
    void ClearCalls();

private:
    void Record (const Call& call);

    juce::CriticalSection serverLock;
    std::atomic<EngineSet*> currentSet { nullptr };
    CpuLoadMeter cpuMeter;
    std::atomic<int> processInstanceCalls { 0 };

    mutable juce::SpinLock callLock;   // guards the record and the flag
    std::array<Call, maxRecordedCalls> calls;
    int numCalls = 0;
    int totalCalls = 0;
    bool bufferTooBig = false;
};

/** The host the engine talks to (the command server's place); may be null. */
EngineHost* GetEngineHost() noexcept;
void SetEngineHost (EngineHost* host) noexcept;
